/*
 * Runs a match level from scene load to the game-over screen. One manager is the current instance;
 * its OnStart launches SetupingLevel, which waits for the room, spawns the local player, prepares
 * the scene and picks an opening by helicopter, by plane or without either. Room events arrive in
 * OnEvent, which raises the game start, and registered players are kept in a list sorted by user
 * id. CheckGameOver asks the story level whether it has ended and leads to GameOver, while
 * ShowingGameOver presents the result and loads the end scene.
 */
#include <game/match/GameScene/LevelManager.h>

#include <engine/render/Light.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/ExtentionMethods.h>
#include <game/home/SettingScreen.h>
#include <game/hud/LevelUI.h>
#include <game/match/PlanePath.h>
#include <game/match/Other/Helicopter/ChoperManager.h>
#include <game/match/Indicator/ReachPointManager.h>
#include <game/match/Tutorial/LevelTutorialManager.h>
#include <game/social/GameRequestPopup.h>
#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/match/GameScene/LevelSceneDetails.h>
#include <game/match/MineralHunt/LevelManagerMineralHunt.h>
#include <game/match/LevelScript/Level.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <character/ShooterMeleeInput.h>
#include <character/ShooterWeapon.h>
#include <engine/content/AssetViews.h>
#include <engine/render/RenderComponents.h>
#include <netplay/Network.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace game {

