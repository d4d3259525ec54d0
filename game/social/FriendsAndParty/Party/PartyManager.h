#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <base/Json.h>

#include <functional>
#include <string>
#include <string_view>

namespace engine {
class Archive;
}

namespace game {

struct SocketEvent;
class PlayerControllerParent;

/// The client's half of the party and matchmaking protocol the server runs: the party as the
/// server pushes it, game requests with the bot-match fallback, the matchmaking status from the
/// request into the match room and to its end, the match records the level, the HUD and the
/// result scenes read, the kill feed; and what a match reports from inside (births, deaths,
/// mineral points, the room's creation, the game over), rejoining, room failures and the
/// tutorial room. Lives for the whole run on an object kept across scenes: the first one
/// created is `instance`, a later one disables itself. Main loop only.
class PartyManager : public engine::Component {
public:
    static inline thread_local engine::Ref<PartyManager> instance;
    /// A rejoin of a team match runs (the hub and the transit scene hold their redirects).
    static inline thread_local bool isRejoingGame = false;

    /// The players of the current match (`MatchPlayerRecord`s), sorted by user id with their
    /// "PlayerIndex"; kept after the level is gone for the result scenes.
    base::Json currentPlayerData = base::Json::array();
    /// {"0": score of team 0, "1": score of team 1}.
    base::Json currentTeamScoreData = base::Json::object();
    /// The mineral point table of a mineral hunt match.
    base::Json currentMineralPointsData = base::Json::object();

    // ---- Pushes -------------------------------------------------------------------------------
    /// "ON_PARTY_UPDATE_DATA" (and the Content of a "LEAVE_PARTY" reply): the `PartyState`.
    void OnPartyUpdateData(SocketEvent& event);
    /// "ON_MATCH_MATCHING_STATUS_CHANGE": the status machine.
    void OnMatchMatchingStatusChange(SocketEvent& event);

    // ---- Party and game requests --------------------------------------------------------------
    void EmitLeaveParty();
    void EmitPromotToHost(const std::string& promotuserId);
    void EmitKickPlayerFromParty(const std::string& kickPlayerId);
    /// "UPDATE_PARTY_DATA" with the mode and the three indices; OnSuccess runs after every reply.
    void EmitUpdatePartyData(std::function<void()> OnSuccess = nullptr);
    void EmitRequestGame();
    void EmitCancelRequestGame();
    /// Arms the bot-match request of the team modes whose bot settings say so.
    void SetupBotMultiplayerTimer();
    void StartMutliplayerWithBot();
    /// A custom room started: the server's Setup push follows.
    void OnCustomRoomGameStart();

    // ---- Match records ------------------------------------------------------------------------
    /// Merges pushed records into `currentPlayerData` (by "UserId") and refreshes the level.
    void UpdatePlayerState(const base::Json& players);
    /// Sorts the records by user id and numbers each team (or the whole list) into "PlayerIndex".
    void SetupPlayerIndexInPlayerData();
    /// The local room player's nickname and its {"UserId", "TeamId"} properties.
    static void setupPlayerDataToRoomService();
    /// The kill messages and the kill feed line of a death the server reported.
    void ShowDeathPlayerMessages(const base::Json& lastPlayerDeath);
    /// The same for a death decided on this device (story and bot matches).
    void ShowDeathPlayerMessages(const engine::Ref<PlayerControllerParent>& deadPlayer,
                                 const engine::Ref<PlayerControllerParent>& killer, const std::string& weaponId);

    // ---- Reports from inside a match ----------------------------------------------------------
    void EmitReportPlayerBirth(const engine::Ref<PlayerControllerParent>& player);
    /// `killer` may be empty: the death is reported with "KilledByUserId" "-1".
    void EmitReportPlayerDeath(const engine::Ref<PlayerControllerParent>& player,
                               const engine::Ref<PlayerControllerParent>& killer, const std::string& weaponId);
    /// The point is named by its id; onSuccessAction runs with the player on a 200 reply.
    void EmitCollectMineralPoint(const engine::Ref<PlayerControllerParent>& player, const std::string& mineralPointId,
                                 std::function<void(const engine::Ref<PlayerControllerParent>&)> onSuccessAction);
    void EmitUpdateMineralPoint(const base::Json& table);
    /// The room manager's report of the match room: created, or failed.
    void EmitUpdateMatchMatchingStatus(bool isRoomCreated);
    /// "LEAVE_GAME", then status None and room id "NONE".
    static void EmitLeaveGame(bool isLeft);
    void EmitReportGameOver(bool isTechnicalGameOver);
    /// Started by the GameOver push: waits for the level, then hands it the push.
    engine::Routine ShowingGameOverScreen(base::Json data);

    // ---- Rejoin, room failures, tutorial ------------------------------------------------------
    static void EmitRejoinGameForStoryMode();
    static void EmitRejoinGameForDeathMatchAndMineralHuntWithBot();
    static void EmitRejoinGameForDeathMatchAndMineralHunt();
    engine::Routine RejoiningForDeathMatchAndMineralHunt(base::Json data);
    void OnFailedToRejoin();
    void OnRealtimeRoomJoinFailed(const std::string& messsage);
    void OnRealtimeRoomDisconnectDurringOnlineGamePlay();
    static void StartTutorialLevel();

    /// Longest a rejoin waits for each of its steps (room disconnect, hub or transit scene, join).
    static inline thread_local double rejoinStepTimeoutSeconds = 30.0;
    /// How often a game-over report lost to the network is sent again before the hub.
    static inline thread_local int gameOverReportAttempts = 5;

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    void OnMatchSetup(const base::Json& data);
    void OnMatchStarting(const base::Json& data);
    void RefreshMatchRecords(const base::Json& data);
    void ShowTeamRecords(const base::Json& data);
    void SendReportGameOver(base::Json payload, int attempt);
    void StartRejoinRoad(const char* road);
    engine::Routine TutorialLevelCo();
};

}  // namespace game
