#pragma once

#include <character/Damage.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

#include <string_view>
#include <vector>

namespace kit {

class HealthController;

/// A body part that can be hit: it forwards hits to the character's health, naming itself as
/// the receiver when the hit names nothing.
class DamageReceiver : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    /// The object whose health takes the hits; when empty, the nearest health in the parents.
    engine::Ref<engine::SceneObject> overrideTarget;
    /// Hit boxes are extra colliders around bones, not bones of the rig.
    bool isHitBox = false;
    /// Raised after a hit was forwarded to the health (which has taken it by then).
    engine::Event<const Damage&> damageReceived;

    /// Forwards to the target health; nothing (with a warning) when there is none.
    virtual void TakeDamage(Damage& damage);
    /// The health that would take a hit now; empty when there is none.
    [[nodiscard]] engine::Ref<HealthController> Target() const;

protected:
    void OnDestroyed() override {
        overrideTarget = {};
        damageReceived.RemoveAllListeners();
    }
};

/// The character's ragdoll switch. Bones are the objects under it, without the subtrees
/// tagged "Ignore Ragdoll".
class Ragdoll : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    static constexpr std::string_view kIgnoreTag = "Ignore Ragdoll";

    /// Raised after the ragdoll switched on.
    engine::Event<> activated;

    [[nodiscard]] bool IsActive() const noexcept { return active_; }
    /// Switches the ragdoll on when the hit asks for it; a game subclass may make it do nothing.
    virtual void ActivateOnDamage(const Damage& damage);
    void ActivateRagdoll();
    void DeactivateRagdoll();
    [[nodiscard]] std::vector<engine::Ref<engine::SceneObject>> Bones() const;

protected:
    void OnDestroyed() override { activated.RemoveAllListeners(); }


private:
    bool active_ = false;
};

}  // namespace kit