namespace {

constexpr std::string_view kLog = "level";

// Compares lower-cased bytes, and puts the shorter string first when it is a prefix of the other:
// "Ab" against "abc" gives -1. The cast to unsigned char is needed because tolower is undefined
// for negative values other than EOF.
int CompareFolded(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

}  // namespace

void LevelManager::Serialize(engine::Archive& a) {
    a.Field("OnGameStartEvent", OnGameStartEvent);
    a.Field("OnGameOverEvent", OnGameOverEvent);
}

engine::Ref<LevelManagerDeathMatch> LevelManager::instanceDeathMatch() {
    return engine::RefCast<LevelManagerDeathMatch>(instance);
}

engine::Ref<LevelManagerMineralHunt> LevelManager::instanceMineralHunt() {
    return engine::RefCast<LevelManagerMineralHunt>(instance);
}

// A tie after folding is settled by a case-sensitive comparison, so ids that differ only in case
// still have a fixed order: "Ann" comes before "ann".
bool LevelManager::UserIdBefore(const std::string& a, const std::string& b) {
    const int folded = CompareFolded(a, b);
    return folded != 0 ? folded < 0 : a < b;
}

double LevelManager::ServerTime() {
    net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr ? room->ServerTime() : 0.0;
}

bool LevelManager::InRoom() {
    net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr && room->InRoom();
}

bool LevelManager::IsMasterClient() {
    net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr && room->IsMasterClient();
}

void LevelManager::OnCreate() { BecomeInstance(); }

// The first manager to get here becomes the current one and subscribes to room callbacks. A later
// one returns early with no subscription, and OnStart then returns early for it too, so two
// managers never set up the same level.
void LevelManager::BecomeInstance() {
    if (instance) return;
    instance = engine::Ref<LevelManager>(this);
    subscribed_ = netplay::Network::AddCallbackTarget(engine::Ref<engine::Component>(this));
}

void LevelManager::OnStart() {
    if (instance.Get() != this) return;
    SettingScreen::Follow({engine::Ref<LevelManager>(this), &LevelManager::OnSoundSettingChange});
    if (net::room::RoomClient* room = netplay::Network::Room()) room->SetAutoSceneSync(false);
    StartRoutine(SetupingLevel());
}

void LevelManager::OnDestroyed() {
    SettingScreen::Unfollow({engine::Ref<LevelManager>(this), &LevelManager::OnSoundSettingChange});
    StopGameTimer();
    // The time-over action and the registry hold this manager's players (and itself).
    onTimeOverAction = nullptr;
    // SetupMissionData stored each listener's id next to its mission for this loop; a mission that
    // is already gone is skipped.
    for (auto& [mission, id] : missionListeners_) {
        if (mission) {
            (void)mission->OnMissionCompleted.RemoveListener(id);
            (void)mission->OnMissionFailed.RemoveListener(id);
        }
    }
    missionListeners_.clear();
    playerControllers.clear();
    localPlayerController = {};
    ReleaseLists();
    // A manager that never became the instance is destroyed through here as well, so the callback
    // target is removed only if it was added, and `instance` is cleared only if it points to this
    // object.
    if (subscribed_) netplay::Network::RemoveCallbackTarget(engine::Ref<engine::Component>(this));
    subscribed_ = false;
    if (instance.Get() == this) instance = {};
}

void LevelManager::UpdateShadowsSetting() {
    const engine::LightShadows mode = GameManager::isShadows() ? engine::LightShadows::Soft : engine::LightShadows::None;
    for (const engine::Ref<engine::Light>& light : engine::FindObjectsOfType<engine::Light>(true)) light->SetShadows(mode);
}

// Reuses the sound source on the main camera's object and adds one if there is none. Without a
// main camera the result is empty, which callers must test.
engine::Ref<engine::SoundSource> LevelManager::MainCameraSource() {
    const engine::Ref<engine::Camera> camera = engine::Camera::Main();
    if (!camera) return {};
    const engine::Ref<engine::SoundSource> source = camera->Owner()->Get<engine::SoundSource>();
    return source ? source : camera->Owner()->AddComponent<engine::SoundSource>();
}

void LevelManager::StartGameBgMusic() {
    BGMusicSource = MainCameraSource();
    // A source that is already playing is left alone, so a second call neither restarts the track
    // nor changes its clip.
    if (!BGMusicSource || BGMusicSource->IsPlaying()) return;
    BGMusicSource->SetLoop(true);
    const GameData& data = GameData::intance();
    // Story mode has no map record, so the pointer is null there and the clip comes from the story
    // level below; survival and the remaining modes read the path from their map.
    const DeathMatchMap* map = GameManager::currentGameMode() == GameMode::SurvivalMode ? data.currentSurvivalModeMap()
                               : GameManager::currentGameMode() == GameMode::StoryMode ? nullptr
                                                                                         : data.currentDeathMatchMap();
    if (map && !map->backgroundMusicPath.empty()) {
        BGMusicSource->SetClip(engine::ClipOf(ABResources::Load<engine::AudioClipAsset>(map->backgroundMusicPath)));
    } else if (GameManager::currentGameMode() == GameMode::StoryMode) {
        if (const engine::Ref<Level> level = data.currentStoryLevel()) BGMusicSource->SetClip(engine::ClipOf(level->backgroundMusic));
    }
    BGMusicSource->SetVolume(0.15f);
    BGMusicSource->Play();
}

// Mutes instead of stopping, so turning the music back on needs no new Play call.
void LevelManager::OnSoundSettingChange() {
    if (BGMusicSource) BGMusicSource->SetMuted(!GameManager::isBGMusic());
}

// The pointer refers into the party manager's own list, so it must not be kept across a change to
// that list. It is null when there is no party manager or no record carries the local user id.
const base::Json* LevelManager::LocalRecord() {
    if (!PartyManager::instance) return nullptr;
    const std::string me = GameManager::UserId();
    for (const base::Json& record : PartyManager::instance->currentPlayerData) {
        if (base::json::GetValueText(record, "UserId") == me) return &record;
    }
    return nullptr;
}

void LevelManager::SpawnAt(const base::Json& record, glm::vec3 position, glm::quat rotation) {
    const auto agent = GameData::intance().GetPlayerInfoById(
        base::json::GetValueText(base::json::GetObject(record, "PlayerData"), "currentPlayerId"));
    if (!agent || !MyRealtimeManager::instance) {
        base::Log::Error(kLog, "the local player cannot be spawned: no agent or no room layer");
        return;
    }
    // The user id is the only instantiation data sent along with the agent's prefab.
    net::room::ObjectArray data{net::room::Value(base::json::GetValueText(record, "UserId"))};
    (void)MyRealtimeManager::instance->NetworkInstantiatePrefab(agent->playerPrefabPath, position, rotation, 0,
                                                                netplay::Value(std::move(data)));
}

void LevelManager::ReleaseLists() {}

// Needs the local party record, a current level entry and at least one spawn point. If one is
// missing it logs and returns without an error to the caller, and SetupingLevel carries on with
// its next step.
void LevelManager::SpawnLocalPlayer() {
    const base::Json* record = LocalRecord();
    const engine::Ref<LevelSceneDetails> details = LevelSceneDetails::instance;
    LevelSceneData* level = details ? details->currentLevel() : nullptr;
    if (record == nullptr || level == nullptr || level->spawnPoints.empty()) {
        base::Log::Error(kLog, "no spawn points for the local player in this level");
        return;
    }
    const auto index = base::json::GetInt(*record, "PlayerIndex");
    const engine::Ref<engine::SceneObject> point = ExtentionMethods::GetClamp(level->spawnPoints, index);
    if (!point) {
        base::Log::Error(kLog, "the local player's spawn point is missing");
        return;
    }
    SpawnAt(*record, point->GetTransform().Position(), point->GetTransform().Rotation());
}

void LevelManager::SortPlayers(std::vector<engine::Ref<PlayerControllerParent>>& list) const {
    // Empty references go first because the comparison below reads userId through each element
    // without a test.
    std::erase_if(list, [](const engine::Ref<PlayerControllerParent>& p) { return !p; });
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return UserIdBefore(a->userId, b->userId); });
}

