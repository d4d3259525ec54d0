#pragma once

#include <character/MeleeManager.h>
#include <engine/content/Archive.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

namespace game {

/// The character's hand weapons, mirrored: the owner tells the other clients which weapon it put
/// in each hand by the weapon's child path under the character (empty: the hand was emptied),
/// and copies put the same one in the same hand. Main loop only.
class MP_vMeleeManager : public kit::MeleeManager {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    void SetLeftWeapon(const engine::Ref<engine::SceneObject>& weapon) override;
    void SetLeftWeapon(const engine::Ref<kit::MeleeWeapon>& weapon) override;
    void SetRightWeapon(const engine::Ref<engine::SceneObject>& weapon) override;
    void SetRightWeapon(const engine::Ref<kit::MeleeWeapon>& weapon) override;

    void MeleeManager_ReceiveSetLeftWeapon(net::room::IntArray path, const netplay::CallInfo& info);
    void MeleeManager_ReceiveSetRightWeapon(net::room::IntArray path, const netplay::CallInfo& info);

private:
    void Announce(const char* method, const engine::Ref<engine::SceneObject>& weapon) const;
    /// The weapon a path names under the character; empty for an empty path; false for a path
    /// that names nothing there (logged).
    bool Resolve(const net::room::IntArray& path, engine::Ref<engine::SceneObject>& weapon) const;
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
};

}  // namespace game
