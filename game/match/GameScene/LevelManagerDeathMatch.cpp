/*
 * Runs a two-team match from the spawn of the local player to the scene that shows the result.
 * SetupingLevel spawns the player, waits for the others and, on the master client, raises one room
 * event carrying the start moment and the match length. Its handler launches StartGameAndShowIntro
 * on each receiver, which starts the clock. Deaths and clock expiry lead to CheckGameOver, then
 * GameOver, where only the master client reports; ShowingGameOver takes the result data and leaves
 * the room. The two team lists repeat the base registry split by team, so the three must change
 * together.
 */
#include <game/match/GameScene/LevelManagerDeathMatch.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/hud/LevelUI.h>
#include <game/hud/TeamLevelUI.h>
#include <game/match/GameScene/MapSceneDetails.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/GameRequestPopup.h>

#include <base/Log.h>
#include <character/ShooterMeleeInput.h>
#include <character/ShooterWeapon.h>
#include <engine/core/Random.h>
#include <engine/core/Clock.h>
#include <netplay/Network.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace game {

namespace {

constexpr std::string_view kLog = "deathmatch";
/// A match longer than a day is not a match: the start payload is refused.
constexpr double kLongestMatch = 24 * 3600.0;

// False when any link of the chain is absent, so a missing server object counts the same as a
// dropped connection.
bool SocketConnected() {
    return GeneralFunction::intance && GeneralFunction::intance->socketIo && GeneralFunction::intance->socketIo->IsConnected();
}

std::string ModeName() { return std::string(EnumName(GameManager::currentGameMode())); }

}  // namespace

// The base fields are handled first. Of this class only the two end-effect offsets are content;
// scores, lists and the effect flag are state of the running match.
void LevelManagerDeathMatch::Serialize(engine::Archive& a) {
    LevelManager::Serialize(a);
    a.Field("gameEndEffectStartOffsetTime", gameEndEffectStartOffsetTime);
    a.Field("gameEndEffectStartOffsetKillCount", gameEndEffectStartOffsetKillCount);
}

void LevelManagerDeathMatch::OnCreate() {
    if (GameManager::currentGameMode() != GameMode::DeathMatch) {
        // A team map carries the managers of both team modes; the other mode's removes itself.
        engine::Destroy(Owner());
        // Leaving before BecomeInstance matters: the first manager to claim `instance` keeps it,
        // so a manager of the wrong mode must not get that far.
        return;
    }
    BecomeInstance();
}

// Picks the list at the moment of the call and hands out the live list, not a copy. Team 0 has one
// list and any other id shares the second, the same split RegisterPlayer makes. ShowingGameOver
// changes MyTeamId for spectators, after which the two accessors may swap.
std::vector<engine::Ref<PlayerControllerParent>>& LevelManagerDeathMatch::myTeamPlayerControllers() {
    return GameManager::MyTeamId == 0 ? team0PlayerControllers : team1PlayerControllers;
}

std::vector<engine::Ref<PlayerControllerParent>>& LevelManagerDeathMatch::otherTeamPlayerControllers() {
    return GameManager::MyTeamId == 0 ? team1PlayerControllers : team0PlayerControllers;
}

// Virtual so that a derived mode can supply its own length; the same value fills the clock before
// the start and travels in the start event.
double LevelManagerDeathMatch::MatchLength() const { return static_cast<double>(GameManager::DeathMatchTimeInSeconds); }

void LevelManagerDeathMatch::SpawnLocalPlayer() {
    const base::Json* record = LocalRecord();
    if (record == nullptr || !MapSceneDetails::instance) {
        base::Log::Error(kLog, record == nullptr ? "no match record for the local player" : "the map has no scene data");
        return;
    }
    const auto& points = MapSceneDetails::instance->SpawnPointsOf(base::json::GetInt64(*record, "TeamId"));
    if (points.empty()) {
        base::Log::Error(kLog, "the map has no spawn point for the local player's team");
        return;
    }
    // The record's index is forced into the list, which is known to be non-empty here. With 4
    // points, index 6 becomes 3 and -1 becomes 0, so surplus players share the last point instead
    // of failing to spawn.
    const std::int64_t index = std::clamp<std::int64_t>(base::json::GetInt64(*record, "PlayerIndex"), 0,
                                                        static_cast<std::int64_t>(points.size()) - 1);
    const engine::Ref<engine::SceneObject>& point = points[static_cast<std::size_t>(index)];
    if (!point) return;
    SpawnAt(*record, point->GetTransform().Position(), point->GetTransform().Rotation());
}

