/*
 * Turns calls from scene controls into requests to the session core and watches the room that
 * results. Random and private requests run as routines that pause before calling the core; reports
 * through OnCreatedRoom and OnJoinedRoom then restart the clock that OnFrame compares with the
 * start threshold. SendStartSession raises a room event that arrives through OnEvent and
 * RecievedRoomEvent at RoomEvent_STARTSESSION, where the saved level is loaded. The private
 * routines read the saved name and password after their pause, so these must stay unchanged until
 * then. ResetEverything clears the saved values and subscribes again through OnStart.
 */
#include <game/multiplayer/Network/RealtimeRoomManager.h>

#include <game/core/GameManager.h>
#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/Core/RoomEventCodes.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <base/Text.h>
#include <engine/core/Clock.h>
#include <netplay/Network.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kContext = "game.multiplayer";

net::room::RoomClient* Room() { return netplay::Network::Room(); }
NetworkManager* Core() { return NetworkManager::networkManager.Get(); }
double RealNow() { return engine::Clock::Current().RealTime(); }

net::room::Properties RoomProperties(const std::string& name, const std::string& type) {
    // The password travels only as the room's join secret, never as a property anyone can read.
    return {{"RN", net::room::Value(name)}, {"RT", net::room::Value(type)}};
}

// Keys handed to the core as the room's lobby listing. JoinRandomRoomCo reads "RT" from that
// listing, so a public room that did not list it would be passed over.
const std::vector<std::string> kLobbyProperties = {"RN", "RT"};

}  // namespace

void RealtimeRoomManager::Serialize(engine::Archive& a) {
    a.Field("reachPlayerCount", reachPlayerCount);
    a.Field("useRoomOwnerShip", useRoomOwnerShip);
    a.Field("isOwner", isOwner);
    a.Field("defaultLevelName", defaultLevelName);
    a.Field("debugging", debugging);
    a.Field("autoStartRoomThreshold", autoStartRoomThreshold);
    a.Field("OnWaitToJoinRoomsLobby", OnWaitToJoinRoomsLobby);
    a.Field("ReachedPlayerCount", ReachedPlayerCount);
    a.Field("OnStartSession", OnStartSession);
    a.Field("OnCreateRoomFailed", OnCreateRoomFailed);
    a.Field("OnCreateRoomSuccess", OnCreateRoomSuccess);
}

void RealtimeRoomManager::Log(const std::string& line) const {
    if (debugging) base::Log::Info(kContext, line);
}

void RealtimeRoomManager::OnCreate() {
    // A later copy leaves `instance` alone. OnStart and OnFrame compare with `instance` again, so
    // a copy neither subscribes nor counts players.
    if (instance && instance.Get() != this) {
        SetEnabled(false);
        return;
    }
    instance = engine::Ref<RealtimeRoomManager>(this);
}

void RealtimeRoomManager::OnStart() {
    if (instance.Get() != this) return;
    _playerName = GameManager::PlayerName();
    if (auto* core = Core()) core->SetPlayerName(_playerName);
    Subscribe();
}

void RealtimeRoomManager::OnDestroyed() {
    Unsubscribe();
    // Unsubscribe only lowers the event flag, so the callback registration itself has to be taken
    // back here.
    netplay::Network::RemoveCallbackTarget(engine::Ref<engine::Component>(this));
    if (instance.Get() == this) instance = {};
}

void RealtimeRoomManager::Subscribe() {
    // Each listener once, however often a reset runs.
    if (!_listeningToEvents) {
        _listeningToEvents = netplay::Network::AddCallbackTarget(engine::Ref<engine::Component>(this));
    }
    auto* core = Core();
    // Without a core the flag stays false, so a later OnStart can still add the player listeners.
    // Their ids are kept because Unsubscribe needs them for removal.
    if (core != nullptr && !_listeningToPlayers) {
        _enteredListener = core->playerEvents._onPlayerEnteredRoom.AddListener(
            engine::Ref<RealtimeRoomManager>(this), &RealtimeRoomManager::AddNewPlayerToPlayerReadyList);
        _leftListener = core->playerEvents._onPlayerLeftRoom.AddListener(
            engine::Ref<RealtimeRoomManager>(this), &RealtimeRoomManager::RemovePlayerToPlayerReadyList);
        _listeningToPlayers = true;
    }
}

