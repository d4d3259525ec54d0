#pragma once

#include <game/match/GameScene/LevelManager.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

#include <cstdint>
#include <vector>

namespace game {

/// The level manager of the team modes: team spawns, the wait for every expected player, one
/// cached start event with a shared start moment, the clock, kill attribution and death
/// reports, and the end decided on the master client. Main loop only.
class LevelManagerDeathMatch : public LevelManager {
public:
    void Serialize(engine::Archive& a);

    std::vector<engine::Ref<PlayerControllerParent>> team0PlayerControllers;
    std::vector<engine::Ref<PlayerControllerParent>> team1PlayerControllers;
    std::int64_t team0Score = 0;
    std::int64_t team1Score = 0;
    /// The remaining time when the other team's last player left.
    double otherTeamAFKAt = 0;
    int gameEndEffectStartOffsetTime = 20;
    int gameEndEffectStartOffsetKillCount = 3;
    bool isGameEndEffectStart = false;

    [[nodiscard]] std::vector<engine::Ref<PlayerControllerParent>>& myTeamPlayerControllers();
    [[nodiscard]] std::vector<engine::Ref<PlayerControllerParent>>& otherTeamPlayerControllers();

    void SpawnLocalPlayer() override;
    void RegisterPlayer(engine::Ref<PlayerControllerParent> player) override;
    void DeregisterPlayer(engine::Ref<PlayerControllerParent> player) override;
    engine::Routine SetupingLevel() override;
    void EmitStartGameRoomEvent() override;
    void OnStartGameRoomEvent(const net::room::ObjectArray& payload) override;
    /// The level music and the map's end-effect source follow the music setting.
    void OnSoundSettingChange() override;
    engine::Routine UpdateGameTimer() override;
    void CheckGameOver() override;
    void GameOver() override;
    engine::Routine ShowingGameOver(base::Json data) override;
    engine::Routine FindKillerAndEmitReportDeath(engine::Ref<PlayerControllerParent> deathPlayer, float delay) override;
    virtual void StartGameEndEffect();
    virtual void StopGameEndEffect();

    /// A respawn point of the team: a random one no registered player stands within 2 m of,
    /// after at most ten occupied draws any one.
    [[nodiscard]] engine::Ref<engine::SceneObject> GetRandomSpawnPointByTeam(std::int64_t teamId, int recursionCount);
    engine::Routine StartGameAndShowIntro(double startTime, double totalTime);
    /// The match length of the mode, in seconds.
    [[nodiscard]] virtual double MatchLength() const;
    /// Whether the technical flag would be set now, seen from this client.
    [[nodiscard]] bool IsTechnicalGameOver();
    /// Master client: creates every bot of the match records at its team's spawn point.
    void SpawnBotPlayer();
    /// Mineral hunt brings the map's mineral points in line with the match's table; nothing here.
    virtual void UpdateMineralObjects() {}

protected:
    void OnCreate() override;

    void PurgeLists();
    void ReleaseLists() override;
    /// Reads the local team's score and the other's.
    void StartEffectIfClose();
    /// The killer credited with `dead`'s death (none for no killer or a team-mate), with its
    /// weapon category; remembers the killer found as the dead player's last killer.
    [[nodiscard]] engine::Ref<PlayerControllerParent> CreditedKiller(PlayerControllerParent& dead, std::string& weaponId);
    /// Whether this client answers for `player`'s death: its own player, or a bot it runs.
    [[nodiscard]] static bool AnswersFor(const PlayerControllerParent& player);
    /// A death neither counted nor reported (logged): the team at the target kills, or the end.
    [[nodiscard]] virtual bool SkipDeath(const PlayerControllerParent& deathPlayer) const;
    /// A bot match's score for a death counted here.
    virtual void ScoreBotMatchDeath(PlayerControllerParent& deathPlayer);
    /// What a counted death of a bot match leaves on the map, after the scores are stored.
    virtual void AfterBotMatchDeath(PlayerControllerParent& /*deathPlayer*/) {}
};

}  // namespace game
