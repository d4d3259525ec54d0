/*
 * Repeats a holster's show and hide calls on the other devices, then applies them here. Both
 * setters call Mirror first and the base class second, and the base call runs even when Mirror
 * sends nothing.
 */
#include <game/player/Inventory/MP_WeaponHolder.h>

#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

namespace game {

void MP_WeaponHolder::Serialize(engine::Archive& a) {
    kit::WeaponHolder::Serialize(a);
    a.Field("roomView", roomView);
    a.Field("holderManager", holderManager);
}

void MP_WeaponHolder::OnCreate() {
    if (!holderManager) holderManager = FindInParents<kit::WeaponHolderManager>(true);
}

void MP_WeaponHolder::OnDestroyed() {
    roomView = {};
    holderManager = {};
    kit::WeaponHolder::OnDestroyed();
}

void MP_WeaponHolder::Mirror(const char* method, bool active) {
    // An assigned roomView wins over the view looked up from this object.
    const engine::Ref<netplay::NetView> view = roomView ? roomView : netplay::Network::ViewOf(*this);
    if (!view || !view->OwnedHere() || !holderManager) return;
    // Receivers get this index instead of a reference, so the holder managers on the devices must
    // list their holsters in the same order. A holster missing from the list is not sent.
    const int index = holderManager->IndexOf(engine::Ref<kit::WeaponHolder>(this));
    if (index < 0) return;
    (void)view->Rpc(method, net::room::Target::Others, active, static_cast<std::int32_t>(index), static_cast<std::int32_t>(itemId));
}

void MP_WeaponHolder::SetActiveHolder(bool active) {
    Mirror("WeaponHolder_OnAciveHolder", active);
    kit::WeaponHolder::SetActiveHolder(active);
}

void MP_WeaponHolder::SetActiveWeapon(bool active) {
    Mirror("WeaponHolder_OnAciveWeapon", active);
    kit::WeaponHolder::SetActiveWeapon(active);
}

}  // namespace game