// References that have gone empty are dropped from all three lists at once, so sizes and emptiness
// tests count only players that still exist.
void LevelManagerDeathMatch::PurgeLists() {
    for (auto* list : {&playerControllers, &team0PlayerControllers, &team1PlayerControllers}) {
        std::erase_if(*list, [](const engine::Ref<PlayerControllerParent>& p) { return !p; });
    }
}

void LevelManagerDeathMatch::ReleaseLists() {
    team0PlayerControllers.clear();
    team1PlayerControllers.clear();
}

// The player's team must be set before this call, because it chooses the list and DeregisterPlayer
// uses it again to find the entry. There is no test for duplicates: a player registered twice
// would be listed and counted twice.
void LevelManagerDeathMatch::RegisterPlayer(engine::Ref<PlayerControllerParent> player) {
    if (!player) return;
    ++totalAlivePlayer;
    playerControllers.push_back(player);
    (player->playerTeamId != 0 ? team1PlayerControllers : team0PlayerControllers).push_back(player);
    // Empty references go before the sort, so that only existing players are compared.
    PurgeLists();
    for (auto* list : {&playerControllers, &team0PlayerControllers, &team1PlayerControllers}) SortPlayers(*list);
    BindLocalPlayer(player);
}

void LevelManagerDeathMatch::DeregisterPlayer(engine::Ref<PlayerControllerParent> player) {
    std::erase(player->playerTeamId != 0 ? team1PlayerControllers : team0PlayerControllers, player);
    LevelManager::DeregisterPlayer(player);
    PurgeLists();
    // CheckGameOver looks at time and scores, not at the lists, so a team becoming empty does not
    // end the match by itself.
    CheckGameOver();
    if (player->playerTeamId != GameManager::MyTeamId && otherTeamPlayerControllers().empty()) {
        // Stores the time remaining, not the time elapsed: if the last opponent leaves with 120
        // seconds to play, this holds 120. IsTechnicalGameOver compares it with its offset later.
        otherTeamAFKAt = currentGameTime->Value();
        base::Log::Info(kLog, "Other Team all player AFK set OtherTeamAFKAt : " + base::json::NumberText(otherTeamAFKAt));
    }
}

engine::Routine LevelManagerDeathMatch::SetupingLevel() {
    // These are static and outlive a match. A leftover isGameOver would make GameOver return at
    // once. The clock is filled with the match length here because it starts at 0, which
    // CheckGameOver would take for time running out once the start event has arrived.
    GameManager::isGameOver = false;
    GameManager::isLevelCompleted = false;
    GameManager::winType = WinType::HighestKillWin;
    *currentGameTime = MatchLength();
    co_await engine::Seconds(0.2);
    while (!InRoom()) co_await engine::Seconds(0.2);
    // A spectator spawns no player of its own, so the expected count is lowered by one; otherwise
    // the wait below would look for a player who never registers.
    if (GameManager::useSpectatorMode) {
        --GameManager::TotalActualPlayerCount;
    } else {
        SpawnLocalPlayer();
    }
    if (MapSceneDetails::instance) MapSceneDetails::instance->setupSceneDetails();
    if (GeneralFunction::intance) {
        GeneralFunction::intance->SetLoadingView(false, "", "");
        GeneralFunction::intance->SetSmallLoadingView(false, "");
    }
    const double waitStart = engine::Clock::Current().RealTime();
    base::Log::Info(kLog, "PlayerWait Start " + std::to_string(playerControllers.size()) + "/" +
                              std::to_string(GameManager::TotalActualPlayerCount));
    // Polls four times a second until one of three things happens: the start event has come in,
    // the expected number of players is registered, or 30 seconds of real time have passed. One
    // absent player thus delays the match but cannot hold it up for good.
    while (!isGameStarted && static_cast<int>(playerControllers.size()) < GameManager::TotalActualPlayerCount &&
           engine::Clock::Current().RealTime() - waitStart < 30.0) {
        co_await engine::Seconds(0.25);
    }
    base::Log::Info(kLog, "PlayerWait End " + std::to_string(playerControllers.size()) + "/" +
                              std::to_string(GameManager::TotalActualPlayerCount));
    // Only the master client goes on to create bots and raise the start event. If a start has
    // already been received, even the master stops here, so that neither happens a second time.
    if (!IsMasterClient() || isGameStarted) {
        isGameLevelSetupCompleted = true;
        co_return;
    }
    if (GameManager::currentGameHasBotPlayer) {
        SpawnBotPlayer();
        co_await engine::Seconds(0.25);
        GameManager::ReportEvent(ModeName() + "_Started_AI", "");
    } else {
        GameManager::ReportEvent(ModeName() + "_Started_RealPlayers", "");
    }
    UpdateMineralObjects();
    EmitStartGameRoomEvent();
    // Set last on the master client, after the bots exist and the event is out.
    // StartGameAndShowIntro polls this flag, so an event that comes back early still waits for the
    // setup.
    isGameLevelSetupCompleted = true;
}

