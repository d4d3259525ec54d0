#pragma once

#include <character/MeleeWeapon.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

namespace kit {

/// The hand weapons a character holds, one per hand; the right one is used when there is one.
/// Main loop only.
class MeleeManager : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    engine::Ref<MeleeWeapon> leftWeapon;
    engine::Ref<MeleeWeapon> rightWeapon;

    /// A hand weapon went into a hand (true) or left it (false).
    engine::Event<const engine::Ref<MeleeWeapon>&, bool> weaponChanged;

    /// Puts the weapon on `weapon` (the object or one of its children) in that hand; none
    /// empties the hand. The object is never moved. An object without a hand weapon is refused
    /// with a warning and the hand stays as it was.
    virtual void SetLeftWeapon(const engine::Ref<engine::SceneObject>& weapon);
    virtual void SetLeftWeapon(const engine::Ref<MeleeWeapon>& weapon);
    virtual void SetRightWeapon(const engine::Ref<engine::SceneObject>& weapon);
    virtual void SetRightWeapon(const engine::Ref<MeleeWeapon>& weapon);
    [[nodiscard]] engine::Ref<MeleeWeapon> CurrentWeapon() const;
    /// Opens and closes the hit window of the current weapon for this character.
    void EnableAttack(bool strong);
    void DisableAttack();

    MeleeManager() = default;
    MeleeManager(const MeleeManager&) = default;

protected:
    void OnDestroyed() override;

private:
    void Equip(engine::Ref<MeleeWeapon>& hand, const engine::Ref<MeleeWeapon>& weapon);
};

}  // namespace kit
