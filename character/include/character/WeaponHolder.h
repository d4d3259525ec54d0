#pragma once

#include <character/Inventory.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

#include <vector>

namespace kit {

/// A holster on the body showing an item while it is carried but not in hand.
class WeaponHolder : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    static constexpr int kNoItem = 99;

    engine::Ref<engine::SceneObject> holderObject;
    /// Parent of the holstered model.
    engine::Ref<engine::SceneObject> weaponObject;
    int itemId = kNoItem;

    virtual void SetActiveHolder(bool active);
    virtual void SetActiveWeapon(bool active);

protected:
    void OnDestroyed() override {
        holderObject = {};
        weaponObject = {};
    }

};

/// The character's holsters, in hierarchy order (the same on every device, so an index can be
/// sent). Follows the inventory: a carried item shows in its holster, an equipped one does not.
class WeaponHolderManager : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    /// Filled from the children in hierarchy order when empty.
    std::vector<engine::Ref<WeaponHolder>> holders;
    /// Found in the parents when empty.
    engine::Ref<Inventory> inventory;

    /// The first holder of that item; empty when none.
    [[nodiscard]] engine::Ref<WeaponHolder> GetHolder(int itemId) const;
    [[nodiscard]] int IndexOf(const engine::Ref<WeaponHolder>& holder) const;
    void ShowCarried(int itemId);
    void ShowEquipped(int itemId);
    void HideAll(int itemId);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    std::vector<engine::ListenerId> listeners_;
    engine::Ref<Inventory> subscribed_;
};

}  // namespace kit