void LevelManagerDeathMatch::EmitStartGameRoomEvent() {
    net::room::RoomClient* room = netplay::Network::Room();
    if (room == nullptr) return;
    // The start is an absolute moment on the room's shared clock, five seconds ahead: raised at
    // 1000, it says 1005. Clients that receive it at different times can therefore still begin
    // together.
    net::room::ObjectArray payload{net::room::Value(ServerTime() + 5.0), net::room::Value(MatchLength())};
    (void)room->RaiseEvent(static_cast<std::uint8_t>(LevelManagerEventCode::GameStart), net::room::Value(std::move(payload)),
                           net::room::Receivers::All, net::room::EventCache::Global);
}

// The payload is the start moment followed by the length, both in seconds. A start that already
// lies in the past is accepted, since StartGameAndShowIntro has a branch for it.
void LevelManagerDeathMatch::OnStartGameRoomEvent(const net::room::ObjectArray& payload) {
    const std::optional<double> start = payload.size() >= 2 ? NumberOf(payload[0]) : std::nullopt;
    const std::optional<double> length = payload.size() >= 2 ? NumberOf(payload[1]) : std::nullopt;
    if (!start || !length || !std::isfinite(*start) || !std::isfinite(*length) || *length <= 0 || *length > kLongestMatch) {
        base::Log::Error(kLog, "a start event without a finite start moment and match length is ignored");
        return;
    }
    // The live event and its cached copy never both arrive, but a second start would run the
    // intro and the clock twice.
    if (isGameStarted) return;
    // Set before the routine is launched, so a repeated event is dropped and the player wait in
    // SetupingLevel ends at its next poll.
    isGameStarted = true;
    StartRoutine(StartGameAndShowIntro(*start, *length));
}

void LevelManagerDeathMatch::OnSoundSettingChange() {
    LevelManager::OnSoundSettingChange();
    const engine::Ref<MapSceneDetails> map = MapSceneDetails::instance;
    if (map && map->gameEndEffectAudioSource) map->gameEndEffectAudioSource->SetMuted(!GameManager::isBGMusic());
}

