#pragma once

#include <base/Json.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <string>

namespace game {

struct SocketEvent;
class PlayerControllerParent;

/// The party and matchmaking manager, as far as the server link calls it: its two push
/// handlers, the rejoin requests and leaving a match. The party screens and the matchmaking
/// state machine come with them.
class PartyManager : public engine::Component {
public:
    static inline thread_local engine::Ref<PartyManager> instance;
    /// A rejoin is running.
    static inline thread_local bool isRejoingGame = false;

    /// The match's player records ("UserId", "IsBot", "Name", "TeamId", "PlayerIndex",
    /// "PlayerData", "IsAlive", "EnemyKill", "DeathCount", "MineralPointIds").
    base::Json currentPlayerData = base::Json::array();
    /// {"0": kills, "1": kills} of the current match.
    base::Json currentTeamScoreData = base::Json::object();
    /// Mineral point id -> {"MineralPointId", "IsPlaced", "Position"}.
    base::Json currentMineralPointsData = base::Json::object();

    /// "ON_PARTY_UPDATE_DATA": the party's mode, level, maps, host and players.
    void OnPartyUpdateData(SocketEvent& event);
    /// "ON_MATCH_MATCHING_STATUS_CHANGE": the matchmaking status and mode.
    void OnMatchMatchingStatusChange(SocketEvent& event);
    /// Each sends "REJOIN_GAME" with the stored room id.
    static void EmitRejoinGameForDeathMatchAndMineralHunt();
    static void EmitRejoinGameForStoryMode();
    static void EmitRejoinGameForDeathMatchAndMineralHuntWithBot();
    /// Sends "LEAVE_GAME" without reply handling, then status None and room id "NONE".
    static void EmitLeaveGame(bool isLeft);
    /// "REPORT_PLAYER_BIRTH" for the player at full health; marks it alive on the server.
    void EmitReportPlayerBirth(const engine::Ref<PlayerControllerParent>& player);
    /// "REPORT_PLAYER_DEATH" with the death position and the killer ("-1" for none).
    void EmitReportPlayerDeath(const engine::Ref<PlayerControllerParent>& deadPlayer,
                               const engine::Ref<PlayerControllerParent>& killer, const std::string& weaponId);
    /// "REPORT_GAME_OVER"; nothing while the match is played offline.
    void EmitReportGameOver(bool isTechnicalGameOver);
    /// Starts the tutorial level for a new account (the session's socket is stopped first).
    static void StartTutorialLevel();

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~PartyManager() override = default;
};

}  // namespace game
