/*
 * Runs a shrinking-zone survival match as a chain of room events and timers. The setup routine
 * spawns the local player and lets the master raise the start event; its handler stores the stage
 * centres, counts down and starts the delay clock. When that clock ends, the master raises a stage
 * event, whose handler moves the zone and sets a timer that asks for the next stage, until the
 * list is used up. Deaths are reported through the party manager, and the master reports the end
 * once fewer than two teams are alive. The stage index and the stage list are the state these
 * steps share.
 */
#include <game/match/GameScene/LevelManagerSurvival.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/hud/LevelUISurvivalMode.h>
#include <game/match/GameScene/CircleObject.h>
#include <game/match/GameScene/SurvivalMapSceneDetails.h>
#include <game/match/GameScene/SurvivalPlaneController.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/GameRequestPopup.h>

#include <base/Log.h>
#include <character/ShooterMeleeInput.h>
#include <engine/anim/Tweens.h>
#include <engine/core/Random.h>
#include <netplay/Network.h>

#include <glm/geometric.hpp>

#include <cmath>

namespace game {

namespace {
constexpr std::string_view kLog = "game.match";
/// The longest stage or delay a start event may name; anything beyond is a broken event.
constexpr double kLongestWait = 24 * 3600.0;

net::room::Vector3 ToRoom(glm::vec3 v) { return {v.x, v.y, v.z}; }
glm::vec3 FromRoom(const net::room::Vector3& v) { return {v.x, v.y, v.z}; }
bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The radius is doubled because the scale spans the full width: radius 60 gives {120, 500, 120}.
// The height stays 500 at every stage.
glm::vec3 ZoneScale(float radius) { return {2.0f * radius, 500.0f, 2.0f * radius}; }
}  // namespace

void LevelManagerSurvival::Serialize(engine::Archive& a) {
    LevelManager::Serialize(a);
    a.Field("circleStartDelay", circleStartDelay);
    a.Field("updateFrequncePerSec", updateFrequncePerSec);
    a.Field("circleInfos", circleInfos);
    a.Field("circleObject", circleObject);
    a.Field("circleObjectTarget", circleObjectTarget);
}

// The index is -1 until the first stage and can end one past the last, so the lookup has to clamp.
// An empty list is caught first because it has no entry to clamp to.
std::optional<CircleInfo> LevelManagerSurvival::currentCircle() const {
    if (circleInfos.empty()) return std::nullopt;
    return ExtentionMethods::GetClamp(circleInfos, currentCircleIndex);
}

engine::Routine LevelManagerSurvival::SetupingLevel() {
    GameManager::isGameOver = false;
    GameManager::winType = WinType::HighestKillWin;
    *currentGameTime = circleStartDelay;
    co_await engine::Seconds(0.1);
    co_await engine::Seconds(0.5);
    while (!InRoom()) co_await engine::Seconds(0.5);
    // Spawning comes after the wait above, so the player is created only once this client is in
    // the room.
    SpawnLocalPlayer();
    if (SurvivalMapSceneDetails::instance) SurvivalMapSceneDetails::instance->setupSceneDetails();
    if (GeneralFunction::intance) {
        GeneralFunction::intance->SetLoadingView(false, "Loading...", "");
        GeneralFunction::intance->SetSmallLoadingView(false, "Please wait...");
    }
    if (circleObject) circleObject->Owner()->SetActive(false);
    if (circleObjectTarget) circleObjectTarget->SetActive(false);
    co_await engine::Seconds(5);
    if (GameRequestPopup::instance) GameRequestPopup::instance->SetRequestGamePopup(false, "Please Wait...");
    // BeginMatch lifts this lock when the countdown ends.
    SetShooterLock(true);
    // At least 5.6 s of waits (0.1 + 0.5 + 5) come before the master's start event, besides the
    // time spent waiting for the room.
    if (IsMasterClient()) EmitStartGameRoomEvent();
    isGameLevelSetupCompleted = true;
}

void LevelManagerSurvival::SpawnLocalPlayer() {
    const engine::Ref<SurvivalMapSceneDetails> map = SurvivalMapSceneDetails::instance;
    const base::Json* record = LocalRecord();
    if (!map || map->spawnPoints.empty() || record == nullptr || !PartyManager::instance) {
        LevelManager::SpawnLocalPlayer();
        return;
    }
    // Every player of a survival match is alone at its team's first place: the record's place
    // in the match keeps them apart until they board.
    std::size_t place = 0;
    // Records are matched by address, not by content, so the loop stops at the very entry
    // LocalRecord returned. The third record gets place 2.
    for (const base::Json& other : PartyManager::instance->currentPlayerData) {
        if (&other == record) break;
        ++place;
    }
    // With more players than points the places wrap round: place 5 on a map with 4 points uses
    // point 1. The empty list was turned away above, so the modulo has no zero divisor.
    const engine::Ref<engine::SceneObject> point = map->spawnPoints[place % map->spawnPoints.size()];
    // A null entry ends the spawn here with a log line; the base class's spawn is not tried as a
    // substitute.
    if (!point) {
        base::Log::Error(kLog, "the local player's spawn point is missing");
        return;
    }
    SpawnAt(*record, point->GetTransform().Position(), point->GetTransform().Rotation());
}

// Does nothing until there is a local controller carrying a ShooterMeleeInput.
void LevelManagerSurvival::SetShooterLock(bool locked) {
    if (!localPlayerController) return;
    if (const auto input = localPlayerController->Get<kit::ShooterMeleeInput>()) input->LockShooterInput(locked);
}

void LevelManagerSurvival::EmitStartGameRoomEvent() {
    net::room::RoomClient* room = netplay::Network::Room();
    if (room == nullptr) return;
    // Each stage lies inside the one before when radii shrink: its centre is drawn within the
    // difference of the radii from the previous centre, at the first stage's height.
    for (std::size_t i = 1; i < circleInfos.size(); ++i) {
        const CircleInfo& previous = circleInfos[i - 1];
        CircleInfo& stage = circleInfos[i];
        const glm::vec2 u = engine::Random::Shared().InsideUnitCircle();
        // With radii 100 and then 60 the reach is 40; a draw of (0.5, 0) shifts the centre by 20,
        // and the new edge lies at most 20 + 60 = 80 from the old centre. If a radius grows, the
        // reach turns negative, which only mirrors the draw.
        const float reach = previous.circleRadius - stage.circleRadius;
        stage.circleCenter = {previous.circleCenter.x + u.x * reach, circleInfos[0].circleCenter.y,
                              previous.circleCenter.z + u.y * reach};
    }
    // Slot order is a contract with OnStartGameRoomEvent: server time, delay, countdown, then one
    // centre per stage from slot 3 on. The delay is cut to whole seconds, so 12.7 is sent as 12.
    net::room::ObjectArray payload{net::room::Value(ServerTime()),
                                   net::room::Value(static_cast<std::int64_t>(circleStartDelay)),
                                   net::room::Value(kStartCountdown)};
    for (const CircleInfo& stage : circleInfos) payload.emplace_back(ToRoom(stage.circleCenter));
    (void)room->RaiseEvent(static_cast<std::uint8_t>(LevelManagerEventCode::GameStart), std::move(payload),
                           net::room::Receivers::All, net::room::EventCache::None);
}

void LevelManagerSurvival::OnStartGameRoomEvent(const net::room::ObjectArray& payload) {
    // A missing or non-numeric slot becomes NAN. Comparisons with NAN are false, so the negated
    // range checks below reject it along with values out of range.
    const auto number = [&payload](std::size_t i) { return i < payload.size() ? NumberOf(payload[i]).value_or(NAN) : NAN; };
    const double start = number(0), delay = number(1), countdown = number(2);
    if (!std::isfinite(start) || !(delay >= 0 && delay < kLongestWait) || !(countdown >= 0 && countdown < kLongestWait)) {
        base::Log::Error(kLog, "a survival start event without a start moment, delay and countdown is ignored");
        return;
    }
    // A repeated start event stops here, so the countdown is not started twice. The flag is set
    // only after the checks, so a broken event does not block a valid one that follows.
    if (isGameStarted) return;
    isGameStarted = true;
    // Stage i reads slot 3 + i and the loop ends with the shorter list: a payload of 6 values
    // fills stages 0 to 2, and later stages keep the centres they had.
    for (std::size_t i = 0; i < circleInfos.size() && 3 + i < payload.size(); ++i) {
        const auto* centre = payload[3 + i].As<net::room::Vector3>();
        if (centre && Finite(FromRoom(*centre))) {
            circleInfos[i].circleCenter = FromRoom(*centre);
        } else {
            base::Log::Warning(kLog, "stage " + std::to_string(i) + " of the start event has no usable centre");
        }
    }
    StartGameBgMusic();
    // The countdown runs on this client's real time from receipt, on the HUD's task bar; the
    // clock itself starts at the event's server time plus the countdown, the same moment on
    // every client.
    const engine::Ref<LevelManagerSurvival> self(this);
    // An event stamped 1000 with a countdown of 10 gives 1010; a delay of 30 is then counted from
    // 1010, not from the moment of receipt.
    const double startTime = start + countdown;
    auto begin = [self, startTime, delay] {
        if (self) self->BeginMatch(startTime, delay);
    };
    // The HUD and the fallback routine run the same callback, so the match also begins on a client
    // without a HUD.
    if (LevelUI::instance) {
        LevelUI::instance->StartTaskTimer("Match Start in ", static_cast<float>(countdown), std::move(begin), {}, nullptr);
    } else {
        StartRoutine(Countdown(countdown, std::move(begin)));
    }
}

// The callback is taken by value so that the routine's own frame keeps it alive across the wait.
engine::Routine LevelManagerSurvival::Countdown(double seconds, std::function<void()> done) {
    co_await engine::RealSeconds(seconds);
    done();
}

void LevelManagerSurvival::BeginMatch(double startTime, double delay) {
    if (SurvivalPlaneController::intance) SurvivalPlaneController::intance->StartPlane();
    SetShooterLock(false);
    const engine::Ref<LevelManagerSurvival> self(this);
    // The callback tests its reference again because the manager may be gone by the time the delay
    // runs out.
    StartGameTimer(startTime, delay, [self] {
        if (self) self->StartCircle();
    });
    if (LevelUI::instance) LevelUI::instance->ShowSmallMessage("Match Started!");
    OnGameStartEvent.Raise();
}

// Runs on each client whose delay clock ends; NextCircle then returns at once on those that are
// not the master.
void LevelManagerSurvival::StartCircle() {
    if (circleObject) circleObject->StartCircle(engine::Ref<LevelManagerSurvival>(this));
    NextCircle();
}

// The master steps the index first and then announces it. With 4 stages it goes from -1 to 0, 1, 2
// and 3; the next call reaches 4 and raises nothing, so the last zone stays.
void LevelManagerSurvival::NextCircle() {
    if (!IsMasterClient()) return;
    ++currentCircleIndex;
    if (currentCircleIndex >= static_cast<int>(circleInfos.size())) return;
    net::room::RoomClient* room = netplay::Network::Room();
    if (room == nullptr) return;
    (void)room->RaiseEvent(static_cast<std::uint8_t>(LevelManagerEventCode::StartCircle),
                           net::room::ObjectArray{net::room::Value(ServerTime()), net::room::Value(currentCircleIndex),
                                                  net::room::Value()},
                           net::room::Receivers::All, net::room::EventCache::None);
}

void LevelManagerSurvival::StartCircle(const net::room::ObjectArray& payload) {
    const double start = payload.size() >= 2 ? NumberOf(payload[0]).value_or(NAN) : NAN;
    const double index = payload.size() >= 2 ? NumberOf(payload[1]).value_or(NAN) : NAN;
    // The range check comes before the cast, so the index is known to fit the list when it is used
    // below.
    if (!std::isfinite(start) || !(index >= 0 && index < static_cast<double>(circleInfos.size()))) {
        base::Log::Error(kLog, "a stage event without a start moment and a known stage is ignored");
        return;
    }
    // Taking the index from the event keeps the clients in step, so one that becomes master later
    // counts on from the stage in force.
    currentCircleIndex = static_cast<int>(index);
    const CircleInfo stage = circleInfos[static_cast<std::size_t>(currentCircleIndex)];
    const engine::Ref<LevelManagerSurvival> self(this);
    // The master's first stage can reach this client before its own delay clock runs out; the
    // stage's clock replaces that one, so the zone checks the delay would have begun begin here.
    if (circleObject && !circleObject->levelManager) circleObject->StartCircle(self);
    StopGameTimer();
    // The stage's life is counted from the event's server time. On expiry each client asks for the
    // next stage, and the master's call is the one that raises it.
    StartGameTimer(start, stage.circleLifeTime, [self] {
        if (self) self->NextCircle();
    });
    // The target marker jumps to this stage's final circle at once, while the zone itself glides
    // there over the shrink time.
    if (circleObjectTarget) {
        circleObjectTarget->SetActive(true);
        circleObjectTarget->GetTransform().SetLocalPosition(stage.circleCenter);
        circleObjectTarget->GetTransform().SetLocalScale(ZoneScale(stage.circleRadius));
    }
    if (!circleObject) return;
    const engine::Ref<engine::SceneObject> zone = circleObject->Owner();
    // The zone has been inactive since the level setup. Tweens left from the previous stage are
    // cancelled before the new ones start, as both would otherwise drive the same transform.
    zone->SetActive(true);
    (void)engine::Tweens::Cancel(zone);
    (void)engine::Tweens::Start(engine::Tweens::Move(zone, stage.circleCenter, stage.circleShrinkTime).Unscaled());
    // Worked out now and captured by value, so the completion callback refers to the stage after
    // this one even if the current index has moved on.
    const std::size_t next = static_cast<std::size_t>(currentCircleIndex) + 1;
    (void)engine::Tweens::Start(engine::Tweens::Scale(zone, ZoneScale(stage.circleRadius), stage.circleShrinkTime)
                                    .Unscaled()
                                    .OnComplete([self, next] {
                                        if (!self || !self->circleObjectTarget) return;
                                        // Once the zone has settled, the marker previews the next
                                        // circle; after the last stage there is none, so it is
                                        // hidden.
                                        if (next < self->circleInfos.size()) {
                                            const CircleInfo& upcoming = self->circleInfos[next];
                                            self->circleObjectTarget->GetTransform().SetLocalPosition(upcoming.circleCenter);
                                            self->circleObjectTarget->GetTransform().SetLocalScale(ZoneScale(upcoming.circleRadius));
                                        } else {
                                            self->circleObjectTarget->SetActive(false);
                                        }
                                    }));
}

// Counts team ids from 0 up to the configured number of teams; a team with several living players
// counts once.
int LevelManagerSurvival::TotalAliveTeam() const {
    int alive = 0;
    for (std::int64_t team = 0; team < GameManager::SurvivalModeNumberOfTeamInMatch; ++team) {
        if (!GetAlivePlayersInTeam(team).empty()) ++alive;
    }
    base::Log::Info(kLog, "Total Alive Team --------- " + std::to_string(alive));
    return alive;
}

void LevelManagerSurvival::CheckGameOver() {
    if (LevelUI::instance) LevelUI::instance->UpdateUI();
    base::Log::Info(kLog, "Checking Game Over");
    // Before the start the players are still coming in: the first server push finds the
    // master alone and would end the match for good before anybody played.
    if (!isGameStarted) return;
    // Zero living teams end the match as well as one, which covers the last teams dying together.
    if (TotalAliveTeam() < 2) GameOver();
}

// The clock stops on whichever client gets here, but only the master goes on to report.
void LevelManagerSurvival::GameOver() {
    if (GameManager::isGameOver) {
        base::Log::Info(kLog, "Alredy Game Over");
        return;
    }
    StopGameTimer();
    if (!IsMasterClient()) return;
    // Set before the report, so a further call returns at the top and the end is not reported
    // twice. Other clients set their flag in ShowingGameOver.
    GameManager::isGameOver = true;
    base::Log::Info(kLog, "Game over raised");
    if (PartyManager::instance) PartyManager::instance->EmitReportGameOver(false);
}

engine::Routine LevelManagerSurvival::ShowingGameOver(base::Json /*data*/) {
    base::Log::Info(kLog, "Game Over Showing");
    GameManager::isGameOver = true;
    StopGameTimer();
    co_await engine::Seconds(3);
    // A local player still alive at the end is treated as the winner. The rank display is awaited,
    // so the 5 s below start after it has finished.
    if (localPlayerController && !localPlayerController->isPlayerDeath()) co_await ShowWinnerRank();
    co_await engine::Seconds(5);
    // The room is left before the result scene is loaded.
    MyRealtimeManager::DisconnectFromRoomService("ShowingGameOver");
    if (GeneralFunction::intance) {
        GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
        GeneralFunction::intance->LoadSceneByName("GameOverSurvival", 0);
    }
}

engine::Routine LevelManagerSurvival::ShowWinnerRank() {
    const engine::Ref<LevelUISurvivalMode> hud = CircleObject::SurvivalHud();
    if (!hud) co_return;
    if (hud->gameoverRankLbl) {
        // The rank is fixed at 1 because this routine is run only for a surviving local player.
        hud->gameoverRankLbl->SetText("# 1<size=70%>/ " + std::to_string(GameManager::TotalActualPlayerCount) + "</size>");
    }
    auto complete = hud->MissionComplete(true);
    co_await std::move(complete);
}

engine::Routine LevelManagerSurvival::FindKillerAndEmitReportDeath(engine::Ref<PlayerControllerParent> deathPlayer, float delay) {
    // Each client reports only its own user's death; other players' deaths and those after the end
    // are skipped.
    if (GameManager::isGameOver || !deathPlayer || deathPlayer->userId != GameManager::UserId()) {
        base::Log::Info(kLog, "GameOver skip FindKillerAndEmitReportDeath");
        co_return;
    }
    // Marked before the wait, while the alive count drops only after the delay.
    deathPlayer->isAliveOnServer = false;
    co_await engine::Seconds(delay);
    --totalAlivePlayer;
    // The weapon reported unless KillerOf puts another in its place.
    std::string weaponId = "AKM";
    engine::Ref<PlayerControllerParent> killer = KillerOf(*deathPlayer, weaponId);
    // A killer from the same team, including the player themselves, is dropped, so the death is
    // reported with an empty killer reference.
    if (!killer || killer->playerTeamId == deathPlayer->playerTeamId) {
        base::Log::Info(kLog, "KilledByUserId pass -1 Player : " + deathPlayer->userId + " and Killer : " +
                                  (killer ? killer->userId : std::string()));
        killer = {};
    }
    if (PartyManager::instance) PartyManager::instance->EmitReportPlayerDeath(deathPlayer, killer, weaponId);
}

}  // namespace game