engine::Routine LevelManagerDeathMatch::StartGameAndShowIntro(double startTime, double totalTime) {
    while (!isGameLevelSetupCompleted) {
        base::Log::Info(kLog, "Waiting for isGameLevelSetupCompleted");
        co_await engine::Seconds(0.1);
    }
    co_await engine::RealSeconds(0.1);
    StartGameBgMusic();
    // The callback is kept by the timer and the scheduler, so it tests a reference rather than
    // holding a bare pointer, and does nothing when that reference is empty.
    const engine::Ref<LevelManagerDeathMatch> self(this);
    auto checkGameOver = [self] {
        if (self) self->CheckGameOver();
    };
    // Chooses between the full intro and joining directly. With a start at 1005, a client arriving
    // here at 1001 has 4 seconds left and sees the count-down; one arriving at 1003 has 2 and
    // takes the other branch, as does anyone who enters in mid-match.
    if (startTime - ServerTime() > 3.0) {
        // The start popup with both teams covers the count-down; the controls wait for it.
        const engine::Ref<LevelUI> hud = LevelUI::instance;
        const engine::Ref<GameStartPopup> intro = hud ? hud->gameStartPopup : engine::Ref<GameStartPopup>();
        if (GameRequestPopup::instance) GameRequestPopup::instance->SetRequestGamePopup(false, "Please Wait...");
        if (hud && hud->onScreenControlManager) hud->onScreenControlManager->disableAllControll(true);
        if (intro && intro->popup) intro->popup->Open();
        if (intro && intro->GameStartAnimator) intro->GameStartAnimator->SetBool("TimerRunning", true);
        auto started = engine::Until([startTime] { return ServerTime() >= startTime; });
        co_await std::move(started);
        if (intro && intro->GameStartAnimator) intro->GameStartAnimator->SetBool("TimerRunning", false);
        OnGameStartEvent.Raise();
        StartGameTimer(startTime, totalTime, checkGameOver);
        // The popup stays for half a second of play, and the controls come back only after it
        // closes. The clock is already running by then.
        co_await engine::RealSeconds(0.5);
        if (intro && intro->popup) intro->popup->Close();
        if (hud && hud->onScreenControlManager) hud->onScreenControlManager->disableAllControll(false);
    } else {
        // No count-down here: the clock starts at once from the shared start moment, so a late
        // client shows the same remaining time as the others and not a full match.
        OnGameStartEvent.Raise();
        StartGameTimer(startTime, totalTime, checkGameOver);
        if (!playerControllers.empty() && playerControllers.front()) playerControllers.front()->CallForceUpdateOtherPlayerData();
        co_await engine::Seconds(3);
        if (PartyManager::instance) {
            // A late client has missed the earlier kills, so it takes over the stored scores. A
            // missing key keeps the current value: with only "0" present as 4, team 0 gets 4 and
            // team 1 is left as it was.
            const base::Json& scores = PartyManager::instance->currentTeamScoreData;
            team0Score = base::json::GetInt64(scores, "0", team0Score);
            team1Score = base::json::GetInt64(scores, "1", team1Score);
        }
        UpdateMineralObjects();
        if (GameRequestPopup::instance) GameRequestPopup::instance->SetRequestGamePopup(false, "Please Wait...");
    }
    base::Log::Info(kLog, "StartGameAndShowIntro End");
    Schedule("CheckGameOver", 10, checkGameOver);
}

// Recomputes the remaining time about ten times a second until it reaches zero or the timer is
// stopped. If the match time is already used up on entry, the loop is skipped and the time-over
// action runs immediately.
engine::Routine LevelManagerDeathMatch::UpdateGameTimer() {
    UpdateTimerValue();
    auto effectsAndReports = [this] {
        if (!isGameEndEffectStart && currentGameTime->Value() <= gameEndEffectStartOffsetTime) StartGameEndEffect();
    };
    while (currentGameTime->Value() > 0) {
        co_await engine::RealSeconds(0.1);
        effectsAndReports();
        // A timer stopped from elsewhere, for instance by GameOver, ends the routine here without
        // calling the time-over action.
        if (!isGameTimerRunning) co_return;
        UpdateTimerValue();
    }
    // The clock has reached zero at this point, and CheckGameOver, the action handed over at the
    // start, relies on that value to end the match.
    if (onTimeOverAction) onTimeOverAction();
    StopGameTimer();
    effectsAndReports();
}

// The score-based trigger of the end effect; UpdateGameTimer holds the time-based one, and
// whichever comes first sets the shared flag. With an offset of 3 and a target of 30, the effect
// starts when either team reaches 27.
void LevelManagerDeathMatch::StartEffectIfClose() {
    const std::int64_t target = GameManager::DeathMatchTargetKill;
    if (!isGameEndEffectStart && (team1Score + gameEndEffectStartOffsetKillCount >= target ||
                                  team0Score + gameEndEffectStartOffsetKillCount >= target)) {
        StartGameEndEffect();
    }
}

void LevelManagerDeathMatch::CheckGameOver() {
    base::Log::Info(kLog, "Checking Game Over");
    const std::int64_t target = GameManager::DeathMatchTargetKill;
    // Nothing ends before the start event, whatever the clock and scores hold. Afterwards any one
    // condition is enough: no time left, or either team at the target.
    if (isGameStarted && (currentGameTime->Value() <= 0 || team1Score >= target || team0Score >= target)) {
        base::Log::Info(kLog, "time " + base::json::NumberText(currentGameTime->Value()) + " scores " +
                                  std::to_string(team0Score) + ":" + std::to_string(team1Score));
        GameOver();
    }
    StartEffectIfClose();
}