// The local player is bound once: a second registration under the same user id does not replace
// the first. With a HUD present, its player list is set up again for each registration, but the
// on-screen controls are told only when the local player has just been set.
void LevelManager::BindLocalPlayer(const engine::Ref<PlayerControllerParent>& player) {
    const bool local = player->userId == GameManager::UserId() && !localPlayerController;
    if (local) localPlayerController = player;
    const engine::Ref<LevelUI> hud = LevelUI::instance;
    if (!hud) return;
    if (local && hud->onScreenControlManager) hud->onScreenControlManager->UpdateLocalPlayer();
    hud->setupPlayerList();
}

void LevelManager::RegisterPlayer(engine::Ref<PlayerControllerParent> player) {
    if (!player) return;
    playerControllers.push_back(player);
    ++totalAlivePlayer;
    // Sorted before binding, so whatever the HUD reads from the list while it is being set up is
    // already in order.
    SortPlayers(playerControllers);
    BindLocalPlayer(player);
}

void LevelManager::DeregisterPlayer(engine::Ref<PlayerControllerParent> player) {
    --totalAlivePlayer;
    std::erase(playerControllers, player);
}

engine::Routine LevelManager::SetupingLevel() {
    // These values are static and survive from one match to the next; GameOver would return at
    // once if isGameOver were still true.
    GameManager::isGameOver = false;
    GameManager::isLevelCompleted = false;
    GameManager::winType = WinType::HighestKillWin;
    // After this first pause the room is polled every half second with no upper limit, so nothing
    // below runs until the client is in a room.
    co_await engine::Seconds(0.5);
    while (!InRoom()) co_await engine::Seconds(0.5);
    SpawnLocalPlayer();
    // Awaited, so the fade, the closing of the loading views and the opening begin only after the
    // scene details have finished their own set-up.
    if (const engine::Ref<LevelSceneDetails> details = LevelSceneDetails::instance) co_await details->setupSceneDetails();
    const engine::Ref<LevelUI> hud = LevelUI::instance;
    if (hud && hud->onScreenControlManager) hud->onScreenControlManager->UpdateControlls();
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    if (session && session->FadePopup) session->FadePopup->Open();
    co_await engine::Seconds(0.5);
    if (session) {
        session->SetLoadingView(false, "Loading...", "");
        session->SetSmallLoadingView(false, "Please wait...");
    }
    co_await engine::Seconds(0.5);
    if (GameRequestPopup::instance) GameRequestPopup::instance->SetRequestGamePopup(false, "Please Wait...");
    const engine::Ref<ChoperManager> helicopter = ChoperManager::instance;
    // Story levels with a helicopter open with it, the tutorial case first; otherwise a plane path
    // is used if there is one. Only the last branch starts SetupMissionData and sends the start
    // event from here.
    const bool story = GameManager::currentGameMode() == GameMode::StoryMode;
    if (helicopter && story && GameManager::isTutorialOn) {
        // The helicopter's tutorial skip sets the missions up and raises the start.
        if (const engine::Ref<LevelTutorialManager> tutorial = LevelTutorialManager::intance) tutorial->SetupTutorial();
        helicopter->OnSkipChoperStartAnimation();
    } else if (helicopter && story) {
        // The drop (or its skip) sets the missions up and raises the start.
        if (hud) hud->StartRoutine(hud->setupMissionInfoStarting(true));
        const LevelSceneData* entry = LevelSceneDetails::instance ? LevelSceneDetails::instance->currentLevel() : nullptr;
        // Both the level's switch and an actual path are needed for the drop; with either absent
        // the skip is used, so the opening does not wait for a flight that cannot happen.
        if (entry != nullptr && entry->isHelicopterDropAvaialble && entry->helicopterDropPath) {
            helicopter->StartChoperPath(entry->helicopterDropPath, true);
            co_await engine::Seconds(0.5);
            if (session && session->FadePopup) session->FadePopup->Close();
        } else {
            helicopter->OnSkipChoperStartAnimation();
        }
    } else if (PlanePath::instance) {
        // The plane fly-in sets the missions up and raises the start once the plane has
        // arrived; doing either here too would set every mission up twice.
        if (hud) hud->StartRoutine(hud->setupMissionInfoStarting(true));
    } else {
        if (hud) {
            hud->StartRoutine(hud->setupMissionInfoStarting(false));
            hud->openMissionInfoStarting();
        }
        StartGameBgMusic();
        // Started as its own routine and not awaited, so mission set-up runs alongside the
        // master's ten-second wait below.
        StartRoutine(SetupMissionData());
        // Only the master sends the start. The game start is not raised here directly: that
        // happens in OnEvent when the room event arrives.
        if (IsMasterClient()) {
            co_await engine::Seconds(10);
            // The HUD is fetched again because the reference taken earlier dates from before the
            // ten-second wait.
            if (const engine::Ref<LevelUI> ui = LevelUI::instance) {
                ui->UpdateMissionDisplay();
                if (ui->missionInfoTextPopup) ui->missionInfoTextPopup->Open();
            }
            EmitStartGameRoomEvent();
        }
    }
    // On the master's plain start this is reached after the ten-second wait; other clients in that
    // branch get here at once.
    isGameLevelSetupCompleted = true;
    const engine::Ref<Level> level = GameData::intance().currentStoryLevel();
    GameManager::ReportEvent("Misson_Start", level ? level->levelName : std::string());
}