void RealtimeRoomManager::Unsubscribe() {
    // OnEvent tests this flag, so lowering it mutes room events at once, without touching the
    // callback registration.
    _listeningToEvents = false;
    if (auto* core = Core(); core != nullptr && _listeningToPlayers) {
        core->playerEvents._onPlayerEnteredRoom.RemoveListener(_enteredListener);
        core->playerEvents._onPlayerLeftRoom.RemoveListener(_leftListener);
    }
    _listeningToPlayers = false;
}

void RealtimeRoomManager::OnFrame() {
    if (instance.Get() != this || _reachedCount) return;
    const auto* room = Room();
    if (room == nullptr || !room->IsConnected() || !room->InRoom() || room->CurrentRoom() == nullptr) return;
    const bool full = room->CurrentRoom()->playerCount >= reachPlayerCount;
    // A room that is not full goes on waiting until the threshold has passed. Entered at 100 s
    // with a threshold of 30 and 2 of 4 players, it returns here until 130 s and then counts as
    // reached; with 4 players it passes at once.
    if (!full && RealNow() - roomCreationTime < autoStartRoomThreshold) return;
    // Set before the ownership test, so the decision falls once per reset: with useRoomOwnerShip
    // on, a client whose master role differs from isOwner raises nothing, and later frames stop at
    // the first line.
    _reachedCount = true;
    if (useRoomOwnerShip && room->IsMasterClient() != isOwner) return;
    Log("Reached player count");
    ReachedPlayerCount.Raise();
}

void RealtimeRoomManager::OnCreatedRoom() {
    roomCreationTime = RealNow();
    OnCreateRoomSuccess.Raise();
}

void RealtimeRoomManager::OnJoinedRoom() { roomCreationTime = RealNow(); }

void RealtimeRoomManager::JoinLobby() {
    Log("Join default lobby...");
    if (auto* core = Core()) core->JoinLobby();
}

void RealtimeRoomManager::JoinRandomPublicRoomOrCreateOne(const std::string& levelName) {
    _savedLevelName = levelName;
    StartRoutine(JoinRandomRoomCo());
}

void RealtimeRoomManager::EnableRoomNameChecking(bool isEnabled) {
    _roomNameChecking = isEnabled;
    Log(std::string("Set room name checking: ") + (isEnabled ? "True" : "False"));
}

void RealtimeRoomManager::CreateSessionWithSavedRoomName(bool /*useSavedPassword*/) {
    // Trimmed before the checks, so a name of blanks counts as empty.
    _roomName = std::string(base::Trim(_roomName));
    if (_roomNameChecking) {
        const char* failure = nullptr;
        if (_roomName.empty()) {
            failure = "You must specify a room name to create a session.";
        } else if (_roomName.find('_') != std::string::npos) {
            failure = "You cannot create a room with the '_' symbol in it.";
        } else if (_roomName.find(':') != std::string::npos) {
            failure = "You cannot create a room with the ':' symbol in it.";
        }
        if (failure != nullptr) {
            OnCreateRoomFailed.Raise(failure);
            return;
        }
    }
    auto* core = Core();
    if (core == nullptr) {
        base::Log::Error(kContext, "no session core to create a room with");
        return;
    }
    // The cached list is consulted only while the client is in the lobby; elsewhere the create
    // goes ahead without this duplicate test.
    const auto* room = Room();
    if (room != nullptr && room->InLobby()) {
        for (const auto& [name, info] : core->cachedRoomList) {
            // Only the part before the first '_' is compared, so a listed "arena_7" blocks a new
            // "arena". A listed name without '_' is compared whole, because find gives npos and
            // substr then keeps everything. A saved name containing '_' could not match here,
            // which the name check above rules out.
            if (name.substr(0, name.find('_')) == _roomName) {
                OnCreateRoomFailed.Raise("A session with that name already exists, choose another.");
                return;
            }
        }
    }
    core->CreateRoom(_roomName, std::nullopt, RoomProperties(_roomName, "PUBLIC"), kLobbyProperties, _roomPassword);
}

