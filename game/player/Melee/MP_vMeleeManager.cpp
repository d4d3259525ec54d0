/*
 * Keeps the weapon in each hand the same on every client, with the character's owner as the
 * source. A setter lets the kit equip the weapon first, then Announce sends its child path under
 * the character to the other clients. There the matching receive method checks the caller, turns
 * the path back into an object with Resolve and calls the kit's setter. The method names sent are
 * the ones RegisterRemoteMethods registers, so both use the same constants.
 */
#include <game/player/Melee/MP_vMeleeManager.h>

#include <game/multiplayer/Core/StaticMethods.h>

#include <base/Log.h>
#include <character/MeleeWeapon.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

namespace game {

namespace {

constexpr const char* kContext = "MP_vMeleeManager";
constexpr const char* kLeft = "MeleeManager_ReceiveSetLeftWeapon";
constexpr const char* kRight = "MeleeManager_ReceiveSetRightWeapon";

// A null weapon gives an empty object, which Announce then sends as an empty path.
engine::Ref<engine::SceneObject> ObjectOf(const engine::Ref<kit::MeleeWeapon>& weapon) {
    return weapon ? weapon->Owner() : engine::Ref<engine::SceneObject>();
}

}  // namespace

void MP_vMeleeManager::Serialize(engine::Archive& a) { kit::MeleeManager::Serialize(a); }

void MP_vMeleeManager::RegisterRemoteMethods() {
    netplay::RemoteMethods::Register<MP_vMeleeManager>(kLeft, &MP_vMeleeManager::MeleeManager_ReceiveSetLeftWeapon);
    netplay::RemoteMethods::Register<MP_vMeleeManager>(kRight, &MP_vMeleeManager::MeleeManager_ReceiveSetRightWeapon);
}

engine::Ref<netplay::NetView> MP_vMeleeManager::View() const { return netplay::Network::ViewOf(*this); }

// The setters call this on copies too; the ownership check keeps those, and a character without a
// view, from sending anything.
void MP_vMeleeManager::Announce(const char* method, const engine::Ref<engine::SceneObject>& weapon) const {
    const engine::Ref<netplay::NetView> view = View();
    if (!view || !view->OwnedHere()) return;
    std::vector<int> tree;
    // An object reference has no meaning on another client, so the weapon travels as its position
    // in the character's hierarchy. Both sides need the same hierarchy for the path to lead to the
    // same weapon.
    if (weapon) tree = StaticMethods::BuildChildTree(Owner(), weapon);
    const net::room::IntArray path(tree.begin(), tree.end());
    if (!view->Rpc(method, net::room::Target::Others, path)) {
        base::Log::Warning(kContext, std::string(method) + " on " + Owner()->Name() + " could not be sent");
    }
}

void MP_vMeleeManager::SetLeftWeapon(const engine::Ref<engine::SceneObject>& weapon) {
    kit::MeleeManager::SetLeftWeapon(weapon);
    Announce(kLeft, weapon);
}

void MP_vMeleeManager::SetLeftWeapon(const engine::Ref<kit::MeleeWeapon>& weapon) {
    kit::MeleeManager::SetLeftWeapon(weapon);
    Announce(kLeft, ObjectOf(weapon));
}

void MP_vMeleeManager::SetRightWeapon(const engine::Ref<engine::SceneObject>& weapon) {
    kit::MeleeManager::SetRightWeapon(weapon);
    Announce(kRight, weapon);
}

void MP_vMeleeManager::SetRightWeapon(const engine::Ref<kit::MeleeWeapon>& weapon) {
    kit::MeleeManager::SetRightWeapon(weapon);
    Announce(kRight, ObjectOf(weapon));
}

// The weapon ends up empty both for an emptied hand and for a path that leads nowhere. The result
// tells them apart: only the second is false, and the caller then leaves the hand as it was.
bool MP_vMeleeManager::Resolve(const net::room::IntArray& path, engine::Ref<engine::SceneObject>& weapon) const {
    weapon = {};
    if (path.empty()) return true;
    weapon = StaticMethods::FindTargetChild(std::vector<int>(path.begin(), path.end()), Owner());
    if (!weapon) base::Log::Warning(kContext, Owner()->Name() + ": a hand weapon path that names nothing was ignored");
    return static_cast<bool>(weapon);
}

void MP_vMeleeManager::MeleeManager_ReceiveSetLeftWeapon(net::room::IntArray path, const netplay::CallInfo& info) {
    if (!netplay::FromController(info, View(), kContext, Owner()->Name())) return;
    engine::Ref<engine::SceneObject> weapon;
    // The qualified call goes past the override in this class, so a received weapon does not run
    // through Announce again.
    if (Resolve(path, weapon)) kit::MeleeManager::SetLeftWeapon(weapon);
}

void MP_vMeleeManager::MeleeManager_ReceiveSetRightWeapon(net::room::IntArray path, const netplay::CallInfo& info) {
    if (!netplay::FromController(info, View(), kContext, Owner()->Name())) return;
    engine::Ref<engine::SceneObject> weapon;
    if (Resolve(path, weapon)) kit::MeleeManager::SetRightWeapon(weapon);
}

}  // namespace game
