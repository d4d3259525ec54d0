#pragma once

#include <character/AIShooterManager.h>

#include <engine/core/Ref.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

#include <net/room/Protocol.h>

#include <glm/vec3.hpp>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The AI character's networked shooter manager: the kit's AI guns, with the reload announced
/// to the other clients of the room. Sits on the AI character's root, beside its `NetView`.
/// Main loop only.
class MP_vAIShooterManager : public kit::AIShooterManager {
public:
    void Serialize(engine::Archive& a);
    /// Registers the remote-call receivers (next to the component type's registration).
    static void RegisterRemoteMethods();

    /// The point the AI aims at now: the aim point of its latest shot.
    glm::vec3 lastAimPos{0.0f};

    /// Keeps the aim point, then fires as the kit does.
    void Shoot(glm::vec3 aimPosition) override;
    /// Where the view is controlled here and a reload can start (an active gun that uses
    /// reloads, its clip not full, an animator): plays "ReloadID"/"Reload" and tells the others
    /// ("AI_SetTrigger" "Reload"); then the kit's reload.
    void ReloadWeapon() override;

protected:
    void OnDestroyed() override;

private:
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
};

}  // namespace game
