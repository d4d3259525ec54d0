/*
 * Drives the local player's way through a party and a match: it sends socket requests to the
 * server and answers the status pushes that come back. The match pushes enter through one handler,
 * which stores status and mode and then runs the setup, starting or game over step. Setup replaces
 * the player records, while later pushes only merge into them and are copied on to the live player
 * controllers. Game-wide state lives in GameManager, and the room id kept there is what ties a
 * push, a wait or a report to the current match. Local team and room data have to be stored before
 * the room service is asked to create or join a room. Rejoin, room failure and the tutorial are
 * separate paths that end in the same room calls or in the hub.
 */
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <game/core/EnumNames.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/NotificationManager.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/match/MineralHunt/LevelManagerMineralHunt.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/AssetBundleManager/AssetBundleSetting.h>
#include <game/server/EmptySceneManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/server/ServerManager/WebSeviceData.h>
#include <game/social/FriendsAndParty/Party/PartyUI.h>
#include <game/social/GameRequestPopup.h>

#include <base/Log.h>
#include <character/Damage.h>
#include <character/HealthController.h>
#include <engine/content/Archive.h>
#include <engine/content/Scenes.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>
#include <netplay/Network.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace game {

namespace {

constexpr std::string_view kLog = "game.party";
// Name under which the bot match is scheduled. Scheduling and cancelling must use the same one, or
// a found match could not stop the pending bot request.
constexpr const char* kBotTimer = "StartMutliplayerWithBot";
constexpr double kPollSeconds = 0.1;
// Upper limit for a game over push that arrives before its level is ready. At 0.1 seconds a poll
// this is about 150 polls.
constexpr double kGameOverWaitSeconds = 15.0;
constexpr int kBirthHealth = 120;
constexpr float kDeathNavMeshRadius = 5.0f;
// Passed to the bot look generator for each bot of a bot match.
constexpr float kBotSuitPriority = 0.45f;

engine::Ref<GeneralFunction> Session() { return GeneralFunction::intance; }

// Sends one socket event through the session. Without a session the event is logged and dropped,
// and `reply` is not called, so a caller can't count on its callback to undo a popup or loading
// view.
void Emit(std::string_view name, const base::Json& payload, GeneralFunction::ResponseCallback reply = nullptr) {
    if (const auto session = Session()) {
        session->EmitSocketEvent(name, payload, std::move(reply));
    } else {
        base::Log::Error(kLog, std::string(name) + " not sent: no session");
    }
}

void Toast(const std::string& text) {
    if (const auto session = Session()) session->ShowToast(text, 2.5f, true);
}

void LoadingView(bool show, std::string_view title) {
    if (const auto session = Session()) session->SetLoadingView(show, title, "");
}

engine::Ref<GameRequestPopup> Popup() { return GameRequestPopup::instance; }

// Changes the text and buttons of the one request popup, so a later step replaces the message of
// an earlier one. Showing the cancel button and enabling it are separate: a host may see it while
// it can't be pressed.
void OpenPopup(std::string_view msg, bool showCancel, bool cancelEnabled) {
    if (const auto popup = Popup()) popup->SetRequestGamePopup(true, msg, showCancel, cancelEnabled);
}

void ClosePopup() {
    if (const auto popup = Popup()) popup->SetRequestGamePopup(false, "Please Wait...");
}

// Modes with two teams, a team score and a versus screen. They share one map index,
// `DeathMatchMapIndex`, and are the modes that can fall back to a bot match.
bool IsTeamMode(GameMode mode) { return mode == GameMode::DeathMatch || mode == GameMode::MineralHuntMode; }

std::string ModeName(GameMode mode) { return std::string(EnumName(mode)); }

net::room::RoomClient* Room() { return netplay::Network::Room(); }
// A missing room client counts as not being in a room, so callers need no null check of their own.
bool RoomInRoom() { return Room() != nullptr && Room()->InRoom(); }
bool RoomConnectedAndReady() { return Room() != nullptr && Room()->IsConnectedAndReady(); }
bool RoomJoining() { return MyRealtimeManager::instance && MyRealtimeManager::instance->isJoiningGame(); }

/// The hub's music follows the music setting again.
void RestoreHubMusic() {
    if (HomeScene::instance && HomeScene::instance->BGMusicSource) {
        HomeScene::instance->BGMusicSource->SetMuted(!GameManager::isBGMusic());
    }
}

/// The enum a JSON value names (member name or number), or none: the push is then dropped.
template <class E>
std::optional<E> ReadEnum(const base::Json& object, std::string_view key) {
    // A missing key gives none before any conversion is tried. Callers either drop the message or
    // keep the current value with `value_or`.
    const base::Json* value = base::json::Find(object, key);
    if (value == nullptr) return std::nullopt;
    return ExtentionMethods::ToEnum<E>(*value);
}

/// A record's user id as text ("" when it has none).
std::string UserIdOf(const base::Json& record) {
    // The object check lets callers pass any array element: a number or null in a list yields ""
    // and is treated like a record without a user.
    return record.is_object() ? base::json::GetValueText(record, "UserId") : std::string();
}

/// The records of a push that can be matched: objects that name a user.
base::Json PlayerRecords(const base::Json& push) {
    // Builds a new array and leaves the push untouched. Dropping records without an id here also
    // keeps a lookup for an empty id from matching one of them.
    base::Json records = base::Json::array();
    for (const base::Json& record : base::json::GetArray(push, "Players")) {
        if (!UserIdOf(record).empty()) records.push_back(record);
    }
    return records;
}

// Returns the first match as a pointer into `records`. It is valid only until that array is
// changed or replaced, so use it at once and don't store it.
const base::Json* FindRecord(const base::Json& records, std::string_view userId) {
    if (!records.is_array()) return nullptr;
    for (const base::Json& record : records) {
        if (UserIdOf(record) == userId) return &record;
    }
    return nullptr;
}

/// A weapon id as a sprite name: letters, digits and "_" only, at most 32 of them.
std::string SpriteName(const std::string& weaponId) {
    // The result goes inside a "<sprite name=...>" tag, where a space or ">" from the server's
    // text would end the name early. "AK-47" becomes "AK47". The cast to unsigned char is needed
    // because isalnum is undefined for negative values.
    std::string out;
    for (const char c : weaponId) {
        if ((std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') && out.size() < 32) out.push_back(c);
    }
    return out;
}

// Team 0 gets cyan and any other id red. Only the opening tag is returned; the caller has to add
// "</color>".
std::string TeamColour(std::int64_t teamId) { return teamId == 0 ? "<color=#00FFFF>" : "<color=#FF1D00>"; }

/// A position object: {"x", "y", "z"} with a component that is exactly 0 left out.
base::Json PositionJson(glm::vec3 p) {
    // (1.5, 0, -2) becomes {"x": 1.5, "z": -2}, and the origin becomes an empty object. A reader
    // has to take a missing component as 0.
    base::Json out = base::Json::object();
    if (p.x != 0.0f) out["x"] = p.x;
    if (p.y != 0.0f) out["y"] = p.y;
    if (p.z != 0.0f) out["z"] = p.z;
    return out;
}

/// The dead player's last hit from a human player was a head shot.
bool WasHeadShot(const engine::Ref<PlayerControllerParent>& dead) {
    const auto health = dead->FindInChildren<kit::HealthController>(true);
    if (!health) return false;
    const auto& history = health->DamageHistory();
    // Walks from the newest hit to the oldest, passing over hits without a sender and hits by
    // bots. The first human hit found decides, so a human head shot followed by a bot's body shot
    // still counts as a head shot.
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        if (!it->sender) continue;
        const auto source = it->sender->FindInParents<PlayerControllerParent>(true);
        if (source && !source->isBot) return it->IsType("projectileHeadshot");
    }
    return false;
}

/// The local user's record decides spectating and the team.
void ApplyLocalRecord(const base::Json& records, bool reportSpectator) {
    // Being in the records makes the user a player, being absent makes them a spectator. A
    // spectator's `MyTeamId` keeps its former value. Run this before
    // `setupPlayerDataToRoomService`, which publishes the team id to the room.
    if (const base::Json* own = FindRecord(records, GameManager::UserId())) {
        GameManager::useSpectatorMode = false;
        GameManager::MyTeamId = base::json::GetInt64(*own, "TeamId", 0);
        return;
    }
    if (reportSpectator) GameManager::ReportEvent("SPECTATOR_START_GAME", "");
    GameManager::useSpectatorMode = true;
}

int RealPlayerCount(const base::Json& records) {
    int count = 0;
    for (const base::Json& record : records) {
        // A record without "IsBot" counts as a human.
        if (!base::json::GetBool(record, "IsBot", false)) ++count;
    }
    return count;
}

/// The story level, team map or survival map index of the current mode.
std::int64_t& LevelIndexOfMode(GameMode mode) {
    // Returns a reference so that the same choice serves both ways: a game request reads the index
    // and match setup writes it. Modes that are neither story nor team modes use the survival
    // index.
    if (mode == GameMode::StoryMode) return GameManager::StoryModeHumanLevelIndex;
    if (IsTeamMode(mode)) return GameManager::DeathMatchMapIndex;
    return GameManager::SurvivalModeMapIndex;
}

/// The cancel button is the party host's, never after the hub's tutorial, never in story mode.
bool HostMayCancel() {
    return GameManager::currentGameMode() != GameMode::StoryMode && GameManager::isMyPlayerHost() &&
           !GameManager::isCameFromHomeSceneTutorial;
}

void RefreshPartyPanel() {
    if (PartyUI::instance) PartyUI::instance->UpdateUI();
}

void ApplyPartyState(const base::Json& state) {
    // The mode is checked before anything is written, so a state with an unknown mode leaves the
    // previous party untouched instead of half replaced.
    const auto mode = ReadEnum<GameMode>(state, "CurrentGameMode");
    if (!mode) {
        base::Log::Error(kLog, "party state without a known mode: " + base::json::Dump(state));
        return;
    }
    GameManager::currentGameMode(*mode);
    // The indexes select a level or map, so a negative value from the server is raised to 0.
    GameManager::StoryModeHumanLevelIndex = std::max<std::int64_t>(0, base::json::GetInt64(state, "StorymodeHumanLevel", 0));
    GameManager::DeathMatchMapIndex = std::max<std::int64_t>(0, base::json::GetInt64(state, "DeathMatchMapIndex", 0));
    GameManager::SurvivalModeMapIndex = std::max<std::int64_t>(0, base::json::GetInt64(state, "SurvivalModeMapIndex", 0));
    const std::string host = base::json::GetValueText(state, "PartyHostUserId");
    // A state that names no host makes the local user the host, which is the case of a player
    // alone after leaving a party.
    GameManager::PartyHostUserId(host.empty() ? GameManager::UserId() : host);
    GameManager::PartyPlayersJson(base::json::GetArray(state, "PartyPlayers"));
    // Comes last, so the panel is drawn from the complete new state.
    RefreshPartyPanel();
}

}  // namespace

// The manager keeps nothing in an archive; its records are filled from server messages.
void PartyManager::Serialize(engine::Archive& /*archive*/) {}

void PartyManager::OnCreate() {
    // A second manager switches itself off and returns before it touches `instance` or the room
    // hooks, which stay with the first.
    if (instance && instance.Get() != this) {
        SetEnabled(false);
        return;
    }
    instance = engine::Ref<PartyManager>(this);
    // The room connection manager reports the match room's outcomes here.
    MyRealtimeManager::matchHooks = {
        [](bool created) {
            // The hooks look up `instance` when they are called instead of capturing `this`, and
            // do nothing when there is no manager.
            if (instance) instance->EmitUpdateMatchMatchingStatus(created);
        },
        [](const std::string& message) {
            if (instance) instance->OnRealtimeRoomJoinFailed(message);
        },
        [] {
            if (instance) instance->OnRealtimeRoomDisconnectDurringOnlineGamePlay();
        }};
}

void PartyManager::OnDestroyed() {
    // Only the registered manager removes the hooks. A switched-off duplicate being destroyed must
    // not cut off the one in use.
    if (instance.Get() == this) MyRealtimeManager::matchHooks = {};
}

// ---- Pushes -------------------------------------------------------------------------------------

void PartyManager::OnPartyUpdateData(SocketEvent& event) { ApplyPartyState(event.data); }

// Entry point for the match pushes. Status and mode must both be readable before either is stored,
// so a bad push changes nothing. The mode is set before the switch because the steps below read it
// from GameManager, not from the push.
void PartyManager::OnMatchMatchingStatusChange(SocketEvent& event) {
    const base::Json& data = event.data;
    const auto status = ReadEnum<MatchMatchingStatus>(data, "Status");
    const auto mode = ReadEnum<GameMode>(data, "CurrentGameMode");
    if (!status || !mode) {
        base::Log::Error(kLog, "match status push without a known status or mode: " + base::json::Dump(data));
        return;
    }
    GameManager::currentMatchMatchingStatus = *status;
    GameManager::currentGameMode(*mode);
    switch (*status) {
        case MatchMatchingStatus::Request:
            OpenPopup("Finding Game . . .", HostMayCancel(), true);
            // A new search ends any rejoin state. While the flag is set, the game over screen
            // waits and a failed room join does not leave the match.
            isRejoingGame = false;
            break;
        case MatchMatchingStatus::Setup:
            OnMatchSetup(data);
            break;
        case MatchMatchingStatus::Starting:
            OnMatchStarting(data);
            break;
        case MatchMatchingStatus::Canceled:
            // Drops the room connection before the popup closes and the hub's music returns, since
            // a cancelled match has no further use for the room.
            MyRealtimeManager::DisconnectFromRoomService("Game Cancled");
            ClosePopup();
            RestoreHubMusic();
            break;
        case MatchMatchingStatus::GameOver: {
            // Merges the final records first, because the kill count below is read from
            // `currentPlayerData`, not from the push.
            RefreshMatchRecords(data);
            // The routine takes its data by value. It may wait for seconds, long after this
            // handler and its event have gone.
            StartRoutine(ShowingGameOverScreen(data));
            // A spectator has no record and so can't change the high score. With a best of 5, 7
            // kills store 7 and update the notification; 5 kills change nothing.
            if (const base::Json* own = FindRecord(currentPlayerData, GameManager::UserId())) {
                const std::int64_t kills = base::json::GetInt64(*own, "EnemyKill", 0);
                if (kills > GameManager::HighestEnemyKill()) {
                    GameManager::HighestEnemyKill(kills);
                    if (NotificationManager::instance) NotificationManager::instance->UpdateHighScoreNotification();
                }
            }
            break;
        }
        case MatchMatchingStatus::None:
            if (const auto session = Session()) session->SetSmallLoadingView(false, "");
            break;
    }
}

// Prepares a found match. The room id and password, the records and the local team are stored
// first, then the creator makes the room. Other players only show a popup here and join when the
// Starting push arrives.
void PartyManager::OnMatchSetup(const base::Json& data) {
    // A real match was found, so the pending bot request must not fire any more.
    CancelScheduled(kBotTimer);
    GameManager::currentGameRewaredXP = 0;
    GameManager::currentGameEnemyKillStreak = 0;
    // Later Starting and game over pushes are compared with this id, so it has to be stored before
    // they are handled.
    GameManager::RoomId(base::json::GetValueText(data, "RoomId"));
    GameManager::RoomPwd = base::json::GetValueText(data, "Password");
    GameManager::currentGameHasBotPlayer = base::json::GetBool(data, "HasBotPlayer", false);
    const GameMode mode = GameManager::currentGameMode();
    LevelIndexOfMode(mode) = std::max<std::int64_t>(0, base::json::GetInt64(data, "Level", 0));
    // Replaces the list, so players of the previous match are gone. Later pushes go through
    // `UpdatePlayerState`, which updates known players but adds none.
    currentPlayerData = PlayerRecords(data);
    // Kept only for team modes; in the other modes the scores of an earlier match stay in the
    // member and are not read here.
    if (IsTeamMode(mode)) currentTeamScoreData = base::json::GetObject(data, "TeamScores");
    if (mode == GameMode::MineralHuntMode) {
        GameManager::totalMineralPoints = std::max<std::int64_t>(0, base::json::GetInt64(data, "TotalMineralPoints", 11));
        currentMineralPointsData = base::json::GetObject(data, "MineralPoints");
    }
    // Passing the stored list itself skips the merge and only brings a level that is already
    // loaded up to date.
    UpdatePlayerState(currentPlayerData);
    SetupPlayerIndexInPlayerData();
    GameManager::TotalActualPlayerCount = RealPlayerCount(currentPlayerData);
    // Sets `MyTeamId`, which the room properties sent a few lines below contain. The other order
    // would announce the previous match's team.
    ApplyLocalRecord(currentPlayerData, false);
    const bool hostCancel = mode != GameMode::StoryMode && GameManager::isMyPlayerHost();
    // Exactly one client, the one named as creator, makes the room; the others must not, or the
    // players would end up in different rooms.
    if (base::json::GetValueText(data, "CreatorUserId") == GameManager::UserId()) {
        setupPlayerDataToRoomService();
        OpenPopup("Creating Game . . .", hostCancel, false);
        // Story matches and matches with bots use an offline room. Game over reports for the same
        // cases carry the player states from the level.
        const bool offline = mode == GameMode::StoryMode || GameManager::currentGameHasBotPlayer;
        if (MyRealtimeManager::instance) {
            MyRealtimeManager::instance->CreateGameRoom(offline);
        } else {
            base::Log::Error(kLog, "no room connection manager: the match room is not created");
            // Reports the failure as the room hook would have done, so the server is not left
            // waiting for a room.
            EmitUpdateMatchMatchingStatus(false);
        }
    } else {
        OpenPopup("Joining Game . . .", HostMayCancel(), false);
    }
    if (IsTeamMode(mode)) {
        if (const auto popup = Popup()) popup->ShowMatchfoundScreen("");
    }
}

void PartyManager::OnMatchStarting(const base::Json& data) {
    const std::string roomId = base::json::GetValueText(data, "RoomId");
    // A push for another room, such as one the player has already left, is dropped before it can
    // alter the current match.
    if (roomId != GameManager::RoomId()) {
        base::Log::Error(kLog, "Error : event sycn issue room id not matche " + roomId + " != " + GameManager::RoomId());
        return;
    }
    GameManager::currentGamePlayingStatus = GamePlayingStatus::PlayingOnline;
    // Runs before the kill message below, which shows the killer's kill count and should include
    // the kill just reported.
    RefreshMatchRecords(data);
    // This push can arrive repeatedly during a match. The checks make the join happen once: not
    // when already in the room, not while a join is running, and not for the creator, who enters
    // by creating the room.
    if (!RoomInRoom() && !RoomJoining() && base::json::GetValueText(data, "CreatorUserId") != GameManager::UserId()) {
        setupPlayerDataToRoomService();
        if (MyRealtimeManager::instance) {
            MyRealtimeManager::instance->JoinGameRoom();
        } else {
            base::Log::Error(kLog, "no room connection manager: the match room is not joined");
        }
    }
    if (base::json::Has(data, "LastPlayerDeath")) ShowDeathPlayerMessages(base::json::GetObject(data, "LastPlayerDeath"));
}

// Brings scores, minerals and players up to date from a push that may hold only some of them. What
// is missing keeps its stored value. The player merge comes last because it ends in
// `CheckGameOver`, which should find the new scores in place.
void PartyManager::RefreshMatchRecords(const base::Json& data) {
    const GameMode mode = GameManager::currentGameMode();
    if (IsTeamMode(mode) && base::json::GetObject(data, "TeamScores").is_object() && base::json::Has(data, "TeamScores")) {
        currentTeamScoreData = base::json::GetObject(data, "TeamScores");
        if (const auto level = LevelManager::instanceDeathMatch()) {
            // Each team falls back to its present score, so a push with only {"1": 4} changes team
            // 1 and leaves team 0 alone.
            level->team0Score = base::json::GetInt64(currentTeamScoreData, "0", level->team0Score);
            level->team1Score = base::json::GetInt64(currentTeamScoreData, "1", level->team1Score);
        }
    }
    if (mode == GameMode::MineralHuntMode && base::json::Has(data, "MineralPoints")) {
        currentMineralPointsData = base::json::GetObject(data, "MineralPoints");
        if (const auto level = LevelManager::instanceMineralHunt()) level->UpdateMineralObjects();
    }
    // Filtered through `PlayerRecords` first, so entries that name no user don't reach the merge.
    UpdatePlayerState(PlayerRecords(data));
}

// ---- Party and game requests --------------------------------------------------------------------

void PartyManager::EmitLeaveParty() {
    // The small loading view opened here is closed by the reply, whether the server agreed or not.
    // The party state is replaced only on a 200.
    if (const auto session = Session()) session->SetSmallLoadingView(true, "Please wait...");
    Emit(EventName::LEAVE_PARTY, base::Json::object(), [](const ServiceResponse& reply) {
        if (reply.StatusCode() == 200) ApplyPartyState(reply.Content());
        Toast(reply.Message());
        if (const auto session = Session()) session->SetSmallLoadingView(false, "");
    });
}

// Sends the request and changes nothing locally; the party changes when the server pushes its new
// state.
void PartyManager::EmitPromotToHost(const std::string& promotuserId) {
    Emit(EventName::PROMOTE_TO_PARTY_HOST, base::Json{{"NewPartyHostUserId", promotuserId}});
}

void PartyManager::EmitKickPlayerFromParty(const std::string& kickPlayerId) {
    Emit(EventName::KICK_PLAYER_FROM_PARTY, base::Json{{"KickPlayerUserId", kickPlayerId}});
}

// Sends the local choice of mode and maps to the party. `OnSuccess` runs after any reply,
// including a refusal, whose message is toasted first. The panel is redrawn at once without
// waiting for the reply.
void PartyManager::EmitUpdatePartyData(std::function<void()> OnSuccess) {
    base::Json payload = base::Json::object();
    ExtentionMethods::AddEnum(payload, "CurrentGameMode", GameManager::currentGameMode());
    payload["StorymodeHumanLevel"] = GameManager::StoryModeHumanLevelIndex;
    payload["DeathMatchMapIndex"] = GameManager::DeathMatchMapIndex;
    payload["SurvivalModeMapIndex"] = GameManager::SurvivalModeMapIndex;
    Emit(EventName::UPDATE_PARTY_DATA, payload, [OnSuccess = std::move(OnSuccess)](const ServiceResponse& reply) {
        if (reply.StatusCode() != 200) Toast(reply.Message());
        if (OnSuccess) OnSuccess();
    });
    RefreshPartyPanel();
}

// Asks for a match in the current mode. The popup opens at once, but the status becomes Request
// only after a 200. That status is what allows the bot fallback, so a refused request can't lead
// to a bot match.
void PartyManager::EmitRequestGame() {
    if (const auto popup = Popup()) popup->UpdatePlayerCountUI(1, false);
    const GameMode mode = GameManager::currentGameMode();
    base::Json payload = base::Json::object();
    // The lobby id is sent only when a lobby was chosen; otherwise the key is left out.
    if (GameManager::DeathMatchLobbyData.is_object() && base::json::Has(GameManager::DeathMatchLobbyData, "LobbyId")) {
        payload["LobbyId"] = base::json::GetValueText(GameManager::DeathMatchLobbyData, "LobbyId");
    }
    const auto bundles = AssetBundleManager::currentSetting();
    payload["IsUseAssetBundle"] = bundles ? bundles->useSceneAssetBundle : false;
    payload["CurrentLevel"] = LevelIndexOfMode(mode);
    payload["LastPlayedRoomId"] = GameManager::RoomId();
    payload["RoomBestRegion"] = MyRealtimeManager::currentBestRegion();
    payload["AppVersion"] = GameManager::AppVersionMajor();
    // Survival offers cancel in every case, team modes unless the player came from the hub's
    // tutorial, and story mode not at all.
    const bool cancel = mode == GameMode::SurvivalMode || (IsTeamMode(mode) && !GameManager::isCameFromHomeSceneTutorial);
    OpenPopup(mode == GameMode::StoryMode ? "Requesting Game . . ." : "Finding Game . . .", cancel, true);
    // Clears the status of the previous match, so a reply is needed before this request counts as
    // running.
    GameManager::currentMatchMatchingStatus = MatchMatchingStatus::None;
    // The reply comes later, so the callback holds its own reference and checks it before arming
    // the timer.
    const engine::Ref<PartyManager> self(this);
    Emit(EventName::REQUEST_GAME, payload, [self](const ServiceResponse& reply) {
        if (reply.StatusCode() == 200) {
            if (self) self->SetupBotMultiplayerTimer();
            GameManager::currentMatchMatchingStatus = MatchMatchingStatus::Request;
            return;
        }
        // A refused request arms no bot match: nothing would show it.
        Toast(reply.Message());
        ClosePopup();
        LoadingView(false, "Loading...");
    });
    RefreshPartyPanel();
}

// Shows that the search is being stopped and asks the server to do so. The popup is not closed
// here; the Canceled push does that. On a refusal the status stays as it was, because the search
// goes on.
void PartyManager::EmitCancelRequestGame() {
    OpenPopup("Stop Finding Game . . .", false, true);
    Emit(EventName::CANCEL_GAME_REQUEST, base::Json::object(), [](const ServiceResponse& reply) {
        if (reply.StatusCode() == 200) {
            GameManager::currentMatchMatchingStatus = MatchMatchingStatus::None;
        } else {
            Toast(reply.Message());
        }
    });
    RefreshPartyPanel();
}

// Arms the fallback to a bot match when the settings switch it on for the current team mode. Story
// and survival have no such fallback.
void PartyManager::SetupBotMultiplayerTimer() {
    const GameMode mode = GameManager::currentGameMode();
    if (!IsTeamMode(mode)) return;
    const base::Json settings = GameManager::settingJson();
    // `bot` refers into `settings`, so the local copy has to live as long as `bot` is used.
    const base::Json& bot = base::json::GetObject(settings, mode == GameMode::DeathMatch ? "DeathMatchBot" : "MineralHuntBot");
    if (!base::json::GetBool(bot, "Status", false)) return;
    const double arrive = base::json::GetDouble(bot, "ArriveTimeInSeconds", 0.0);
    // Removes an earlier timer first, so a repeated request starts the full wait again instead of
    // leaving two timers.
    CancelScheduled(kBotTimer);
    // A setting of 8.5 waits 8.5 seconds; -3 or an infinite value gives a delay of 0.
    Schedule(kBotTimer, std::isfinite(arrive) ? std::max(0.0, arrive) : 0.0, [this] { StartMutliplayerWithBot(); });
}

// Runs when the timer fires. Mode and status are checked again because the search may have been
// cancelled, or a match found, during the wait.
void PartyManager::StartMutliplayerWithBot() {
    const GameMode mode = GameManager::currentGameMode();
    if (!IsTeamMode(mode) || GameManager::currentMatchMatchingStatus != MatchMatchingStatus::Request) return;
    const base::Json settings = GameManager::settingJson();
    const base::Json& bot = base::json::GetObject(settings, mode == GameMode::MineralHuntMode ? "MineralHuntBot" : "DeathMatchBot");
    // Teams of one to five: the versus screen and the server hold no more.
    const std::int64_t perTeam = std::clamp<std::int64_t>(base::json::GetInt64(bot, "TotalMembersInTeam", 1), 1, 5);
    base::Json looks = base::Json::array();
    // One look for each seat in both teams, with no seats taken off for humans. A setting of 3
    // gives 6 looks; 9 is cut to 5 and gives 10.
    for (std::int64_t i = 0; i < 2 * perTeam; ++i) looks.push_back(GameData::intance().GenerateBotPlayerData(kBotSuitPriority));
    Emit(EventName::REQUEST_GAME_WITH_BOT, base::Json{{"BotPlayerData", looks}}, [](const ServiceResponse& reply) {
        // Nothing to do on success: the match itself arrives through the usual status pushes.
        if (reply.StatusCode() == 200) return;
        ClosePopup();
        LoadingView(false, "Loading...");
        GameManager::currentMatchMatchingStatus = MatchMatchingStatus::None;
    });
    CancelScheduled(kBotTimer);
}

// Starts the search state for a custom room without sending a request or arming the bot timer. The
// first lobby of the settings becomes the current one. If there is none, null is stored, and a
// later game request then sends no lobby id.
void PartyManager::OnCustomRoomGameStart() {
    const base::Json settings = GameManager::settingJson();
    const base::Json& lobbies = base::json::GetArray(settings, "Lobbies");
    GameManager::DeathMatchLobbyData = !lobbies.empty() && lobbies[0].is_object() ? lobbies[0] : base::Json();
    if (const auto popup = Popup()) popup->UpdatePlayerCountUI(0, true);
    GameManager::currentMatchMatchingStatus = MatchMatchingStatus::Request;
    RefreshPartyPanel();
    OpenPopup("Creating Game . . .", false, true);
}

// ---- Match records ------------------------------------------------------------------------------

void PartyManager::UpdatePlayerState(const base::Json& players) {
    // Merges pushed records into the stored ones, then copies the stored values to the players of
    // the running level. The array check makes the member usable before any match was set up.
    if (!currentPlayerData.is_array()) currentPlayerData = base::Json::array();
    // Comparing addresses catches the caller that passes the stored list itself. Merging a list
    // into itself would write to objects while they are being iterated.
    if (players.is_array() && &players != &currentPlayerData) {
        for (const base::Json& pushed : players) {
            const std::string userId = UserIdOf(pushed);
            if (userId.empty()) continue;
            for (base::Json& stored : currentPlayerData) {
                // A user without a stored record is ignored, so a late push can't add a player to
                // the match.
                if (UserIdOf(stored) != userId) continue;
                // Copies key by key instead of replacing the record. Stored {"EnemyKill": 2,
                // "TeamId": 1} with a pushed {"EnemyKill": 3} gives 3 kills and still team 1. A
                // locally assigned "PlayerIndex" survives in the same way when the push has none.
                for (auto it = pushed.begin(); it != pushed.end(); ++it) stored[it.key()] = it.value();
                break;
            }
        }
    }
    const engine::Ref<LevelManager> level = LevelManager::instance;
    // Before the level has loaded the records are still merged; the players get them in a later
    // call.
    if (!level) return;
    for (const base::Json& record : currentPlayerData) {
        const auto player = level->GetPlayerControllerByUserId(UserIdOf(record));
        // Records may arrive before their player has spawned, or after it has gone.
        if (!player) continue;
        // A record without one of these keeps the player's own value.
        player->isAliveOnServer = base::json::GetBool(record, "IsAlive", player->isAliveOnServer);
        player->enemyKill = base::json::GetInt64(record, "EnemyKill", player->enemyKill);
        player->deathCount = base::json::GetInt64(record, "DeathCount", player->deathCount);
        // Replaced only by a real array, so a null or missing value doesn't empty the player's
        // minerals.
        if (const base::Json* ids = base::json::Find(record, "MineralPointIds"); ids != nullptr && ids->is_array()) {
            player->mineralPointIds = *ids;
        }
        player->UpdateMineralPointVisual();
    }
    if (LevelUI::instance) LevelUI::instance->UpdateUI();
    // Called after the loop, so the check sees the new state of all players and not a half-updated
    // match.
    level->CheckGameOver();
}

// Gives each record a "PlayerIndex" that depends on user ids and teams, not on the order in the
// push, so clients with the same records arrive at the same indexes.
void PartyManager::SetupPlayerIndexInPlayerData() {
    if (!currentPlayerData.is_array()) return;
    // Ids are compared as text, so "10" comes before "9". That is fine here: the order only has to
    // be the same everywhere.
    std::stable_sort(currentPlayerData.begin(), currentPlayerData.end(),
                     [](const base::Json& a, const base::Json& b) { return UserIdOf(a) < UserIdOf(b); });
    const bool teams = IsTeamMode(GameManager::currentGameMode());
    std::map<std::int64_t, std::int64_t> nextInTeam;
    std::int64_t position = 0;
    for (base::Json& record : currentPlayerData) {
        // Team modes count within each team, starting at 0. Ids a, b, c in teams 1, 0, 1 get 0, 0,
        // 1; without teams they get 0, 1, 2.
        record["PlayerIndex"] = teams ? nextInTeam[base::json::GetInt64(record, "TeamId", 0)]++ : position;
        ++position;
    }
}

// Publishes name, user id and team as the local player's room data. Callers run it after
// `MyTeamId` is set and before they create or join a room, so that the player enters with the
// right team.
void PartyManager::setupPlayerDataToRoomService() {
    net::room::RoomClient* room = Room();
    if (room == nullptr) return;
    room->SetNickname(GameManager::PlayerName());
    room->SetLocalPlayerProperties(
        net::room::Properties{{"UserId", net::room::Value(GameManager::UserId())}, {"TeamId", net::room::Value(GameManager::MyTeamId)}});
}

void PartyManager::ShowDeathPlayerMessages(const base::Json& lastPlayerDeath) {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    if (!level) return;
    // Turns the ids of the push into live players. If either is not in the level, the other
    // overload shows nothing.
    ShowDeathPlayerMessages(level->GetPlayerControllerByUserId(base::json::GetValueText(lastPlayerDeath, "LastPlayerDeathUserId")),
                            level->GetPlayerControllerByUserId(base::json::GetValueText(lastPlayerDeath, "KilledByUserId")),
                            base::json::GetValueText(lastPlayerDeath, "WeaponId"));
}

// Shows one death to the local user: a personal message when they killed or were killed, then the
// common line that everyone sees. Both players must exist.
void PartyManager::ShowDeathPlayerMessages(const engine::Ref<PlayerControllerParent>& deadPlayer,
                                           const engine::Ref<PlayerControllerParent>& killer, const std::string& weaponId) {
    if (!deadPlayer || !killer) return;
    const engine::Ref<LevelUI> hud = LevelUI::instance;
    const GameMode mode = GameManager::currentGameMode();
    const bool teams = IsTeamMode(mode);
    const std::string& local = GameManager::UserId();
    // Player names are free text that ends up between colour tags, so they pass through
    // `PlainRichText` first.
    const std::string deadName = PlainRichText(deadPlayer->playerName);
    const std::string killerName = PlainRichText(killer->playerName);
    // Killing a member of the own team brings no message, no XP and no streak; only the common
    // line is shown.
    if (killer->userId == local && deadPlayer->playerTeamId != GameManager::MyTeamId) {
        const bool headShot = WasHeadShot(deadPlayer);
        if (hud) hud->ShowMyKillMsg("You killed " + deadName + "!", std::to_string(killer->enemyKill));
        if (teams) {
            // The streak is read before it is raised, so kills pay 100, 120, 140 and so on; three
            // in a row give 360. Match setup sets streak and total back to 0.
            const std::int64_t gain = 100 + 20 * static_cast<std::int64_t>(GameManager::currentGameEnemyKillStreak);
            GameManager::currentGameRewaredXP += gain;
            if (hud) hud->ShowGainXPMessage(gain);
            ++GameManager::currentGameEnemyKillStreak;
        }
        if (hud) headShot ? hud->PlayHeadShot() : hud->ShowKillShot();
    } else if (deadPlayer->userId == local && mode != GameMode::SurvivalMode) {
        // The survival branch is left out above, so in that mode a local death shows only the
        // common line.
        if (hud) hud->ShowMyKillMsg(killerName + " killed you!", "");
    }
    const std::string sprite = " <sprite name=" + SpriteName(weaponId) + "> ";
    // Team modes colour both names by team; the other modes join the plain names around the weapon
    // sprite.
    const std::string line = teams ? TeamColour(killer->playerTeamId) + killerName + "</color>" + sprite +
                                         TeamColour(deadPlayer->playerTeamId) + deadName + "</color>"
                                   : killerName + sprite + deadName;
    if (hud) hud->ShowCommonKillMsg(line);
}

// ---- Reports from inside a match ----------------------------------------------------------------

void PartyManager::EmitReportPlayerBirth(const engine::Ref<PlayerControllerParent>& player) {
    if (!player) return;
    Emit(EventName::REPORT_PLAYER_BIRTH,
         base::Json{{"ActionUserId", player->userId}, {"RoomId", GameManager::RoomId()}, {"Health", kBirthHealth}});
    // Set at once, without waiting for the server. A later push that carries "IsAlive" overrides
    // it.
    player->isAliveOnServer = true;
}

void PartyManager::EmitReportPlayerDeath(const engine::Ref<PlayerControllerParent>& player,
                                         const engine::Ref<PlayerControllerParent>& killer, const std::string& weaponId) {
    if (!player) return;
    // Reports a point on the walkable area within 5 units of the body, so a death in the air or
    // off the edge gives a usable position.
    const glm::vec3 at = ExtentionMethods::GetNearestPointOnNavMesh(player->GetTransform().Position(), kDeathNavMeshRadius);
    // "-1" stands for a death without a killer, so the key is present either way.
    Emit(EventName::REPORT_PLAYER_DEATH, base::Json{{"ActionUserId", player->userId},
                                                     {"RoomId", GameManager::RoomId()},
                                                     {"DeathPosition", PositionJson(at)},
                                                     {"KilledByUserId", killer ? killer->userId : std::string("-1")},
                                                     {"WeaponId", weaponId}});
    player->isAliveOnServer = false;
}

void PartyManager::EmitCollectMineralPoint(const engine::Ref<PlayerControllerParent>& player, const std::string& mineralPointId,
                                           std::function<void(const engine::Ref<PlayerControllerParent>&)> onSuccessAction) {
    if (!player) return;
    Emit(EventName::COLLECT_MINERAL_POINT,
         base::Json{{"ActionUserId", player->userId}, {"RoomId", GameManager::RoomId()}, {"MineralPointId", mineralPointId}},
         [player, onSuccessAction = std::move(onSuccessAction)](const ServiceResponse& reply) {
             // The action runs only once the server has accepted the pickup. After a refusal the
             // caller hears nothing.
             if (reply.StatusCode() == 200 && onSuccessAction) onSuccessAction(player);
         });
}

void PartyManager::EmitUpdateMineralPoint(const base::Json& table) {
    Emit(EventName::UPDATE_MINERAL_POINTS, base::Json{{"RoomId", GameManager::RoomId()}, {"MineralPoints", table}});
}

void PartyManager::EmitUpdateMatchMatchingStatus(bool isRoomCreated) {
    // The tutorial runs in a local room with the socket stopped, so there is no server match to
    // report on, although the room hook still calls this.
    if (GameManager::isTutorialOn) return;
    Emit(EventName::UPDATE_MATCH_MATCHING_STATUS, base::Json{{"RoomId", GameManager::RoomId()}, {"isRoomCreated", isRoomCreated}});
}

void PartyManager::EmitLeaveGame(bool isLeft) {
    // The payload is built from the room id before the id is overwritten below; the order matters.
    Emit(EventName::LEAVE_GAME,
         base::Json{{"RoomId", GameManager::RoomId()}, {"IsLeft", isLeft}, {"IsSpectator", GameManager::useSpectatorMode}});
    GameManager::currentMatchMatchingStatus = MatchMatchingStatus::None;
    // With "NONE" stored, late Starting pushes for the old room no longer match, and a game over
    // routine still waiting for it stops.
    GameManager::RoomId("NONE");
}

// Reports the end of the match. For story and bot matches the level's own player states and scores
// go along; for other matches the payload holds just the room and the two flags.
void PartyManager::EmitReportGameOver(bool isTechnicalGameOver) {
    // Nothing is sent while offline. After a story rejoin the reply handler calls this again if
    // the game is over.
    if (GameManager::currentGamePlayingStatus == GamePlayingStatus::PlayingOffline) {
        base::Log::Info(kLog, "Skip ReportGameOver due to GameRunningStatus.RunningOffline");
        LoadingView(true, "Waiting for internet connection...");
        return;
    }
    const GameMode mode = GameManager::currentGameMode();
    const bool bots = IsTeamMode(mode) && GameManager::currentGameHasBotPlayer;
    base::Json payload{{"RoomId", GameManager::RoomId()},
                       {"IsTechnicalGameOver", isTechnicalGameOver},
                       {"IsLevelCompleted", GameManager::isLevelCompleted}};
    if (const engine::Ref<LevelManager> level = LevelManager::instance; level && (mode == GameMode::StoryMode || bots)) {
        base::Json states = base::Json::object();
        // Builds an object keyed by user id; empty slots in the player list are skipped.
        for (const auto& player : level->playerControllers) {
            if (player) states[player->userId] = player->GetPlayerStateJSON();
        }
        payload["UsersState"] = std::move(states);
        if (const auto team = LevelManager::instanceDeathMatch(); team && bots) {
            // Also stores the level's scores in the member, so later readers see the same figures
            // that were sent.
            currentTeamScoreData = base::Json{{"0", team->team0Score}, {"1", team->team1Score}};
            payload["TeamScores"] = currentTeamScoreData;
        }
        if (bots && mode == GameMode::MineralHuntMode) payload["MineralPoints"] = currentMineralPointsData;
    }
    SendReportGameOver(std::move(payload), 1);
}

// Sends the report and repeats it when no answer came. Status 0 means lost on the way; any other
// refusal is an answer and is not repeated.
void PartyManager::SendReportGameOver(base::Json payload, int attempt) {
    const engine::Ref<PartyManager> self(this);
    Emit(EventName::REPORT_GAME_OVER, payload, [self, payload, attempt](const ServiceResponse& reply) {
        if (reply.StatusCode() == 200) return;
        // Lost on the way (no connection, no answer): sent again, then the hub after the last try.
        if (reply.StatusCode() == 0 && self && attempt < gameOverReportAttempts) {
            // The wait grows with the attempt: 2 seconds after the first, 4 after the second. The
            // payload is captured by value because the next try sends it again.
            self->Schedule("SendReportGameOver", 2.0 * attempt, [self, payload, attempt] {
                if (self) self->SendReportGameOver(payload, attempt + 1);
            });
            return;
        }
        GameManager::ReportEvent("REPORT_GAME_OVER_FAILED", reply.Message());
        // After the last lost try the hub is loaded. A real refusal leads there only if the hub
        // scene is present.
        if (HomeScene::instance || reply.StatusCode() == 0) {
            if (const auto session = Session()) session->LoadHomeScene("REPORT_GAME_OVER_FAILED");
        }
    });
}

// Holds the game over screen back until the level is set up and no rejoin is running, for at most
// about 15 seconds. It ends early when the room id changes, since the player has then left that
// match.
engine::Routine PartyManager::ShowingGameOverScreen(base::Json data) {
    const std::string roomId = base::json::GetValueText(data, "RoomId");
    double budget = kGameOverWaitSeconds;
    while (roomId == GameManager::RoomId() &&
           (isRejoingGame || !LevelManager::instance || !LevelManager::instance->isGameLevelSetupCompleted) && budget > 0) {
        co_await engine::Seconds(kPollSeconds);
        budget -= kPollSeconds;
    }
    // Level and room are read again after the wait, as both may have changed meanwhile. If the
    // time ran out, a level that exists still shows the screen.
    const engine::Ref<LevelManager> level = LevelManager::instance;
    if (level && roomId == GameManager::RoomId()) {
        // Raised before the screen routine starts, so listeners can react to the end of the game
        // first.
        level->OnGameOverEvent.Raise();
        StartRoutine(level->ShowingGameOver(std::move(data)));
    } else {
        base::Log::Info(kLog, "ShowingGameOverScreen Skip " + roomId + " and " + GameManager::RoomId());
    }
}

// ---- Rejoin, room failures, tutorial ------------------------------------------------------------

void PartyManager::EmitRejoinGameForStoryMode() {
    Emit(EventName::REJOIN_GAME, base::Json{{"RoomId", GameManager::RoomId()}}, [](const ServiceResponse& reply) {
        // This rejoin continues the level that is still running, so without a level it fails even
        // if the server agrees.
        if (reply.StatusCode() != 200 || !LevelManager::instance) {
            if (instance) instance->OnFailedToRejoin();
            return;
        }
        GameManager::ReportEvent("RejoinGameForStoryMode_Success", "");
        LoadingView(true, "Reconnecting...");
        const base::Json& content = reply.Content();
        // An unreadable status or mode keeps the current one; the reply is not rejected for it.
        GameManager::currentMatchMatchingStatus =
            ReadEnum<MatchMatchingStatus>(content, "Status").value_or(GameManager::currentMatchMatchingStatus);
        GameManager::currentGameMode(ReadEnum<GameMode>(content, "CurrentGameMode").value_or(GameManager::currentGameMode()));
        // Must come before the report below, because `EmitReportGameOver` sends nothing while the
        // status is PlayingOffline.
        GameManager::currentGamePlayingStatus = GamePlayingStatus::PlayingOnline;
        // A level ended by the helicopter reports its own game over; no level here has one.
        if (GameManager::isGameOver && instance) instance->EmitReportGameOver(false);
        LoadingView(false, "Loading...");
    });
}

void PartyManager::EmitRejoinGameForDeathMatchAndMineralHuntWithBot() {
    // As in story mode, the level has kept running in an offline room, so no room is joined again
    // and a missing level is a failure.
    Emit(EventName::REJOIN_GAME, base::Json{{"RoomId", GameManager::RoomId()}}, [](const ServiceResponse& reply) {
        if (reply.StatusCode() != 200 || !LevelManager::instance) {
            if (instance) instance->OnFailedToRejoin();
            return;
        }
        GameManager::ReportEvent("RejoinGameFor" + ModeName(GameManager::currentGameMode()) + "Bot_Success", "");
        LoadingView(true, "Reconnecting...");
        const base::Json& content = reply.Content();
        GameManager::currentMatchMatchingStatus =
            ReadEnum<MatchMatchingStatus>(content, "Status").value_or(GameManager::currentMatchMatchingStatus);
        GameManager::currentGameMode(ReadEnum<GameMode>(content, "CurrentGameMode").value_or(GameManager::currentGameMode()));
        if (GameManager::isGameOver && instance) instance->EmitReportGameOver(false);
        LoadingView(false, "Loading...");
    });
}

void PartyManager::EmitRejoinGameForDeathMatchAndMineralHunt() {
    // A match against other players can't go on locally. After the server agrees, the room has to
    // be joined again, which the routine does.
    Emit(EventName::REJOIN_GAME, base::Json{{"RoomId", GameManager::RoomId()}}, [](const ServiceResponse& reply) {
        if (!instance) return;
        if (reply.StatusCode() != 200) {
            instance->OnFailedToRejoin();
            return;
        }
        LoadingView(true, "Rejoining...");
        const base::Json& content = reply.Content();
        const auto status = ReadEnum<MatchMatchingStatus>(content, "Status");
        if (status) GameManager::currentMatchMatchingStatus = *status;
        // Set before the failure check, so the event name built there uses the mode the server
        // gave.
        GameManager::currentGameMode(ReadEnum<GameMode>(content, "CurrentGameMode").value_or(GameManager::currentGameMode()));
        // A missing status is treated like a finished match: there is nothing to return to.
        if (!status || *status == MatchMatchingStatus::GameOver) {
            instance->OnFailedToRejoin();
            GameManager::ReportEvent("RejoinGameFor" + ModeName(GameManager::currentGameMode()) + "_Failed_GameOver", "");
            return;
        }
        instance->StartRoutine(instance->RejoiningForDeathMatchAndMineralHunt(content));
    });
}

// Brings the player back into an online match in steps: drop the old connection, wait for the hub
// or the empty scene, restore the match data as in setup, then join the room. Each of the three
// waits has the full time limit to itself.
engine::Routine PartyManager::RejoiningForDeathMatchAndMineralHunt(base::Json data) {
    // While set, a game over push waits for the rejoin, and a failed room join does not report the
    // match as left. Every way out of this routine has to clear it.
    isRejoingGame = true;
    OpenPopup("Rejoining Game . . .", false, false);
    const double cap = rejoinStepTimeoutSeconds;
    double waited = 0;
    if (MyRealtimeManager::IsConnected()) {
        MyRealtimeManager::DisconnectFromRoomService("For Rejoin");
        while (MyRealtimeManager::IsConnected() && waited < cap) {
            co_await engine::Seconds(kPollSeconds);
            waited += kPollSeconds;
        }
        co_await engine::Seconds(kPollSeconds);
    }
    waited = 0;
    // The join must not start while the old level is still being left. The disconnect handler
    // brings up the empty scene when the hub is not loaded.
    while (!HomeScene::instance && !EmptySceneManager::instance && waited < cap) {
        co_await engine::Seconds(0.2);
        waited += 0.2;
        base::Log::Info(kLog, std::string("Wait while player come to homescne = ") + (HomeScene::instance ? "HomeScene" : "null") +
                                  " or empty scene=" + (EmptySceneManager::instance ? "EmptySceneManager" : "null"));
    }
    // Neither scene came: the rejoin gives up rather than hold the hub's redirect for ever.
    if (MyRealtimeManager::IsConnected() || (!HomeScene::instance && !EmptySceneManager::instance)) {
        isRejoingGame = false;
        OnFailedToRejoin();
        co_return;
    }
    co_await engine::Seconds(kPollSeconds);
    LoadingView(false, "Loading...");
    // Taken from the reply because leaving a match overwrites the stored room id.
    GameManager::RoomId(base::json::GetValueText(data, "RoomId"));
    GameManager::RoomPwd = base::json::GetValueText(data, "Password");
    // Writes the team map index directly, since this path serves the two team modes, which share
    // it.
    GameManager::DeathMatchMapIndex = std::max<std::int64_t>(0, base::json::GetInt64(data, "Level", 0));
    currentPlayerData = PlayerRecords(data);
    currentTeamScoreData = base::json::GetObject(data, "TeamScores");
    if (GameManager::currentGameMode() == GameMode::MineralHuntMode) {
        GameManager::totalMineralPoints = std::max<std::int64_t>(0, base::json::GetInt64(data, "TotalMineralPoints", 11));
        currentMineralPointsData = base::json::GetObject(data, "MineralPoints");
    }
    UpdatePlayerState(currentPlayerData);
    SetupPlayerIndexInPlayerData();
    GameManager::TotalActualPlayerCount = RealPlayerCount(currentPlayerData);
    // Unlike setup, this reports an event when the user is no longer in the records and comes back
    // as a spectator.
    ApplyLocalRecord(currentPlayerData, true);
    if (const auto popup = Popup()) popup->ShowMatchfoundScreen("Reconnecting You to the Battle Zone...");
    GameManager::currentGamePlayingStatus = GamePlayingStatus::PlayingOnline;
    setupPlayerDataToRoomService();
    if (MyRealtimeManager::instance) MyRealtimeManager::instance->JoinGameRoom();
    // The wait starts from zero again, so time spent on the earlier steps doesn't shorten the
    // join.
    waited = 0;
    while (RoomJoining() && waited < cap) {
        co_await engine::Seconds(kPollSeconds);
        waited += kPollSeconds;
    }
    if (RoomConnectedAndReady()) co_await engine::Seconds(3);
    const std::string mode = ModeName(GameManager::currentGameMode());
    // The result only chooses the event name; the handling of a failed join is in
    // `OnRealtimeRoomJoinFailed`.
    GameManager::ReportEvent("RejoinGameFor" + mode + (RoomInRoom() ? "_Success" : "_Failed_Due_To_RoomService"), "");
    // Cleared after success and failure alike, which lets a waiting game over routine go on.
    isRejoingGame = false;
}

// Common end of the failed rejoins: tells the server the player has left, which also resets the
// status and room id, then reports the event and goes to the hub.
void PartyManager::OnFailedToRejoin() {
    EmitLeaveGame(true);
    const GameMode mode = GameManager::currentGameMode();
    const bool bots = GameManager::currentGameHasBotPlayer && IsTeamMode(mode);
    GameManager::ReportEvent("RejoinGameFor" + ModeName(mode) + (bots ? "_WithBot" : "") + "_Failed", "");
    if (const auto session = Session()) session->RedirectToHomeScene();
}

void PartyManager::OnRealtimeRoomJoinFailed(const std::string& messsage) {
    if (MyRealtimeManager::IsConnected()) MyRealtimeManager::DisconnectFromRoomService("OnRealtimeRoomJoinFailed " + messsage);
    // During a rejoin the match is not given up here, so the server is not told that the player
    // left.
    if (!isRejoingGame) EmitLeaveGame(true);
    const auto session = Session();
    // With the hub loaded a redirect is enough. Otherwise the hub has to be loaded, and the last
    // login data is cleared before that.
    if (HomeScene::instance) {
        RestoreHubMusic();
        if (session) session->RedirectToHomeScene();
    } else {
        GameManager::HomeSceneVisitCount(GameManager::HomeSceneVisitCount() + 1);
        LoadingView(true, "Loading...");
        if (session) {
            session->ClearLastLoginData();
            session->LoadHomeScene("OnRealtimeRoomJoinFailed");
        }
    }
    // Popup and toast come after the redirect or load was requested, and they run in both cases.
    ClosePopup();
    Toast(messsage);
}

void PartyManager::OnRealtimeRoomDisconnectDurringOnlineGamePlay() {
    const auto session = Session();
    // If the connection drops while the hub is up, the player simply stays in the hub.
    if (HomeScene::instance) {
        RestoreHubMusic();
        if (session) session->RedirectToHomeScene();
        return;
    }
    LoadingView(true, "Loading...");
    // Leaves the level for the empty scene, one of the two scenes a rejoin waits for. It is not
    // loaded again when already present.
    if (!EmptySceneManager::instance && session) session->LoadEmptyScene("OnRealtimeRoomDisconnectDurringOnlineGamePlay");
}

// Static entry, so the routine has to be started on `instance`; without a manager there is nothing
// to run it.
void PartyManager::StartTutorialLevel() {
    if (!instance) {
        base::Log::Error(kLog, "no party manager: the tutorial does not start");
        return;
    }
    instance->StartRoutine(instance->TutorialLevelCo());
}

// Plays the server's part for the tutorial: it fills in by hand what the setup and starting pushes
// would bring, then opens an offline room.
engine::Routine PartyManager::TutorialLevelCo() {
    const engine::Ref<GeneralFunction> session = Session();
    LoadingView(true, "Loading...");
    // Set before the room is created, so the room hook's report is held back.
    GameManager::isTutorialOn = true;
    // The socket is stopped so that no server push can replace the local match data set up below.
    if (session && session->socketIo && session->socketIo->IsConnected()) session->StopSocket();
    co_await engine::Seconds(0.1);
    GameManager::StoryModeHumanLevelIndex = 0;
    GameManager::currentMatchMatchingStatus = MatchMatchingStatus::Starting;
    GameManager::currentGameMode(GameMode::StoryMode);
    // A local id with a random number from the range 1111 to 9999, as no server assigns one here.
    GameManager::RoomId("TutorailLevel_" + std::to_string(engine::Random::Shared().Range(1111, 9999)));
    GameManager::RoomPwd = "580297";
    GameManager::TotalActualPlayerCount = 1;
    GameManager::MyTeamId = 0;
    setupPlayerDataToRoomService();
    // Has the same keys as a server record, so the code that reads match records needs no special
    // case for the tutorial.
    base::Json record{{"UserId", GameManager::UserId()},
                      {"RoomId", GameManager::RoomId()},
                      {"Name", GameManager::PlayerName()},
                      {"SocialId", GameManager::UserSocialId()},
                      {"ProfileImageFrame", GameManager::profileFrameId()},
                      {"ProfileImage", GameManager::profileImageId()},
                      {"IsBot", false},
                      {"EnemyKill", 0},
                      {"Creatures", 0},
                      {"DeathCount", 0},
                      {"Minerals", 0},
                      {"TeamId", 0},
                      {"PlayerIndex", 0},
                      {"PlayerData", GameData::intance().GetMyPlayerData()}};
    ExtentionMethods::AddEnum(record, "ProfileImageType", GameManager::profileImageType());
    // Stored as an array of one record, because the lookups and merges expect a list.
    currentPlayerData = base::Json::array({record});
    const auto level = GameData::intance().currentStoryLevel();
    // A negative build index means the story scene is not part of the installed content. In that
    // case, or without a room client, the offline room is not created.
    if (MyRealtimeManager::instance && Room() != nullptr && level && engine::Scenes::BuildIndexOf(level->levelScene) >= 0) {
        MyRealtimeManager::instance->CreateGameRoom(true);
    } else if (session) {
        // Without the room layer or a story level in this content, the tutorial scene is
        // loaded directly, as its own master.
        session->LoadSceneByName("TutorialLevel", 0);
    }
}

}  // namespace game