// Both parts are needed: the other team is empty now, and it emptied while more than the offset
// remained. With an offset of 30, a last opponent leaving at 90 seconds gives true, at 20 seconds
// false. The emptiness is tested afresh, so an opponent who has since registered makes it false.
bool LevelManagerDeathMatch::IsTechnicalGameOver() {
    PurgeLists();
    return otherTeamPlayerControllers().empty() && otherTeamAFKAt > GameManager::TechnicalWinTimerOffset;
}

void LevelManagerDeathMatch::GameOver() {
    if (GameManager::isGameOver) {
        base::Log::Info(kLog, "Already Game Over - GameManager.isGameOver = True");
        return;
    }
    // Effect and clock stop on whichever client gets here, before the master check. Other clients
    // leave isGameOver unset and have it set in ShowingGameOver.
    StopGameEndEffect();
    StopGameTimer();
    if (!IsMasterClient()) {
        base::Log::Info(kLog, "Skip EmitReportGameOver I am not Master Client.");
        return;
    }
    // Set before the report, so that further calls from deaths or the scheduled check return at
    // the top and the report is not sent twice.
    GameManager::isGameOver = true;
    // A bot match goes on without the server connection, since its scores are counted on the
    // client; a match without bots does not.
    if (!SocketConnected() && !GameManager::currentGameHasBotPlayer) {
        base::Log::Info(kLog, "Game over pause due to WaitingForNetwork");
        return;
    }
    base::Log::Info(kLog, "Game over raised");
    const bool technical = IsTechnicalGameOver();
    // The end of the match as the operator reads it in the log: the scores and every player's tally.
    base::Log::Info(kLog, "ScoreBoard scores " + std::to_string(team0Score) + ":" + std::to_string(team1Score));
    for (const engine::Ref<PlayerControllerParent>& p : playerControllers) {
        if (!p) continue;
        base::Log::Info(kLog, "ScoreBoard team " + std::to_string(p->playerTeamId) + " " + p->playerName + (p->isBot ? " (bot)" : "") +
                                  " kills " + std::to_string(p->enemyKill) + " deaths " + std::to_string(p->deathCount) +
                                  " minerals " + std::to_string(p->mineralPointCount()));
    }
    if (PartyManager::instance) PartyManager::instance->EmitReportGameOver(technical);
}

// Applies the result in `data` on this client, whatever its own scores say, then shows it and
// leaves. The order counts: result fields are filled before the popup opens, and the room is left
// before the next scene loads.
engine::Routine LevelManagerDeathMatch::ShowingGameOver(base::Json data) {
    base::Log::Info(kLog, "Game Over Showing");
    GameManager::isGameOver = true;
    const std::int32_t win = base::json::GetInt(data, "WinType", 0);
    // Only 0 to 2 are converted to the enum; a value such as 3 or -1 falls back to HighestKillWin.
    GameManager::winType = win >= 0 && win <= 2 ? static_cast<WinType>(win) : WinType::HighestKillWin;
    GameManager::winTeam = base::json::GetInt64(data, "WinTeam");
    GameManager::DeathMatchLobbyData = base::json::GetObject(data, "Lobby");
    // A spectator has no side, so the winning team is made its own and the result is presented
    // from the winners' view.
    if (GameManager::useSpectatorMode) GameManager::MyTeamId = GameManager::winTeam;
    StopGameTimer();
    if (const engine::Ref<LevelUI> hud = LevelUI::instance) {
        if (hud->onScreenControlManager) hud->onScreenControlManager->disableAllControll(true);
        if (const auto teamHud = engine::RefCast<TeamLevelUI>(hud)) {
            // The popup routine runs on the HUD and is awaited until it ends. Without a team HUD
            // this is skipped, leaving just the two-second pause.
            const engine::RoutineHandle popup = teamHud->StartRoutine(teamHud->ShowCompletePopup());
            auto shown = engine::While([popup] { return popup.IsRunning(); });
            co_await std::move(shown);
        }
    }
    co_await engine::Seconds(2);
    MyRealtimeManager::DisconnectFromRoomService("ShowingGameOver");
    if (GeneralFunction::intance) {
        GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
        GeneralFunction::intance->LoadSceneByName("GameOverDeathMatch", 0);
    }
}