engine::Routine RealtimeRoomManager::JoinRandomRoomCo() {
    const double until = RealNow() + lobbyWaitSeconds;
    // The wait ends on reaching the lobby or at the deadline, whichever comes first, so the lobby
    // has to be tested again afterwards to tell the two apart.
    auto inLobby = engine::Until([until] {
        const auto* room = Room();
        return (room != nullptr && room->InLobby()) || RealNow() >= until;
    });
    co_await std::move(inLobby);
    const auto* room = Room();
    if (room == nullptr || !room->InLobby()) {
        base::Log::Error(kContext, "the lobby was not reached in time; no public room joined");
        co_return;
    }
    co_await engine::Seconds(0.05);
    auto* core = Core();
    if (core == nullptr) co_return;
    for (const auto& [name, info] : core->cachedRoomList) {
        const auto type = info.lobbyProperties.find("RT");
        // A room without "RT", or with a value that is not a string, gives null and is skipped.
        // The size test uses this client's own limit: with maxPlayerPerRoom at 4, a public room of
        // 3 is joined and one of 4 is passed over.
        const std::string* value = type != info.lobbyProperties.end() ? type->second.As<std::string>() : nullptr;
        if (value != nullptr && *value == "PUBLIC" && info.playerCount < core->maxPlayerPerRoom) {
            // The room found is joined by its name (asking for any room with our "RN" would
            // match nameless rooms only).
            core->JoinRoom(name);
            co_return;
        }
    }
    // No listed room fits, so one is created through the shared path. The password is cleared so
    // that a secret left from a private session does not lock the public room, and name checking
    // goes off because the empty name would otherwise be refused.
    _roomName.clear();
    _roomPassword.clear();
    EnableRoomNameChecking(false);
    CreateSessionWithSavedRoomName(false);
}

void RealtimeRoomManager::CreatePrivateSession(const std::string& RoomId, const std::string& Password,
                                               const std::string& levelName) {
    _savedLevelName = levelName;
    _roomName = RoomId;
    _roomPassword = Password;
    StartRoutine(CreatePrivateCo());
}

engine::Routine RealtimeRoomManager::CreatePrivateCo() {
    reachPlayerCount = GameManager::TotalActualPlayerCount;
    auto* core = Core();
    if (core == nullptr) co_return;
    // The core keeps the limit in one byte. Clamping turns 300 into 255 and -1 into 0, where a
    // bare cast would wrap 256 round to 0.
    core->maxPlayerPerRoom = static_cast<std::uint8_t>(std::clamp(GameManager::TotalActualPlayerCount, 0, 255));
    core->cachedRoomList.clear();
    co_await engine::Seconds(0.05);
    // The core may have gone while the routine was suspended, so the pointer from before the pause
    // is not reused.
    if ((core = Core()) == nullptr) co_return;
    core->CreateRoom(_roomName, std::nullopt, RoomProperties(_roomName, "PRIVATE"), kLobbyProperties, _roomPassword);
}

void RealtimeRoomManager::JoinPrivateRoom(const std::string& RoomId, const std::string& Password,
                                          const std::string& levelName) {
    _savedLevelName = levelName;
    _roomName = RoomId;
    _roomPassword = Password;
    StartRoutine(JoinPrivateCo());
}

engine::Routine RealtimeRoomManager::JoinPrivateCo() {
    // The joining side sets the count too, because OnFrame on each client measures a full room by
    // its own reachPlayerCount.
    reachPlayerCount = GameManager::TotalActualPlayerCount;
    auto* core = Core();
    if (core == nullptr) co_return;
    core->maxPlayerPerRoom = static_cast<std::uint8_t>(std::clamp(GameManager::TotalActualPlayerCount, 0, 255));
    co_await engine::Seconds(0.05);
    if ((core = Core()) == nullptr) co_return;
    core->JoinRoom(_roomName, _roomPassword);
}

void RealtimeRoomManager::JoinRoom(const std::string& roomname) {
    if (auto* core = Core()) core->JoinRoom(roomname);
    OnWaitToJoinRoomsLobby.Raise();
}

