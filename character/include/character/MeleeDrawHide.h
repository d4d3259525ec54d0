#pragma once

#include <character/MeleeCombatInput.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

namespace kit {

/// Shows a character's hand weapons while it fights and puts them away when it has stopped:
/// an attack draws them (their objects shown) and `hideDelay` seconds after the last attack
/// ended (or after the start, before any) they are hidden. Works on the `MeleeCombatInput` of
/// its object; disabled, it leaves the weapons as they are. Main loop only.
class MeleeDrawHide : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    float hideDelay = 5.0f;
    /// Found on the same object when empty.
    engine::Ref<MeleeCombatInput> input;

    [[nodiscard]] bool IsDrawn() const noexcept { return drawn_; }
    /// Shows the weapons in the character's hands.
    void Draw();
    /// Hides them.
    void Hide();

    MeleeDrawHide() = default;
    MeleeDrawHide(const MeleeDrawHide& other);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    void OnAttackStarted(bool strong);
    void OnAttackFinished();
    void ShowWeapons(bool shown);

    bool drawn_ = true;
    double lastAttackEnd_ = 0.0;
    engine::ListenerId started_{};
    engine::ListenerId finished_{};
};

}  // namespace kit
