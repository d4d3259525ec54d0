#pragma once

#include <game/multiplayer/Player/PlayerData.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <netplay/NetView.h>

#include <optional>
#include <string>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

enum class RespawnType : int { ClosestPoint = 0, LastSavePoint = 1, Random = 2, TeamStatic = 3, TeamDynamic = 4 };

struct SpawnTeam {
    std::string teamName = "New Team";
    /// The tag of this team's spawn-point objects.
    std::string tag = "SpawnPoint";
    void Serialize(engine::Archive& a);
};

/// Brings the local player back after a death: announces it on the room's data channel, waits
/// `respawnDelay`, destroys the dead character everywhere and spawns a new one at a chosen point,
/// optionally with the old one's values and items. One per scene; main loop only. A request
/// while one runs is ignored until the new character's start clears `isRespawning`.
class PlayerRespawn : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    float respawnDelay = 5.0f;
    /// A count-down display placed (no parent) while waiting and sent "StartCounting" with the delay.
    engine::Ref<engine::SceneObject> visualCountdown;
    RespawnType respawnType = RespawnType::ClosestPoint;
    /// The chosen point; with LastSavePoint the one set in the scene or by other code.
    engine::Ref<engine::SceneObject> respawnPoint;
    bool broadcastDeathMessage = false;
    std::string deathMessage = "{Nickname} has been killed by {Damager} by using {DamageType}.";
    bool debugging = false;
    std::vector<SpawnTeam> teams;
    bool isRespawning = false;

    /// Respawns the local player (`NetworkManager::GetYourPlayer`).
    virtual void Respawn(bool keepItems, const engine::Ref<engine::SceneObject>& lastDamager,
                         const std::string& lastDamageType);
    virtual void Respawn(const engine::Ref<netplay::NetView>& playerView, bool keepItems,
                         const engine::Ref<engine::SceneObject>& lastDamager, const std::string& lastDamageType);
    virtual engine::Routine RespawnAction(engine::Ref<netplay::NetView> playerView, bool keepItems,
                                          engine::Ref<engine::SceneObject> lastDamager, std::string lastDamageType);
    /// The point for the type; none for the team types and when no point is tagged.
    virtual engine::Ref<engine::SceneObject> SelectRespawnPoint(const engine::Ref<netplay::NetView>& playerView);
    virtual engine::Ref<engine::SceneObject> SelectStaticTeamSpawn(const std::string& teamName);
    void SetRespawnState(bool value) noexcept { isRespawning = value; }

    /// `deathMessage` filled for the dead view's owner, the damager and the damage type.
    [[nodiscard]] std::string FillDeathMessage(const engine::Ref<netplay::NetView>& playerView,
                                               const engine::Ref<engine::SceneObject>& lastDamager,
                                               const std::string& lastDamageType) const;
};

}  // namespace game