// Sets the missions up one at a time, background missions first, awaiting each before the next.
// Background missions get no listeners here, so only the main ones refresh the HUD or show a
// failure message through this manager.
engine::Routine LevelManager::SetupMissionData() {
    const engine::Ref<Level> level = GameData::intance().currentStoryLevel();
    if (!level) co_return;
    const engine::Ref<LevelUI> hud = LevelUI::instance;
    // The button stays locked during set-up and for three seconds after it. The return for a
    // missing level comes before the lock, so that path leaves the button as it was.
    if (hud && hud->backBtn) hud->backBtn->SetInteractable(false);
    for (const engine::Ref<Mission>& mission : level->backgroundMissions) {
        if (mission) co_await mission->SetupMissionData();
    }
    for (const engine::Ref<Mission>& mission : level->missions) {
        if (!mission) continue;
        co_await mission->SetupMissionData();
        mission->isMissionCallbackCalled = false;
        const engine::Ref<LevelManager> self(this);
        // Built now and copied into the listener, so a later change to missionName does not show
        // in the message.
        const std::string failed = mission->missionName + " Failed!";
        missionListeners_.emplace_back(mission, mission->OnMissionCompleted.AddListener([self] {
            if (self && LevelUI::instance) LevelUI::instance->UpdateUI();
        }));
        missionListeners_.emplace_back(mission, mission->OnMissionFailed.AddListener([self, failed] {
            if (self && !GameManager::isTutorialOn && LevelUI::instance) LevelUI::instance->ShowSmallMessage(failed);
        }));
    }
    // From here on CheckGameOver evaluates the level; until then it only refreshes the HUD.
    isMissionDataSetupCompleted = true;
    if (const engine::Ref<ReachPointManager> chain = ReachPointManager::instance) chain->setupReachPoint();
    co_await engine::Seconds(3);
    if (const engine::Ref<LevelUI> ui = LevelUI::instance; ui && ui->backBtn) ui->backBtn->SetInteractable(true);
}