void RealtimeRoomManager::JoinSavedRoomName(bool useSavedPassword) {
    // The password is not listed in the lobby, so it is presented as the join secret.
    if (auto* core = Core()) core->JoinRoom(_roomName, useSavedPassword ? _roomPassword : std::string());
    OnWaitToJoinRoomsLobby.Raise();
}

void RealtimeRoomManager::Disconnect() {
    if (auto* core = Core()) core->Disconnect();
}

void RealtimeRoomManager::OnDisConnect(const std::string& msg) {
    GameManager::ReportEvent("RoomServiceDisconnect", msg);
    // Without a login, or during the tutorial, there is no trip to the home scene, so the reset
    // runs at once. Otherwise the loading view and the home scene are asked for first and the
    // reset follows 0.6 later.
    if (!GameManager::isLogin() || GameManager::isTutorialOn) {
        ResetEverything();
        return;
    }
    if (GeneralFunction::intance) {
        GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
        GeneralFunction::intance->LoadHomeScene("OnDisConnect");
    }
    Schedule("ResetEverything", 0.6, [this] { ResetEverything(); });
}

void RealtimeRoomManager::ResetEverything() {
    Log("Resetting all data...");
    _reachedCount = false;
    _roomName.clear();
    _roomPassword.clear();
    _savedLevelName.clear();
    defaultLevelName = "Login";
    if (auto* core = Core()) core->autoSpawnPlayer = false;
    // Must come before OnStart: Subscribe skips whatever is still flagged as listening, and the
    // saved listener ids are needed to remove the old player listeners.
    Unsubscribe();
    if (auto* room = Room(); room != nullptr && room->OfflineMode()) room->SetOfflineMode(false);
    OnStart();
}

void RealtimeRoomManager::AddNewPlayerToPlayerReadyList(const net::room::Player& player) {
    Log("Add new player to ready list: " + player.nickname);
}

void RealtimeRoomManager::RemovePlayerToPlayerReadyList(const net::room::Player& player) {
    Log("Remove player from ready list: " + player.nickname);
}

void RealtimeRoomManager::OnEvent(const net::room::EventData& event) {
    if (_listeningToEvents) RecievedRoomEvent(event);
}

void RealtimeRoomManager::RecievedRoomEvent(const net::room::EventData& event) {
    Log("Recieved room event: " + std::to_string(event.code));
    // Payloads that are not an object array are dropped before the code is looked at, so a sender
    // has to wrap even a single value.
    if (!event.payload.Is<net::room::ObjectArray>()) return;
    if (event.code == RoomEventCodes::WK_EVENT_STARTSESSION) RoomEvent_STARTSESSION(event.payload);
}

void RealtimeRoomManager::SendStartSession() {
    auto* room = Room();
    if (room == nullptr || !room->IsMasterClient()) return;
    // The array with one `true` is the shape RoomEvent_STARTSESSION expects. The master is among
    // the receivers and loads the level through the same handler as the others.
    room->RaiseEvent(RoomEventCodes::WK_EVENT_STARTSESSION, net::room::Value(net::room::ObjectArray{net::room::Value(true)}),
                     net::room::Receivers::All, net::room::EventCache::Global, true);
}

void RealtimeRoomManager::RoomEvent_STARTSESSION(const net::room::Value& data) {
    // Lowered before the payload is read, so a repeated start event is ignored until
    // ResetEverything subscribes again.
    _listeningToEvents = false;
    const auto* values = data.As<net::room::ObjectArray>();
    const bool* start = values != nullptr && !values->empty() ? values->front().As<bool>() : nullptr;
    if (start == nullptr || !*start) return;
    OnStartSession.Raise();
    // Auto-spawn is switched on before the level load is requested, so the setting is already in
    // place when loading begins.
    EnablePlayerAutoSpawn(true);
    LoadSavedLevel();
}

void RealtimeRoomManager::EnablePlayerAutoSpawn(bool setActive) {
    if (auto* core = Core()) core->autoSpawnPlayer = setActive;
}

void RealtimeRoomManager::LoadSavedLevel() {
    if (auto* core = Core()) core->NetworkLoadLevel(_savedLevelName, "", false);
}

}  // namespace game