bool LevelManagerDeathMatch::SkipDeath(const PlayerControllerParent& deathPlayer) const {
    const std::int64_t target = GameManager::DeathMatchTargetKill;
    if ((deathPlayer.playerTeamId == 0 && team0Score >= target) || (deathPlayer.playerTeamId != 0 && team1Score >= target) ||
        GameManager::isGameOver) {
        base::Log::Info(kLog, "Death after Target Kill Count Reach or GameOver skip FindKillerAndEmitReportDeath");
        return true;
    }
    return false;
}

void LevelManagerDeathMatch::ScoreBotMatchDeath(PlayerControllerParent& deathPlayer) {
    // The other team scores, also when nobody is credited with the kill.
    (deathPlayer.playerTeamId == 1 ? team0Score : team1Score) += 1;
}

// Handles one death. Each client that runs this lowers its alive count and works out the killer,
// but only the one answering for the dead player goes on. Without bots that client reports and
// changes no tallies; with bots it counts the death, scores it and checks for the end itself.
engine::Routine LevelManagerDeathMatch::FindKillerAndEmitReportDeath(engine::Ref<PlayerControllerParent> deathPlayer,
                                                                     float delay) {
    if (!deathPlayer || SkipDeath(*deathPlayer)) co_return;
    const bool isLocal = deathPlayer == localPlayerController;
    // Marked before the delay, so the state is already right while the routine waits.
    if (isLocal && !GameManager::currentGameHasBotPlayer) deathPlayer->isAliveOnServer = false;
    co_await engine::Seconds(delay);
    // Tested again because the player may have left during the delay.
    if (!deathPlayer) co_return;
    --totalAlivePlayer;
    std::string weaponId;
    // Done before the ownership test on purpose: it also records the last killer on the dead
    // player, which clients that do not report need set as well.
    const engine::Ref<PlayerControllerParent> killer = CreditedKiller(*deathPlayer, weaponId);
    if (!AnswersFor(*deathPlayer)) co_return;
    if (!GameManager::currentGameHasBotPlayer) {
        // Kills, deaths and scores come back with the server's next push.
        if (PartyManager::instance) PartyManager::instance->EmitReportPlayerDeath(deathPlayer, killer, weaponId);
        co_return;
    }
    ++deathPlayer->deathCount;
    if (killer) ++killer->enemyKill;
    if (PartyManager::instance) PartyManager::instance->ShowDeathPlayerMessages(deathPlayer, killer, weaponId);
    ScoreBotMatchDeath(*deathPlayer);
    // The stored scores are kept in step with the counters, under the same keys "0" and "1" that
    // the late-join branch of StartGameAndShowIntro reads.
    if (PartyManager::instance) {
        PartyManager::instance->currentTeamScoreData = base::Json{{"0", team0Score}, {"1", team1Score}};
    }
    AfterBotMatchDeath(*deathPlayer);
    if (LevelUI::instance) LevelUI::instance->UpdateUI();
    // Comes after the score has changed, so a death that brings a team to the target ends the
    // match right away.
    if (instance) instance->CheckGameOver();
}

engine::Ref<PlayerControllerParent> LevelManagerDeathMatch::CreditedKiller(PlayerControllerParent& dead, std::string& weaponId) {
    // A default that stands when KillerOf finds no weapon category to put in its place.
    weaponId = "AKM";
    engine::Ref<PlayerControllerParent> killer = KillerOf(dead, weaponId);
    // Remembered before the team test: a player killed by a team-mate keeps that team-mate as last
    // killer, although the function returns nobody and no kill is credited.
    dead.lastKillerPlayer = killer;
    if (!killer || killer->playerTeamId == dead.playerTeamId) {
        base::Log::Info(kLog, "KilledByUserId pass -1 Player : " + dead.userId + " and Killer : " + (killer ? killer->userId : std::string()));
        return {};
    }
    return killer;
}

bool LevelManagerDeathMatch::AnswersFor(const PlayerControllerParent& player) {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(player);
    return view && view->OwnedHere();
}