void LevelManager::EmitStartGameRoomEvent() {
    net::room::RoomClient* room = netplay::Network::Room();
    if (room == nullptr) return;
    (void)room->RaiseEvent(static_cast<std::uint8_t>(LevelManagerEventCode::GameStart), net::room::ObjectArray{},
                           net::room::Receivers::All, net::room::EventCache::None);
}

void LevelManager::OnEvent(const net::room::EventData& event) {
    // Codes from 200 up are dropped before the payload is looked at, so they never cause the
    // warning below.
    if (event.code >= 200) return;
    // The relay lets only the master raise 101 and 102, so the sender is not tested again here:
    // a cached start replayed to a late joiner keeps the sender that was master then.
    static const net::room::ObjectArray kEmpty;
    // A null payload counts as an empty array, while any other type that is not an array is
    // rejected. The empty array is static so that the pointer to it stays valid without a copy
    // being made per event.
    const net::room::ObjectArray* payload = event.payload.IsNull() ? &kEmpty : event.payload.As<net::room::ObjectArray>();
    if (payload == nullptr) {
        base::Log::Warning(kLog, "room event " + std::to_string(event.code) + " without an array payload is ignored");
        return;
    }
    if (event.code == static_cast<std::uint8_t>(LevelManagerEventCode::GameStart)) {
        OnStartGameRoomEvent(*payload);
    } else if (event.code == static_cast<std::uint8_t>(LevelManagerEventCode::StartCircle)) {
        StartCircle(*payload);
    }
}

void LevelManager::OnStartGameRoomEvent(const net::room::ObjectArray& /*payload*/) {
    if (LevelUI::instance && LevelUI::instance->missionInfoPopup) LevelUI::instance->missionInfoPopup->Close();
    OnGameStartEvent.Raise();
    // After the plain opening the music may already be playing from SetupingLevel; the call then
    // returns early and the track runs on.
    StartGameBgMusic();
}

void LevelManager::StartCircle(const net::room::ObjectArray& /*payload*/) {}

// `startTime` is a moment on the server clock, not a local one. The fields are set before the
// routine starts because its loop tests isGameTimerRunning first and would end at once on false.
void LevelManager::StartGameTimer(double startTime, double totalTime, std::function<void()> onTimeOver) {
    timerTotalTime = totalTime;
    timerStartTime = startTime;
    isGameTimerRunning = true;
    onTimeOverAction = std::move(onTimeOver);
    timerCorotine = StartRoutine(UpdateGameTimer());
}

// Stopping does not run the time-over action. The test for an empty handle allows a call with no
// timer started, as can happen from OnDestroyed.
void LevelManager::StopGameTimer() {
    isGameTimerRunning = false;
    if (!timerCorotine.IsEmpty()) StopRoutine(timerCorotine);
    timerCorotine = {};
}

