/*
 * Keeps the link to the room service: it finds and stores the best region, connects and
 * disconnects, and creates or joins the match room. Requests run as routines that wait for the
 * room client, and the client's callbacks complete them, with results going out through
 * `matchHooks`. Two flags tie both sides together: `isConnectedtoMaster` releases waiting
 * routines, and `isJoiningGame_` tells callbacks that a match request is under way. OnCreate has
 * to run first, as it sets `instance`, installs the room service and registers for the callbacks.
 */
#include <game/multiplayer/Network/MyRealtimeManager.h>

#include <game/core/GameManager.h>
#include <game/multiplayer/Core/NetworkManager.h>
#include <game/server/ServerManager/NetworkServices.h>
#include <game/home/HomeScene/HomeScene.h>

#include <base/Json.h>
#include <base/Log.h>
#include <engine/core/Clock.h>
#include <engine/platform/Preferences.h>
#include <netplay/Network.h>

#include <cmath>
#include <exception>

namespace game {

namespace {

constexpr std::string_view kContext = "game.multiplayer";
constexpr std::string_view kBestRegionKey = "currentBestRegion";
constexpr std::string_view kBestRegionAtKey = "lastBestReginFindAt";
constexpr double kRegionDueDays = 3.0;
// 100-ns ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000LL;
constexpr const char* kJoinFailed = "Failed to join Game Room...";

// Each thread has its own copy, so settings written on one thread are not seen from another; use
// it from the manager's thread.
thread_local net::room::RoomSettings settingsRecord;

// May be null, and may change while a routine is suspended, so it is looked up again after a wait
// instead of being kept in a variable.
net::room::RoomClient* Room() { return netplay::Network::Room(); }

std::string Flag(bool value) { return value ? "True" : "False"; }

double RealNow() { return engine::Clock::Current().RealTime(); }

// `wallClock`, when set, replaces the system clock for the region search's age check and its
// stored time.
MyRealtimeManager::DateTime WallNow() {
    return MyRealtimeManager::wallClock ? MyRealtimeManager::wallClock()
                                        : std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}  // namespace

net::room::RoomSettings& MyRealtimeManager::roomServiceAppSetting() { return settingsRecord; }

void MyRealtimeManager::PrintLog(std::string_view text) { base::Log::Info(kContext, "[MPM] : " + std::string(text)); }

bool MyRealtimeManager::IsConnected() {
    const auto* room = Room();
    return room != nullptr && room->IsConnected();
}

bool MyRealtimeManager::IsOfflineMode() {
    const auto* room = Room();
    return room != nullptr && room->OfflineMode();
}

bool MyRealtimeManager::IsFindingBestRegion() { return instance && instance->isFindingBestRegion_; }

double MyRealtimeManager::RoundTripTime() {
    const auto* room = Room();
    return room != nullptr ? room->RoundTripMs() : 0.0;
}

std::string MyRealtimeManager::GetCurrentConnectedRegion() {
    const auto* room = Room();
    return room != nullptr ? room->CurrentRegion() : std::string();
}

std::string MyRealtimeManager::currentBestRegion() { return engine::Preferences::GetString(kBestRegionKey, ""); }

void MyRealtimeManager::currentBestRegion(std::string_view region) { engine::Preferences::SetString(kBestRegionKey, region); }

MyRealtimeManager::DateTime MyRealtimeManager::lastBestReginFindAt() {
    const float stored = engine::Preferences::GetFloat(kBestRegionAtKey, 0.0f);
    // A damaged or foreign entry (negative, not finite, beyond the clock's range) reads as
    // "never", which only makes the search due again.
    if (!std::isfinite(stored) || stored <= 0.0f || stored > 2.5e18f) {
        // This is 1601-01-01, tick zero, or 11,644,473,600 seconds before the Unix epoch; its age
        // is centuries, far over the three-day limit.
        return DateTime(std::chrono::microseconds(-kFileTimeUnixEpoch / 10));
    }
    // The upper limit checked above keeps the value within 64 bits, so the conversion from float
    // is well defined.
    const auto ticks = static_cast<std::int64_t>(stored);
    // Ten ticks make a microsecond, so the offset is taken off in ticks first and the division
    // follows.
    return DateTime(std::chrono::microseconds((ticks - kFileTimeUnixEpoch) / 10));
}

void MyRealtimeManager::lastBestReginFindAt(DateTime when) {
    const auto micros = when.time_since_epoch().count();
    // The inverse of the reading above: one second after the Unix epoch is 1,000,000 microseconds,
    // which gives 10,000,000 ticks plus the offset.
    const std::int64_t ticks = micros * 10 + kFileTimeUnixEpoch;
    // A float keeps 24 significant bits, so a present-day count of about 1.3e17 ticks is rounded
    // to a multiple of 2^33 ticks, roughly 14 minutes. That is fine for an age in days but not for
    // finer comparisons.
    engine::Preferences::SetFloat(kBestRegionAtKey, static_cast<float>(ticks));
}

bool MyRealtimeManager::IsBestRegionSearchDue() {
    // Without a stored region the time does not matter, and a search is due at once.
    if (currentBestRegion().empty()) return true;
    const std::chrono::duration<double, std::ratio<86400>> age = WallNow() - lastBestReginFindAt();
    // Exactly three days is not yet due. A stored time ahead of the clock gives a negative age,
    // which is not due either.
    return age.count() > kRegionDueDays;
}

void MyRealtimeManager::OnCreate() {
    // A second manager disables itself before touching the settings or the callbacks, so the first
    // one stays in charge.
    if (instance && instance.Get() != this) {
        SetEnabled(false);
        return;
    }
    instance = engine::Ref<MyRealtimeManager>(this);
    // The room service is installed before the client is asked for its log level and before this
    // manager registers as a callback target, since both need a client.
    InstallRoomService();
    // Errors only: a match's traffic would bury the log file in progress lines.
    settingsRecord.networkLogging = base::LogLevel::Error;
    // The room layer's game version, the session core's default: only clients of one version meet.
    if (settingsRecord.appVersion.empty()) settingsRecord.appVersion = "1.0";
    if (net::room::RoomClient* room = Room()) room->SetLogLevel(base::LogLevel::Error);
    const base::Json settings = GameManager::settingJson();
    // An app id already in the record survives when the settings do not name one.
    if (base::json::Has(settings, "RoomServiceAppId")) {
        settingsRecord.appId = base::json::GetValueText(settings, "RoomServiceAppId");
    }
    if (!netplay::Network::AddCallbackTarget(engine::Ref<engine::Component>(this))) {
        base::Log::Error(kContext, "[MPM] : no room client is installed; room reports will not reach the manager");
    }
}

// The unforced search ends at once when the stored region is recent enough, so starting it on each
// launch costs nothing.
void MyRealtimeManager::OnStart() {
    if (instance.Get() != this) return;
    StartRoutine(FindBestRegionCo(false));
}

void MyRealtimeManager::OnDestroyed() {
    // A disabled duplicate must not clear `instance`, which belongs to the first manager.
    if (instance.Get() != this) return;
    netplay::Network::RemoveCallbackTarget(engine::Ref<engine::Component>(this));
    instance = {};
}

void MyRealtimeManager::TestFindBestRegion() { StartRoutine(FindBestRegionCo(true)); }

// Connects without naming a region, lets the client pick the best one, stores the result and
// disconnects again. `fourceFind` skips the age check only; a client that is already connected is
// left alone even then.
engine::Routine MyRealtimeManager::FindBestRegionCo(bool fourceFind) {
    isFindingBestRegion_ = true;
    if (Room() == nullptr || Room()->IsConnected() || (!IsBestRegionSearchDue() && !fourceFind)) {
        isFindingBestRegion_ = false;
        co_return;
    }
    PrintLog("Finding Best Region Started");
    // The client's remembered choice is dropped before connecting, so that the result comes from a
    // new measurement.
    Room()->ForgetBestRegion();
    ConnectToRoomService("");
    // The connect itself is bounded by the room client's operation time-out, which ends in a
    // disconnected state.
    auto connecting = engine::While([this] {
        // The wait ends on any of three outcomes: the client is gone, the master server was
        // reached, or the attempt fell back to disconnected. What was found is judged afterwards
        // from the summary.
        const auto* room = Room();
        return room != nullptr && !isConnectedtoMaster && room->State() != net::room::ClientState::Disconnected;
    });
    co_await std::move(connecting);

    const std::string summary = Room() != nullptr ? Room()->BestRegionSummary() : std::string();
    // The region is the text before the first semicolon, so "eu;rest" gives "eu". Without a
    // semicolon `find` returns npos and the whole text is taken; an empty summary stays empty and
    // counts as a failure.
    const std::string best = summary.substr(0, summary.find(';'));
    if (best.empty()) {
        PrintLog("Finding Best Region Failed");
    } else {
        currentBestRegion(best);
        lastBestReginFindAt(WallNow());
        // The time is read back from the preferences, so the log shows the rounded value that
        // later age checks will use.
        const auto at = std::chrono::duration_cast<std::chrono::seconds>(lastBestReginFindAt().time_since_epoch());
        PrintLog("Finding Best Region Successfull currentBestRegion " + best + " at " + std::to_string(at.count()) +
                 " & Summary : " + summary);
    }
    if (IsConnected()) {
        DisconnectFromRoomService("FindBestRegionCo");
        // The search counts as running until the client is really disconnected, so
        // IsFindingBestRegion stays true during the shutdown as well.
        auto disconnecting = engine::While([] {
            const auto* room = Room();
            return room != nullptr && room->State() != net::room::ClientState::Disconnected;
        });
        co_await std::move(disconnecting);
    }
    isFindingBestRegion_ = false;
}

// An empty `region` leaves the choice to the client. The call only starts the connection;
// OnConnectedToMaster reports that it is usable.
void MyRealtimeManager::ConnectToRoomService(std::string_view region) {
    auto* room = Room();
    if (room == nullptr) {
        base::Log::Error(kContext, "[MPM] : no room client to connect with");
        return;
    }
    settingsRecord.region = std::string(region);
    // The relay admits a signed-in device by the ticket of its socket session's last "LOGIN"
    // (kept in `settingsRecord.token` by the session as the reply arrives).
    if (room->OfflineMode()) room->SetOfflineMode(false);
    const bool accepted = room->Connect(settingsRecord);
    // An accepted connect makes the flag false, so routines wait for the new connection instead of
    // passing on the state of an earlier one. A refused connect leaves it as it was.
    if (accepted && instance) instance->isConnectedtoMaster = false;
    PrintLog("Connecting to the room service (Region : " + std::string(region.empty() ? "best" : region) +
             ") : " + Flag(accepted));
}

void MyRealtimeManager::DisconnectFromRoomService(std::string_view reason) {
    if (instance) {
        // Cleared before the client is told to disconnect, so an OnDisconnected that follows finds
        // no join under way and does not call OnRealtimeRoomJoinFailed.
        instance->isJoiningGame_ = false;
        instance->isConnectedtoMaster = false;
    }
    auto* room = Room();
    if (room == nullptr) return;
    // Offline there is no connection to close: a current room is left, but the client stays in
    // offline mode.
    if (room->OfflineMode()) {
        if (room->InRoom()) {
            room->LeaveRoom();
            PrintLog("OfflineMode LeaveRoom ");
        }
        PrintLog("OfflineMode: no need to disconnect from the room service. Reason : " + std::string(reason));
        return;
    }
    PrintLog("Disconnecting from the room service. Reason : " + std::string(reason));
    // The disconnect may still be in progress on return, which is why the routines wait for the
    // Disconnected state after calling this.
    room->Disconnect();
}

void MyRealtimeManager::CheckForAppIdChange(std::string_view appId) {
    // An unchanged id returns here, so repeated calls do not break a running connection.
    if (settingsRecord.appId == appId) return;
    settingsRecord.appId = std::string(appId);
    PrintLog("Room service app id changed");
    // Outside the home scene, or without a connection, the new id is just stored and goes with the
    // next connect.
    if (HomeScene::instance && IsConnected()) {
        DisconnectFromRoomService("CheckForAppIdChange");
        ConnectToRoomService("");
    }
}

const std::string& MyRealtimeManager::AppId() { return settingsRecord.appId; }

void MyRealtimeManager::SwitchRegion(std::string_view region) {
    PrintLog("Switching region to: " + std::string(region));
    DisconnectFromRoomService("SwitchRegion");
    ConnectToRoomService(region);
}

// Creating and joining share one slot, so at most one room request runs. A stopped request never
// reaches its own failure report; the routine that replaces it takes over `isJoiningGame_`.
void MyRealtimeManager::StartRoomRoutine(engine::Routine routine) {
    if (GameRoomCo.IsRunning()) {
        PrintLog("Stopping the running room request before the new one");
        StopRoutine(GameRoomCo);
    }
    GameRoomCo = {};
    GameRoomCo = StartRoutine(std::move(routine));
}

void MyRealtimeManager::CreateGameRoom(bool useOfflineMode) { StartRoomRoutine(CreateGameRoomCo(useOfflineMode)); }

void MyRealtimeManager::JoinGameRoom() { StartRoomRoutine(JoinGameRoomCo()); }

void MyRealtimeManager::ReportCreateFailed() {
    // The flag is cleared before the hook runs, so a new request started from within the hook
    // keeps the flag it sets.
    isJoiningGame_ = false;
    if (matchHooks.EmitUpdateMatchMatchingStatus) matchHooks.EmitUpdateMatchMatchingStatus(false);
}

// Brings the client into the wanted mode, online or offline, then asks for the room. Failures up
// to that request are reported here; once it is accepted, OnCreatedRoom or OnCreateRoomFailed
// gives the result.
engine::Routine MyRealtimeManager::CreateGameRoomCo(bool useOfflineMode) {
    isJoiningGame_ = true;
    if (Room() == nullptr) {
        base::Log::Error(kContext, "[MPM] : no room client to create the room with");
        ReportCreateFailed();
        co_return;
    }
    // Taken before any waiting, so earlier steps use up part of it: with a time-out of 10 seconds
    // and 4 spent disconnecting, the wait for leaving a room has 6 left.
    const double deadline = RealNow() + roomWaitTimeoutSeconds;
    if (useOfflineMode) {
        // A live online connection is closed first, and the switch to offline mode waits until the
        // client is disconnected.
        if (Room()->IsConnected() && !Room()->OfflineMode()) {
            DisconnectFromRoomService("CreateGameRoomCo");
            auto disconnecting = engine::While([] {
                const auto* room = Room();
                return room != nullptr && room->State() != net::room::ClientState::Disconnected;
            });
            co_await std::move(disconnecting);
            // The disconnect cleared the flag; this routine still runs.
            isJoiningGame_ = true;
        }
        if (Room() == nullptr || !Room()->SetOfflineMode(true)) {
            base::Log::Error(kContext, "[MPM] : could not switch to offline mode");
            ReportCreateFailed();
            co_return;
        }
        if (Room()->InRoom()) {
            // The last offline room (the tutorial's, say) must be left before another is made.
            Room()->LeaveRoom();
            auto leaving = engine::Until([deadline] {
                // Being out of the room is not enough while the client is still in its Leaving
                // state. When the deadline passes first, the wait just ends and the answer to the
                // create request decides.
                const auto* room = Room();
                return room == nullptr || (!room->InRoom() && room->State() != net::room::ClientState::Leaving) ||
                       RealNow() >= deadline;
            });
            co_await std::move(leaving);
        }
    } else {
        if (Room()->OfflineMode()) Room()->SetOfflineMode(false);
        if (!Room()->IsConnected()) {
            PrintLog("Not connected to the room service; connecting before creating the room");
            // `lastConnectedRegion` is the region of the last master connection; while it is
            // empty, the client chooses the best one.
            ConnectToRoomService(lastConnectedRegion);
        }
        // The flag is awaited instead of IsConnected, because OnConnected already comes at the
        // name server, before the master server is reached.
        auto connected = engine::Until([this, deadline] { return isConnectedtoMaster || RealNow() >= deadline; });
        co_await std::move(connected);
        // The wait also ends at the deadline or may outlast the client, so both are checked before
        // going on.
        if (!isConnectedtoMaster || Room() == nullptr) {
            base::Log::Error(kContext, "[MPM] : Error : the room service did not answer; the room is not created");
            ReportCreateFailed();
            co_return;
        }
    }

    net::room::RoomOptions options;
    // An empty room is kept for 60 seconds.
    options.emptyRoomTtlMs = 60000;
    options.cleanupOnLeave = true;
    Room()->SetAutoSceneSync(true);
    const std::string roomId = GameManager::RoomId();
    bool accepted = false;
    // An exception leaves `accepted` false, so it takes the same failure path as a refused request
    // and matchmaking still gets an answer.
    try {
        accepted = Room()->CreateRoom(roomId, options, GameManager::RoomPwd.value_or(""));
    } catch (const std::exception& error) {
        base::Log::Error(kContext, "[MPM] : Error : " + std::string(error.what()));
    }
    PrintLog("Creating room (OfflineMode: " + Flag(Room()->OfflineMode()) + ") RoomId: " + roomId + " : " + Flag(accepted));
    if (!accepted) ReportCreateFailed();
}

// Follows the online path of CreateGameRoomCo, but reports failure through
// OnRealtimeRoomJoinFailed. An accepted request is answered later by OnJoinedRoom or
// OnJoinRoomFailed.
engine::Routine MyRealtimeManager::JoinGameRoomCo() {
    isJoiningGame_ = true;
    // Every early end of this routine goes through here, so the flag never stays set after a
    // failure and the hook is told once.
    auto failJoin = [this] {
        isJoiningGame_ = false;
        if (matchHooks.OnRealtimeRoomJoinFailed) matchHooks.OnRealtimeRoomJoinFailed(kJoinFailed);
    };
    if (Room() == nullptr) {
        base::Log::Error(kContext, "[MPM] : no room client to join the room with");
        failJoin();
        co_return;
    }
    if (Room()->OfflineMode()) Room()->SetOfflineMode(false);
    if (!Room()->IsConnected()) {
        PrintLog("Not connected to the room service; connecting before joining the room");
        ConnectToRoomService(lastConnectedRegion);
    }
    // Counted from after the connect request, so the whole time-out is available for reaching the
    // master server.
    const double deadline = RealNow() + roomWaitTimeoutSeconds;
    auto connected = engine::Until([this, deadline] { return isConnectedtoMaster || RealNow() >= deadline; });
    co_await std::move(connected);
    if (!isConnectedtoMaster || Room() == nullptr) {
        base::Log::Error(kContext, "[MPM] : Error : the room service did not answer; the room is not joined");
        failJoin();
        co_return;
    }
    // Already being in a room is only logged; the answer to the join request decides what follows.
    if (Room()->InRoom()) PrintLog("Error : Player aleady in Room");
    Room()->SetAutoSceneSync(true);
    const std::string roomId = GameManager::RoomId();
    const bool accepted = Room()->JoinRoom(roomId, GameManager::RoomPwd.value_or(""));
    PrintLog("Joining room " + roomId + " : " + Flag(accepted));
    if (!accepted) {
        PrintLog("Error Joining Room");
        failJoin();
    }
}

engine::Ref<engine::SceneObject> MyRealtimeManager::NetworkInstantiatePrefab(const std::string& prefabPath,
                                                                             glm::vec3 position, glm::quat rotation,
                                                                             std::uint8_t group, netplay::Value data) {
    PrintLog("Network Instantiating the prefab : " + prefabPath);
    return netplay::Network::Instantiate(prefabPath, position, rotation, group, std::move(data));
}

// Works as NetworkInstantiatePrefab does, except that the object is made through
// InstantiateRoomObject.
engine::Ref<engine::SceneObject> MyRealtimeManager::NetworkInstantiatePersistantPrefab(const std::string& prefabPath,
                                                                                       glm::vec3 position,
                                                                                       glm::quat rotation,
                                                                                       std::uint8_t group,
                                                                                       netplay::Value data) {
    PrintLog("Network Instantiating the persistant prefab : " + prefabPath);
    return netplay::Network::InstantiateRoomObject(prefabPath, position, rotation, group, std::move(data));
}

void MyRealtimeManager::OnConnected() {
    PrintLog("Connected to the room service's name server (OfflineMode: " + Flag(IsOfflineMode()) + ")");
}

void MyRealtimeManager::OnConnectedToMaster() {
    // Releases the routines that wait for the master server.
    isConnectedtoMaster = true;
    // Kept after a disconnect, so the next create or join goes back to the same region, including
    // one reached by the best-region search.
    lastConnectedRegion = GetCurrentConnectedRegion();
    PrintLog("OnConnectedToMaster Server(OfflineMode: " + Flag(IsOfflineMode()) + ") (Region : " + lastConnectedRegion + ")");
}

void MyRealtimeManager::OnCreatedRoom() {
    const auto* room = Room();
    const auto* current = room != nullptr ? room->CurrentRoom() : nullptr;
    PrintLog("OnCreatedRoom : " + (current != nullptr ? current->name + " (max players " + std::to_string(current->maxPlayers) + ")"
                                                      : std::string("?")));
    // Rooms the lobby screens make are not the match's: matchmaking hears of its own create only.
    if (!isJoiningGame_) return;
    if (matchHooks.EmitUpdateMatchMatchingStatus) matchHooks.EmitUpdateMatchMatchingStatus(true);
    isJoiningGame_ = false;
}

void MyRealtimeManager::OnCreateRoomFailed(std::int16_t code, const std::string& message) {
    PrintLog("OnCreateRoomFailed : " + std::to_string(code) + " " + message);
    ReportCreateFailed();
}

void MyRealtimeManager::OnJoinedRoom() {
    // OnCreatedRoom reports success only while this flag is set, so for a created room it has to
    // be called before this callback.
    isJoiningGame_ = false;
    PrintLog("Local Player Joined Room.");
    const auto* room = Room();
    // A level travel loads its own level into the room it joined.
    const bool travelling = NetworkManager::networkManager && NetworkManager::networkManager->IsTravelling();
    // Rooms with another name, such as those of the lobby screens, must not load the match's
    // scene.
    const bool matchRoom = room != nullptr && room->CurrentRoom() != nullptr && room->CurrentRoom()->name == GameManager::RoomId();
    // Only the master client starts the load, so the level is requested once per room.
    if (room != nullptr && room->IsMasterClient() && !travelling && matchRoom) {
        const std::string scene = GameManager::RoomSceneName();
        PrintLog("LoadLevel : " + scene);
        netplay::Network::LoadRoomLevel(scene);
    }
}

void MyRealtimeManager::OnJoinRoomFailed(std::int16_t code, const std::string& message) {
    PrintLog("Error OnJoinRoomFailed Room " + GameManager::RoomId() + " ReturnCode : " + std::to_string(code) +
             " Message : " + message);
    // With no match request under way, a failed join is logged but not reported to matchmaking.
    if (isJoiningGame_) {
        isJoiningGame_ = false;
        if (matchHooks.OnRealtimeRoomJoinFailed) matchHooks.OnRealtimeRoomJoinFailed(kJoinFailed);
    }
}

void MyRealtimeManager::OnDisconnected(net::room::DisconnectCause cause) {
    // Reset before the early return below, so the next request has to wait for a new master
    // connection whatever the reason for this disconnect.
    isConnectedtoMaster = false;
    const bool offline = IsOfflineMode();
    PrintLog("Disconnected from the room service (OfflineMode: " + Flag(offline) + ") Cause : " +
             std::string(net::room::DisconnectCauseName(cause)));
    // Offline mode and a signed-out player end here, without any hook being called.
    if (offline || !GameManager::isLogin()) return;
    const auto status = GameManager::currentMatchMatchingStatus;
    PrintLog("isJoiningGame : " + Flag(isJoiningGame_) + " currentMatchMatchingStatus : " +
             std::to_string(static_cast<int>(status)));
    // A pending join is looked at first, so one disconnect calls at most one hook: the failed
    // join, or else the loss of a running online match.
    if (isJoiningGame_) {
        isJoiningGame_ = false;
        if (matchHooks.OnRealtimeRoomJoinFailed) matchHooks.OnRealtimeRoomJoinFailed("Disconnected from Game Room");
    } else if (GameManager::currentGamePlayingStatus == GamePlayingStatus::PlayingOnline &&
               status != MatchMatchingStatus::GameOver && status != MatchMatchingStatus::None) {
        // Reached only during online play with a match that is neither over nor unset; a
        // disconnect after the end of a match is just logged.
        if (matchHooks.OnRealtimeRoomDisconnectDurringOnlineGamePlay) matchHooks.OnRealtimeRoomDisconnectDurringOnlineGamePlay();
    }
}

void MyRealtimeManager::OnLeftRoom() { PrintLog("Local Player Left Room."); }

void MyRealtimeManager::OnPlayerEntered(const net::room::Player& player) { PrintLog("Player entered room: " + player.nickname); }

void MyRealtimeManager::OnPlayerLeft(const net::room::Player& player) { PrintLog("Player left room: " + player.nickname); }

}  // namespace game
