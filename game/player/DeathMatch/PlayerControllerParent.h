#pragma once

#include <game/core/LevelScript/WeaponSelectionInfo.h>
#include <game/economy/ClothSelection/ClothManager.h>
#include <game/hud/UIMap/MapFlag.h>
#include <game/player/HealthController.h>
#include <game/player/MinneralUi.h>
#include <game/player/MyPlayerDamageManager.h>
#include <game/player/PlayerShaderEffect.h>
#include <game/player/PlayerTargetAutoShoot/PlayerTarget.h>

#include <base/Json.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/content/Asset.h>
#include <engine/render/Color.h>
#include <engine/render/ParticleSystem.h>
#include <engine/render/RenderComponents.h>
#include <engine/sound/SoundComponents.h>
#include <engine/core/Routine.h>
#include <netplay/RemoteMethods.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>


namespace game {

/// The base of every player object of a level, human and bot. Every device holds a copy of
/// every player; the copy binds itself to its match record, registers with the level manager,
/// keeps the counters the server reports and produces the player's game-over state. Main loop
/// only.
class PlayerControllerParent : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    bool isBot = false;
    int playerNo = 0;
    std::string userId;
    std::int64_t enemyKill = 0;
    std::int64_t cratureKill = 0;
    std::int64_t cratureCapture = 0;
    std::int64_t deathCount = 0;
    std::string playerName;
    std::int64_t playerTeamId = 0;
    bool isAliveOnServer = false;
    /// Death sounds, one picked at random per death; set on the template.
    std::vector<engine::Ref<engine::AudioClipAsset>> deathAudioClips;
    engine::Ref<engine::SoundSource> deathSoundSource;
    /// The team-colour signs on the model; set on the template.
    std::vector<engine::Ref<engine::Renderer>> teamSignObjects;
    WeaponSelectionInfo currentWeaponSelection;
    base::Json weaponSkinData = base::Json::object();
    /// Dresses the character model from the record's look; set on the template.
    engine::Ref<ClothManager> clothManager;
    bool isRespawning = false;
    engine::Ref<MyPlayerDamageManager> playerDamageManager;
    engine::Ref<HealthController> healthController;
    base::Json mineralPointIds = base::Json::array();
    engine::Ref<PlayerControllerParent> lastKillerPlayer;
    std::vector<engine::Ref<engine::Collider>> playerColliders;
    /// The player's flag pair on the mini map and the full map; empty without one.
    std::vector<engine::Ref<MapFlag>> miniMapFlags;
    engine::Color miniMapFlagColor = engine::Color::White();
    /// This player's row in the HUD player list, when it has one.
    engine::Ref<engine::SceneObject> playerListItem;
    /// The name label above the head.
    engine::Ref<engine::SceneObject> playerNameUI;
    /// The carried-mineral marker; may be absent.
    engine::Ref<MinneralUi> mineralPointEffectObject;
    /// The healing effect's template, played by a revive.
    std::string healingParticlePath = "Assets/MyData/ABResouces/ParticleEffects/PlayerHealing";
    engine::Ref<engine::ParticleSystem> healingParticle;
    engine::Ref<PlayerShaderEffect> playerShaderEffect;
    engine::Ref<PlayerTarget> playerTarget;
    /// The last dissolve state asked for; every change of the look re-applies it.
    bool isPlayerDissolve = false;

    /// Binds the object to its match record and registers it with the level.
    virtual void SetupPlayerData(const base::Json& record);
    [[nodiscard]] virtual base::Json GetPlayerStateJSON();
    /// The health component's death listener; nothing in the base.
    virtual void OnPlayerDeath(engine::Ref<engine::SceneObject> dead);
    /// Receiver: moves the local player a little so its stream goes out again.
    virtual void RPC_ForceUpdateOtherPlayerDatas(const netplay::CallInfo& info);

    [[nodiscard]] bool isPlayerDeath() const;
    [[nodiscard]] int mineralPointCount() const;
    void AddMineralPoint(const std::string& mineralId);
    void RemoveMineralPoint(const std::string& mineralId);
    void SetMineralPointJSON(const base::Json& ids);
    void ResetMineralPoint();
    /// Returns every carried point to the match's mineral table at `deathPosition`.
    void ResetMineralPointOnPlayerDeath(glm::vec3 deathPosition);
    void UpdateMineralPointVisual();
    /// The carried points burst above the player (mineral hunt deaths).
    void BlastMineralOnDeath();
    /// Shows the team signs in the colours of the mode.
    void SetupTeamSign();
    void DissolvePlayer(bool isDissolve, float animTime);
    /// Re-applies the last dissolve state at once (new models take the current look).
    void UpdatePlayerDissolve();
    /// The death listener: a random death sound where the player fell.
    void PlayDeathSound(const engine::Ref<engine::SceneObject>& dead);
    void DisablePlayerCollisionAndRigidbody();
    void EnablePlayerCollision();
    void CallForceUpdateOtherPlayerData();
    /// The flag pair on both maps; the owned copy is the marker's target.
    void CreateMinimapFlag();
    void SetMinimapFocusOnMe();
    /// Number, colour and HUD row given by the HUD's player list.
    void UpdateMiniMapFlagAndPlayerItem(int no, engine::Color colour, const engine::Ref<engine::SceneObject>& row);
    /// Greys the map flags and the HUD row of a player who left or died.
    void SetPlayerUIOfflineOrDead();
    /// Every weapon model under the player (inactive ones too) takes its skin from
    /// `weaponSkinData`; then the dissolve state is re-applied, so new models match the look.
    void UpdateAllWeaponSkin();

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine ForceUpdateRoutine();
    engine::ListenerId deathListener_{};
    engine::ListenerId deathSoundListener_{};
};

}  // namespace game