// Derived from the server clock instead of counted down, so late ticks add no drift: with a start
// of 100, a total of 60 and a server time of 130, 60 - 30 = 30 seconds remain. The value goes
// below zero once the time has passed.
void LevelManager::UpdateTimerValue() { *currentGameTime = timerTotalTime - (ServerTime() - timerStartTime); }

engine::Routine LevelManager::UpdateGameTimer() {
    while (isGameTimerRunning) {
        UpdateTimerValue();
        if (currentGameTime->Value() > 0) {
            // The clock is checked about every tenth of a second, so its end is noticed up to
            // roughly that much late.
            co_await engine::RealSeconds(0.1);
            continue;
        }
        // The clock is over before its action runs: the action may start the next clock
        // (a survival stage's end asks for the next stage), which must keep running.
        isGameTimerRunning = false;
        timerCorotine = {};
        const std::function<void()> action = std::move(onTimeOverAction);
        // A moved-from std::function is left in an unspecified state, so the member is emptied
        // explicitly, and before the call, since the action may store a new one.
        onTimeOverAction = {};
        if (action) action();
        co_return;
    }
}

void LevelManager::CheckGameOver() {
    if (LevelUI::instance) LevelUI::instance->UpdateUI();
    // A match record push can come before the missions are set up (a slow server's start
    // arrives once the scene has loaded): no hostage or creature is counted yet, which would
    // read as a failed mission.
    if (!isMissionDataSetupCompleted) return;
    const engine::Ref<Level> level = GameData::intance().currentStoryLevel();
    // Without a current story level nothing is ended from here.
    if (level && level->isGameOver()) GameOver();
}

void LevelManager::GameOver() {
    base::Log::Info(kLog, std::string("GameOver Called with IsGameOver: ") + (GameManager::isGameOver ? "True" : "False"));
    // The flag is set before anything is reported, so repeated checks after the end return here
    // and send no second report. The next SetupingLevel clears it.
    if (GameManager::isGameOver) return;
    GameManager::isGameOver = true;
    const engine::Ref<Level> level = GameData::intance().currentStoryLevel();
    GameManager::isLevelCompleted = level && level->isLevelCompleted();
    // A completed level with a pick-up is reported once the helicopter has carried the squad
    // away; only a scene that has the helicopter and its pick-up route can do that.
    const engine::Ref<LevelSceneDetails> details = LevelSceneDetails::instance;
    const LevelSceneData* entry = details ? details->currentLevel() : nullptr;
    // All five conditions must hold to leave without reporting. A failed level, or one that lacks
    // a part of the pick-up, goes on to the report below.
    if (GameManager::isLevelCompleted && entry != nullptr && entry->isHelicopterPickupPointAvaialble && ChoperManager::instance &&
        entry->helicopterPickupPath) {
        return;
    }
    if (PartyManager::instance) PartyManager::instance->EmitReportGameOver(false);
}

engine::Routine LevelManager::ShowingGameOver(base::Json data) {
    // The outcome in `data` replaces the one GameOver worked out locally, so the screen and the
    // reported event both follow the data.
    GameManager::isLevelCompleted = base::json::GetBool(data, "IsLevelCompleted");
    const engine::Ref<Level> level = GameData::intance().currentStoryLevel();
    const std::string levelName = level ? level->levelName : std::string();
    if (const engine::Ref<LevelUI> hud = LevelUI::instance) {
        if (GameManager::isLevelCompleted) {
            auto shown = hud->MissionComplete(true);
            co_await std::move(shown);
        } else {
            auto shown = hud->MissionFailed(true);
            co_await std::move(shown);
        }
    }
    GameManager::ReportEvent(GameManager::isLevelCompleted ? "Misson_Completed" : "Misson_Failed", levelName);
    co_await engine::Seconds(2);
    // Comes after the result view and the two-second pause, and before the end scene is requested,
    // so the room is no longer in use when the scene changes.
    MyRealtimeManager::DisconnectFromRoomService("ShowingGameOver");
    if (GeneralFunction::intance) {
        GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
        GeneralFunction::intance->LoadSceneByName("GameOver", 0);
    }
}