// Runs on the master client alone, so each bot is created once for the room. A record that lacks a
// template or spawn point is skipped, and the remaining bots are still created.
void LevelManagerDeathMatch::SpawnBotPlayer() {
    if (!IsMasterClient() || !PartyManager::instance || !MapSceneDetails::instance || !MyRealtimeManager::instance) return;
    for (const base::Json& record : PartyManager::instance->currentPlayerData) {
        if (!base::json::GetBool(record, "IsBot")) continue;
        const std::string userId = base::json::GetValueText(record, "UserId");
        const std::string agentId = base::json::GetValueText(base::json::GetObject(record, "PlayerData"), "currentPlayerId");
        const std::shared_ptr<DBPlayerInfo> agent = GameData::intance().GetPlayerInfoById(agentId);
        const auto& points = MapSceneDetails::instance->SpawnPointsOf(base::json::GetInt64(record, "TeamId"));
        if (!agent || agent->botPlayerPrefabPath.empty() || points.empty()) {
            base::Log::Error(kLog, "the bot " + userId + " has no agent template or spawn point and is left out");
            continue;
        }
        const std::int64_t index = std::clamp<std::int64_t>(base::json::GetInt64(record, "PlayerIndex"), 0,
                                                            static_cast<std::int64_t>(points.size()) - 1);
        const engine::Ref<engine::SceneObject>& point = points[static_cast<std::size_t>(index)];
        if (!point) continue;
        // The user id travels with the network object as its creation data, which links the bot to
        // its match record.
        net::room::ObjectArray data{net::room::Value(userId)};
        const engine::Ref<engine::SceneObject> bot = MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab(
            agent->botPlayerPrefabPath, point->GetTransform().Position(), glm::quat(1, 0, 0, 0), 0, netplay::Value(std::move(data)));
        if (bot) bot->GetTransform().SetRotation(point->GetTransform().Rotation());
    }
}

// Draws at random and discards occupied points from the copy. `recursionCount` is the number of
// failed draws so far: starting from 0, ten occupied draws raise it to 10 and the eleventh point
// is returned even if someone stands there. The result is empty only without scene data or usable
// points.
engine::Ref<engine::SceneObject> LevelManagerDeathMatch::GetRandomSpawnPointByTeam(std::int64_t teamId, int recursionCount) {
    if (!MapSceneDetails::instance) return {};
    // A working copy: points found occupied are skipped for this draw only, so a busy match does
    // not shrink the team's spawn set for the rest of the match.
    std::vector<engine::Ref<engine::SceneObject>> points = MapSceneDetails::instance->SpawnPointsOf(teamId);
    std::erase_if(points, [](const engine::Ref<engine::SceneObject>& p) { return !p; });
    while (!points.empty()) {
        // The last remaining point is returned without a distance test, so a crowded team still
        // gets a place. With 3 points all occupied, two are discarded and the third is used.
        if (points.size() == 1) return points.front();
        const int index = engine::Random::Shared().Range(0, static_cast<int>(points.size()));
        const engine::Ref<engine::SceneObject> point = points[static_cast<std::size_t>(index)];
        const glm::vec3 at = point->GetTransform().Position();
        const bool occupied = std::any_of(playerControllers.begin(), playerControllers.end(), [&](const auto& p) {
            return p && glm::distance(p->Owner()->GetTransform().Position(), at) < 2.0f;
        });
        if (!occupied || recursionCount > 9) return point;
        points.erase(points.begin() + index);
        ++recursionCount;
    }
    return {};
}

void LevelManagerDeathMatch::StartGameEndEffect() {
    // Set even when the map has no effect source, so the triggers fire once and do not try again
    // on each tick.
    isGameEndEffectStart = true;
    if (MapSceneDetails::instance && MapSceneDetails::instance->gameEndEffectAudioSource) {
        MapSceneDetails::instance->gameEndEffectAudioSource->Play();
    }
}

// Silences the source but leaves isGameEndEffectStart set, so the time and score triggers will not
// start the effect again after a stop.
void LevelManagerDeathMatch::StopGameEndEffect() {
    if (MapSceneDetails::instance && MapSceneDetails::instance->gameEndEffectAudioSource) {
        MapSceneDetails::instance->gameEndEffectAudioSource->Stop();
    }
}

}  // namespace game
