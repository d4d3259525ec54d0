#pragma once

#include <game/core/ChangebleValue.h>
#include <game/match/LevelScript/Mission.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>

#include <base/Json.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/sound/SoundComponents.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <net/room/RoomClient.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

class LevelManagerDeathMatch;
class LevelManagerMineralHunt;

/// Room event codes of a level.
enum class LevelManagerEventCode : std::uint8_t { GameStart = 101, StartCircle = 102 };

/// The referee of a level scene: spawns the local player, keeps the registry of every player
/// object (sorted by user id), receives the start event, runs the match clock from the room's
/// server time and decides and shows the end. This base is the story and tutorial manager; the
/// mode managers derive from it. One per scene (`instance`, the first created wins). Main loop
/// only.
class LevelManager : public engine::Component, public net::room::RoomCallbacks {
public:
    void Serialize(engine::Archive& a);

    static inline thread_local engine::Ref<LevelManager> instance;
    [[nodiscard]] static engine::Ref<LevelManagerDeathMatch> instanceDeathMatch();
    [[nodiscard]] static engine::Ref<LevelManagerMineralHunt> instanceMineralHunt();

    engine::ContentEvent<> OnGameStartEvent;
    engine::ContentEvent<> OnGameOverEvent;
    bool isGameLevelSetupCompleted = false;
    /// Set once the story missions have handed their data to the scene's managers; before
    /// that their counters are empty and judge nothing.
    bool isMissionDataSetupCompleted = false;
    bool isGameStarted = false;
    int totalAlivePlayer = 0;
    std::vector<engine::Ref<PlayerControllerParent>> playerControllers;
    engine::Ref<PlayerControllerParent> localPlayerController;
    /// Seconds remaining; the HUD subscribes to it.
    std::shared_ptr<ChangebleValue<double>> currentGameTime = std::make_shared<ChangebleValue<double>>(0.0);
    bool isGameTimerRunning = false;
    double timerTotalTime = 0;
    double timerStartTime = 0;
    std::function<void()> onTimeOverAction;
    engine::RoutineHandle timerCorotine;
    /// The main camera's source that plays the level music.
    engine::Ref<engine::SoundSource> BGMusicSource;

    virtual void SpawnLocalPlayer();
    virtual void RegisterPlayer(engine::Ref<PlayerControllerParent> player);
    virtual void DeregisterPlayer(engine::Ref<PlayerControllerParent> player);
    virtual engine::Routine SetupingLevel();
    /// Story: sets up the current story level's background missions, then its missions, each
    /// waited for, and arms each mission's events for this play.
    virtual engine::Routine SetupMissionData();
    virtual void EmitStartGameRoomEvent();
    /// The room-event handler: 101 and 102 go to their virtual receivers, the rest is ignored.
    void OnEvent(const net::room::EventData& event) override;
    virtual void OnStartGameRoomEvent(const net::room::ObjectArray& payload);
    virtual void StartCircle(const net::room::ObjectArray& payload);
    virtual engine::Routine UpdateGameTimer();
    virtual void CheckGameOver();
    virtual void GameOver();
    virtual engine::Routine ShowingGameOver(base::Json data);
    virtual engine::Routine FindKillerAndEmitReportDeath(engine::Ref<PlayerControllerParent> deathPlayer, float delay);

    /// The main camera's sound source (one is added when it has none); empty without a main camera.
    [[nodiscard]] static engine::Ref<engine::SoundSource> MainCameraSource();
    /// Starts the mode's music on the main camera unless music already plays there.
    virtual void StartGameBgMusic();
    /// Mutes the level music exactly while the music setting is off.
    virtual void OnSoundSettingChange();
    /// Every light of the level casts soft shadows while the shadow setting is on, none while off.
    void UpdateShadowsSetting();

    [[nodiscard]] virtual engine::Ref<PlayerControllerParent> GetPlayerControllerByUserId(std::string_view userId);
    /// Who killed `dead`: the registered player whose health id sent its last damage (a human
    /// sender preferred), with that player's weapon category in `weaponId` when it holds a gun.
    [[nodiscard]] engine::Ref<PlayerControllerParent> KillerOf(const PlayerControllerParent& dead, std::string& weaponId) const;
    /// A number of a room event's payload, whatever numeric type it travelled as.
    [[nodiscard]] static std::optional<double> NumberOf(const net::room::Value& value);
    /// Players of `teamId`; -1 is the local player's team. Never none.
    [[nodiscard]] std::vector<engine::Ref<PlayerControllerParent>> GetTotalPlayersInTeam(std::int64_t teamId) const;
    [[nodiscard]] std::vector<engine::Ref<PlayerControllerParent>> GetAlivePlayersInTeam(std::int64_t teamId) const;
    [[nodiscard]] std::vector<engine::Ref<PlayerControllerParent>> GetAlivePlayers() const;

    void StartGameTimer(double startTime, double totalTime, std::function<void()> onTimeOver);
    void StopGameTimer();
    /// The room's shared clock in seconds (0 outside a room).
    [[nodiscard]] static double ServerTime();
    /// The registry order: user ids as text in a culture-like order (letters without regard to
    /// case first, then exact text), the same on every device.
    [[nodiscard]] static bool UserIdBefore(const std::string& a, const std::string& b);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

    /// The base creation step: first manager wins, registers for room events.
    void BecomeInstance();
    /// Spawns the local player's agent template at `point`, owned here, with [userId].
    void SpawnAt(const base::Json& record, glm::vec3 position, glm::quat rotation);
    /// The local player's record, or null.
    [[nodiscard]] static const base::Json* LocalRecord();
    [[nodiscard]] static bool InRoom();
    [[nodiscard]] static bool IsMasterClient();
    void SortPlayers(std::vector<engine::Ref<PlayerControllerParent>>& list) const;
    void BindLocalPlayer(const engine::Ref<PlayerControllerParent>& player);
    void UpdateTimerValue();
    /// The mode's own lists of players, emptied when the manager goes.
    virtual void ReleaseLists();

    bool subscribed_ = false;

private:
    /// The listeners this play added to the catalogue's missions, removed when the manager goes.
    std::vector<std::pair<engine::Ref<Mission>, engine::ListenerId>> missionListeners_;
};

}  // namespace game