// Records one death after a delay: the alive count drops, the player's death count rises if the
// reference still holds after the wait, and the current manager checks for game over. The counts
// change before the check so that it sees the new state.
engine::Routine LevelManager::FindKillerAndEmitReportDeath(engine::Ref<PlayerControllerParent> deathPlayer, float delay) {
    co_await engine::Seconds(delay);
    --totalAlivePlayer;
    if (deathPlayer) ++deathPlayer->deathCount;
    if (instance) instance->CheckGameOver();
}

// Takes the sender of the damage entry requested for HumanPlayer and matches its id against the
// registered players. The result is empty when there is no entry, no sender or no match.
// `weaponId` is written only if the killer has a current weapon; otherwise the caller's value
// stays, so it should be initialised beforehand.
engine::Ref<PlayerControllerParent> LevelManager::KillerOf(const PlayerControllerParent& dead, std::string& weaponId) const {
    if (!dead.healthController) return {};
    const auto entry = dead.healthController->GetLastControllerDamageByPriorityControllerType(ControllerType::HumanPlayer);
    if (!entry || !entry->sender) return {};
    for (const engine::Ref<PlayerControllerParent>& p : playerControllers) {
        if (p && p->healthController && p->healthController->controllerInfo &&
            p->healthController->controllerInfo->id == entry->sender->id) {
            if (const auto input = p->Get<kit::ShooterMeleeInput>()) {
                if (const auto weapon = input->CurrentWeapon()) weaponId = weapon->categoryText;
            }
            return p;
        }
    }
    return {};
}

// Widens four number types to double; 64-bit integers beyond 2^53 can lose their low digits. Other
// types, text included, give nullopt instead of 0, so a caller can tell a missing number from a
// real zero.
std::optional<double> LevelManager::NumberOf(const net::room::Value& v) {
    if (const auto* d = v.As<double>()) return *d;
    if (const auto* f = v.As<float>()) return static_cast<double>(*f);
    if (const auto* i = v.As<std::int64_t>()) return static_cast<double>(*i);
    if (const auto* i = v.As<std::int32_t>()) return static_cast<double>(*i);
    return std::nullopt;
}

// The id must match exactly, including case, although the list's order is mainly case-insensitive.
engine::Ref<PlayerControllerParent> LevelManager::GetPlayerControllerByUserId(std::string_view userId) {
    for (const engine::Ref<PlayerControllerParent>& player : playerControllers) {
        if (player && player->userId == userId) return player;
    }
    return {};
}

std::vector<engine::Ref<PlayerControllerParent>> LevelManager::GetTotalPlayersInTeam(std::int64_t teamId) const {
    // -1 means the local player's own team and is replaced before the search: with MyTeamId 2, a
    // call with -1 returns the players of team 2.
    if (teamId == -1) teamId = GameManager::MyTeamId;
    std::vector<engine::Ref<PlayerControllerParent>> out;
    for (const engine::Ref<PlayerControllerParent>& player : playerControllers) {
        if (player && player->playerTeamId == teamId) out.push_back(player);
    }
    return out;
}

std::vector<engine::Ref<PlayerControllerParent>> LevelManager::GetAlivePlayersInTeam(std::int64_t teamId) const {
    auto out = GetTotalPlayersInTeam(teamId);
    // The predicate needs no null test because GetTotalPlayersInTeam has already left out empty
    // references; it has resolved a team id of -1 as well.
    std::erase_if(out, [](const engine::Ref<PlayerControllerParent>& p) { return p->isPlayerDeath(); });
    return out;
}

std::vector<engine::Ref<PlayerControllerParent>> LevelManager::GetAlivePlayers() const {
    std::vector<engine::Ref<PlayerControllerParent>> out;
    for (const engine::Ref<PlayerControllerParent>& player : playerControllers) {
        // The result keeps the order of playerControllers, which RegisterPlayer sorts by user id.
        if (player && !player->isPlayerDeath()) out.push_back(player);
    }
    return out;
}

}  // namespace game
