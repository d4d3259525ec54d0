/*
 * Drives the client's way through the room service: connection, lobby, rooms, reconnects and the
 * travel between a session's level rooms. A request runs at once when the client is ready for it;
 * otherwise it stores its arguments, sets a pending flag and goes through `JoinLobby`, and
 * `OnConnectedToMaster` and `OnJoinedLobby` resume it. The service's reports arrive in the `On...`
 * callbacks, which settle the flags and pass the news on to scene events and code delegates. A
 * filled `_levelNameToLoad` marks a travel and changes what several of these callbacks do.
 */
#include <game/multiplayer/Core/NetworkManager.h>

#include <game/core/GameManager.h>
#include <game/multiplayer/Core/Extensions.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/Scenes.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kContext = "game.multiplayer";

// Asked for anew at each use and null when there is no room client, so callers test the result
// before using it.
net::room::RoomClient* Room() { return netplay::Network::Room(); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void SmallLoadingView(bool on) {
    if (GeneralFunction::intance) GeneralFunction::intance->SetSmallLoadingView(on, on ? "Please wait..." : "");
}

// An empty std::function throws when it is called, so a delegate that nobody has set is skipped
// here.
template <class F, class... Args>
void Fire(const F& delegate, Args&&... args) {
    if (delegate) delegate(std::forward<Args>(args)...);
}

}  // namespace

// Cuts a room name down to its session part, the text before the first underscore: "Arena_Cave"
// gives "Arena". A name without an underscore, or with its first one at the very end such as
// "Arena_", comes back whole.
std::string NetworkManager::GetGlobalRoomName(std::string_view inputName) {
    const std::size_t cut = inputName.find('_');
    if (cut == std::string_view::npos || cut + 1 >= inputName.size()) return std::string(inputName);
    return std::string(inputName.substr(0, cut));
}

// Names the room of the current scene within the session. `_roomName` is cut first, so scene names
// do not pile up: "Arena_Lobby" with the scene "Cave" gives "Arena_Cave".
std::string NetworkManager::GetIndividualRoomName() const { return GetGlobalRoomName(_roomName) + "_" + _sceneName; }

// Keeps the text for the debug window; it reaches the log only while `debugging` is on.
void NetworkManager::Status(std::string text) {
    _connectStatus = std::move(text);
    if (debugging) base::Log::Info(kContext, _connectStatus);
}

// Forgets requests that wait for a connection or the lobby, so that a later callback does not
// resume them. The stored room names, options and secret stay.
void NetworkManager::ClearPending() {
    _connecting = false;
    _joinLobby = false;
    _joinRoom = false;
    _createRoom = false;
}

void NetworkManager::Serialize(engine::Archive& a) {
    a.Field("sceneDatabase", sceneDatabase);
    a.Field("displayDebugWindow", displayDebugWindow);
    a.Field("maxPlayerPerRoom", maxPlayerPerRoom);
}

void NetworkManager::OnImmediateUI(ui::Immediate& gui) {
    if (!displayDebugWindow) return;
    const net::room::RoomClient* room = Room();
    const auto flag = [](bool on) { return std::string(on ? "True" : "False"); };
    // Null outside a room, which leaves the room name row blank.
    const net::room::RoomState* current = room != nullptr ? room->CurrentRoom() : nullptr;
    const std::pair<const char*, std::string> rows[] = {
        {"Connection Status:", _connectStatus},
        {"Is In Room", flag(room != nullptr && room->InRoom())},
        {"Room Name", current != nullptr ? current->name : std::string()},
        {"Is In Lobby", flag(room != nullptr && room->InLobby())},
        {"Connected To Master Server", flag(room != nullptr && room->IsConnectedAndReady())},
        {"# Of Players In Room", std::to_string(GetPlayerCount())},
        {"Is Master Client", flag(room != nullptr && room->IsMasterClient())},
    };
    // Rows 25 px apart with the values from x = 200; the box stays where it is (a drag is not kept).
    constexpr ui::GuiRect kBox{10, 10, 250, 200};
    constexpr float kLabelWidth = 56;  // with the spacing this puts the values at x = 200
    // From the box's left edge at x = 10 there are 190 px to the values; the padding, the label
    // and the spacing on both sides of the gap come off that.
    constexpr float kValueAt = 200 - kBox.x - ui::Immediate::kPadding - kLabelWidth - 2 * ui::Immediate::kSpacing;
    // A row already takes its line height and two spacings, so only the rest of the 25 px is
    // added.
    constexpr float kRowGap = 25 - ui::Immediate::kLineHeight - 2 * ui::Immediate::kSpacing;
    (void)gui.Window(0, kBox, "Network Manager Settings", [&] {
        for (const auto& [label, value] : rows) {
            gui.BeginHorizontal();
            gui.Label(label);
            gui.Space(kValueAt);
            gui.Label(value);
            gui.EndHorizontal();
            gui.Space(kRowGap);
        }
    });
}

// Fills `database` with a checked copy of the asset's scenes, each name once and none empty. The
// asset itself is not changed, and a null asset leaves the earlier `database` in place.
void NetworkManager::SetSceneDatabase(engine::Ref<SceneDatabaseAsset> asset) {
    sceneDatabase = std::move(asset);
    if (!sceneDatabase) return;
    std::vector<DatabaseScene> scenes;
    for (const DatabaseScene& scene : sceneDatabase->storedScenesData) {
        if (scene.sceneName.empty()) {
            base::Log::Error(kContext, "the scene database lists a scene without a name; it is left out");
            continue;
        }
        const bool twice = std::any_of(scenes.begin(), scenes.end(),
                                       [&](const DatabaseScene& s) { return s.sceneName == scene.sceneName; });
        if (twice) {
            base::Log::Error(kContext, "the scene database lists " + Quoted(scene.sceneName) + " twice; the first is kept");
            continue;
        }
        scenes.push_back(scene);
    }
    // Replaced in one step after the loop, so `database` never holds a half-checked list.
    database.storedScenesData = std::move(scenes);
}

// Claims the single `networkManager` slot. A second instance destroys its owner and returns before
// it registers anything, so it gets no room reports and no scene loads.
void NetworkManager::OnCreate() {
    if (networkManager && networkManager.Get() != this) {
        engine::Destroy(Owner());
        return;
    }
    networkManager = engine::Ref<NetworkManager>(this);
    // The content's asset (a missing or unreadable one was reported when the fields were read).
    if (sceneDatabase) SetSceneDatabase(sceneDatabase);
    if (const engine::Ref<engine::SceneObject> owner = Owner()) {
        engine::KeepAcrossScenes(owner);
        owner->SetName(owner->Name() + " Instance");
    }
    if (!netplay::Network::AddCallbackTarget(engine::Ref<engine::Component>(this))) {
        base::Log::Error(kContext, "the session core found no room client; room reports will not reach it");
    }
    // Hands the core's `syncScenes` choice to the room client; without a client it is not applied
    // here.
    if (auto* room = Room()) room->SetAutoSceneSync(syncScenes);
    if (!_listeningToSceneLoads) {
        // Once for the core's life: every extra listener would start one more replay per load.
        _sceneLoadedListener = engine::Scenes::Loaded().AddListener(engine::Ref<NetworkManager>(this), &NetworkManager::NewSceneLoaded);
        _listeningToSceneLoads = true;
    }
}

// Does nothing for a duplicate that `OnCreate` turned away; otherwise its end would disconnect the
// instance that is still in use.
void NetworkManager::OnDestroyed() {
    if (networkManager.Get() != this) return;
    if (_listeningToSceneLoads) engine::Scenes::Loaded().RemoveListener(_sceneLoadedListener);
    _listeningToSceneLoads = false;
    Disconnect();
    netplay::Network::RemoveCallbackTarget(engine::Ref<engine::Component>(this));
    // Emptied last, so that a core created later can claim the slot.
    networkManager = {};
}

// Starts the connection and returns; the outcome comes through the callbacks. The game version has
// to be in the settings before they are handed to `Connect`, and offline mode is switched off
// first.
void NetworkManager::ConnectToMasterServer() {
    _connecting = true;
    Status("Attempting to join the master server...");
    auto* room = Room();
    if (room == nullptr) return;
    auto& settings = MyRealtimeManager::roomServiceAppSetting();
    settings.appVersion = gameVersion;
    if (room->OfflineMode()) room->SetOfflineMode(false);
    room->Connect(settings);
}

void NetworkManager::Connect() {
    _connecting = true;
    auto* room = Room();
    if (room != nullptr && room->IsConnected()) {
        Status("Finding a room...");
        room->JoinRandomRoom({}, maxPlayerPerRoom);
    } else {
        ConnectToMasterServer();
    }
}

void NetworkManager::Disconnect() {
    Status("Disconnecting...");
    if (auto* room = Room()) room->Disconnect();
}

// Takes the client to the lobby from whatever state it is in. While disconnected or still
// connecting it sets `_joinLobby` and connects, and `OnConnectedToMaster` then calls this method
// again. The loading overlay stays up until `OnJoinedLobby` takes it down.
void NetworkManager::JoinLobby() {
    SmallLoadingView(true);
    _connecting = true;
    auto* room = Room();
    if (room == nullptr || room->State() == net::room::ClientState::Disconnected ||
        room->State() == net::room::ClientState::Connecting) {
        Status("Not yet connected to master server.");
        _joinLobby = true;
        ConnectToMasterServer();
    } else if (!room->InLobby()) {
        Status("Attempting to join the lobby...");
        room->JoinLobby();
        _joinLobby = false;
    } else {
        // Already there: no lobby report will come to take the overlay down.
        SmallLoadingView(false);
    }
}

void NetworkManager::LeaveLobby() {
    auto* room = Room();
    if (room != nullptr && room->IsConnected() && room->InLobby()) {
        Status("Leaving lobby...");
        room->LeaveLobby();
    }
}

namespace {
// Options for callers that bring none. When a caller passes its own options they are used as they
// are, and the properties and lobby names passed beside them are ignored.
net::room::RoomOptions Defaults(std::uint8_t maxPlayers, const net::room::Properties& properties,
                                const std::vector<std::string>& lobbyNames) {
    net::room::RoomOptions options;
    options.publishUserIds = true;
    options.visible = true;
    options.open = true;
    options.cleanupOnLeave = true;
    options.maxPlayers = maxPlayers;
    options.customProperties = properties;
    options.lobbyPropertyNames = lobbyNames;
    return options;
}
}  // namespace

// Creates the room at once in the lobby or in offline mode. Otherwise the name, options and secret
// are stored and `OnJoinedLobby` makes the call again.
void NetworkManager::CreateRoom(const std::string& roomName, std::optional<net::room::RoomOptions> options,
                                const net::room::Properties& customRoomProperties,
                                const std::vector<std::string>& exposePropertiesToLobby, const std::string& joinSecret) {
    _connecting = true;
    // With global naming on, only the session part is remembered, while the service still gets the
    // full name: for "Arena_Cave", `_roomName` becomes "Arena" and the room is created as
    // "Arena_Cave".
    _roomName = _useGlobalNaming ? GetGlobalRoomName(roomName) : roomName;
    _joinSecret = joinSecret;
    auto* room = Room();
    if (room != nullptr && ((room->IsConnected() && room->InLobby()) || room->OfflineMode())) {
        const net::room::RoomOptions chosen =
            options ? *options : Defaults(maxPlayerPerRoom, customRoomProperties, exposePropertiesToLobby);
        Status("Creating " + Quoted(roomName) + " room... maxPlayer = " + std::to_string(chosen.maxPlayers));
        room->CreateRoom(roomName, chosen, joinSecret);
    } else {
        _createRoom = true;
        _createRoomName = roomName;
        // The deferred create keeps the properties asked for now.
        _createRoomOptions = options ? *options : Defaults(maxPlayerPerRoom, customRoomProperties, exposePropertiesToLobby);
        JoinLobby();
    }
}

// Enters the named room or makes it when it does not exist. The reconnect path relies on this,
// since the old room may or may not have outlived the dropped connection.
void NetworkManager::JoinOrCreateRoom(const std::string& roomName, std::optional<net::room::RoomOptions> options,
                                      const net::room::Properties& customRoomProperties,
                                      const std::vector<std::string>& exposePropertiesToLobby,
                                      const std::vector<std::string>& expectedUsers) {
    _connecting = true;
    _roomName = _useGlobalNaming ? GetGlobalRoomName(roomName) : roomName;
    _joinSecret.clear();  // presents none
    base::Log::Info(kContext, "Room name _ " + _roomName);
    auto* room = Room();
    if (room != nullptr && room->IsConnected() && room->InLobby()) {
        if (!expectedUsers.empty()) base::Log::Warning(kContext, "expected users are not reserved by the room service");
        Status("Attempting to Join or Create " + Quoted(roomName) + " room...");
        room->JoinOrCreateRoom(roomName,
                               options ? *options : Defaults(maxPlayerPerRoom, customRoomProperties, exposePropertiesToLobby));
    } else {
        _createRoom = true;
        _createRoomName = roomName;
        JoinLobby();
    }
}

void NetworkManager::JoinRoom(const std::string& roomName, const std::string& joinSecret) {
    _connecting = true;
    _roomName = roomName;
    // Kept so that a join that has to wait for the lobby still presents the same secret.
    _joinSecret = joinSecret;
    auto* room = Room();
    if (room != nullptr && room->IsConnected() && room->InLobby()) {
        Status("Attempting to join room: " + roomName);
        room->JoinRoom(roomName, joinSecret);
        // Cleared once the request is out; left set, it would make the next lobby report send the
        // join again.
        _joinRoom = false;
    } else {
        _joinRoom = true;
        JoinLobby();
    }
}

// Takes `_roomName` from the "RN" property when that holds text, and empties it otherwise. A
// deferred call depends on this: the callbacks resume with `JoinRoom` when there is a name and
// with `JoinRandomRoom` when there is none.
void NetworkManager::JoinRandomRoom(const net::room::Properties& expectedRoomProperties) {
    _connecting = true;
    _joinSecret.clear();  // presents none
    const auto rn = expectedRoomProperties.find("RN");
    const std::string* name = rn != expectedRoomProperties.end() ? rn->second.As<std::string>() : nullptr;
    _roomName = name != nullptr ? *name : std::string();
    auto* room = Room();
    if (room != nullptr && room->IsConnected() && room->InLobby()) {
        Status("Attempting to join a random room... ");
        room->JoinRandomRoom(expectedRoomProperties, maxPlayerPerRoom);
    } else {
        _joinRoom = true;
        JoinLobby();
    }
}

void NetworkManager::LeaveRoom() {
    _connecting = true;
    Status("Attempting to leave room...");
    if (auto* room = Room()) room->LeaveRoom();
}

// Zero when there is no client or the client is in no room.
int NetworkManager::GetPlayerCount() const {
    const auto* room = Room();
    const auto* current = room != nullptr ? room->CurrentRoom() : nullptr;
    return current != nullptr ? current->playerCount : 0;
}

void NetworkManager::SetRoomIsOpen(bool isOpen) {
    if (auto* room = Room()) room->SetRoomOpen(isOpen);
}

void NetworkManager::SetRoomVisibility(bool isVisible) {
    if (auto* room = Room()) room->SetRoomVisible(isVisible);
}

// Sets the name on the live client and in the settings that the next connection uses. An empty
// name leaves both unchanged.
void NetworkManager::SetPlayerName(const std::string& name) {
    if (name.empty()) return;
    if (auto* room = Room()) room->SetNickname(name);
    MyRealtimeManager::roomServiceAppSetting().nickname = name;
}

// Fires `OnPlayerKicked` only if the client accepted the request; a refusal is logged and nothing
// else happens.
void NetworkManager::KickPlayer(const net::room::Player& playerToKick) {
    auto* room = Room();
    // Only a kick the client could send is reported; the relay still decides (master only).
    if (room == nullptr || !room->CloseConnection(playerToKick.actorNumber)) {
        base::Log::Warning(kContext, "kick of " + playerToKick.nickname + " refused");
        return;
    }
    Fire(OnPlayerKicked, playerToKick);
}

// Kicks the first player with this user id and stops there; an id that nobody in the room has does
// nothing.
void NetworkManager::KickPlayer(const std::string& userId) {
    auto* room = Room();
    if (room == nullptr) return;
    for (const net::room::Player& player : room->Players()) {
        if (player.userId == userId) {
            KickPlayer(player);
            return;
        }
    }
}

// Subscribes the chat box to the session's data channel. The name is worked out only while
// `_inDataChannel` is false, from the session name, else the current room, else `_roomName`: a
// session "Arena" gives "Arena_data".
void NetworkManager::JoinChatDataChannel() {
    if (!_inDataChannel) {
        const auto* room = Room();
        const auto* current = room != nullptr ? room->CurrentRoom() : nullptr;
        // The whole id of the session's room: sessions whose ids share a prefix must not share
        // records; a level's room of the session keeps the session's channel.
        const std::string session = !_sessionName.empty() ? _sessionName : current != nullptr ? current->name : _roomName;
        chatDataChannel = session + "_data";
    }
    if (debugging) base::Log::Info(kContext, "CHATBOX - Join data channel: " + chatDataChannel);
    // The chat box is looked up again when the reference is empty or its owner is gone.
    if (!chatbox || !chatbox->Owner()) chatbox = engine::FindObjectOfType<ChatBox>();
    if (chatbox) chatbox->SubscribeToChannel(chatDataChannel);
    Fire(OnJoinedChatDataChannel, chatDataChannel);
}

// Merges a lobby report into the cache, which so holds only rooms that are open, visible and not
// removed. A room that closes or hides is erased, and erasing one that was never cached is
// harmless.
void NetworkManager::UpdateCachedRoomList(const std::vector<net::room::RoomInfo>& roomList) {
    // The lobby reports only the rooms that changed: the others keep their entries.
    for (const net::room::RoomInfo& info : roomList) {
        if (info.open && info.visible && !info.removed) {
            cachedRoomList[info.name] = info;
        } else {
            cachedRoomList.erase(info.name);
        }
    }
    Fire(OnUpdatedRoomList, cachedRoomList);
}

// Reports the connection, then resumes what was waiting. The lobby comes first because a deferred
// join or create also goes through it: its own flag stays set, and `OnJoinedLobby` picks it up
// from there.
void NetworkManager::OnConnectedToMaster() {
    _connecting = false;
    Status("Connected to the master server.");
    otherEvents._onConnectedToMaster.Raise();
    Fire(OnConnectedToMasterRoomServer);
    auto* room = Room();
    const bool inLobby = room != nullptr && room->InLobby();
    if (_joinLobby) {
        JoinLobby();
    } else if (_joinRoom) {
        if (!inLobby) {
            JoinLobby();
        } else if (_roomName.empty()) {
            JoinRandomRoom();
        } else {
            JoinRoom(_roomName, _joinSecret);
        }
    } else if (_createRoom) {
        CreateRoom(_createRoomName, _createRoomOptions, {}, {}, _joinSecret);
    }
}

// Second resume point: a waiting join goes before a waiting create, and a reconnect without either
// flag returns to `_roomName`.
void NetworkManager::OnJoinedLobby() {
    _connecting = false;
    // Cleared before anything is resumed, so that a later connection report does not ask for the
    // lobby again.
    _joinLobby = false;
    // The lobby lists every room afresh on joining; rooms that closed meanwhile must not linger.
    cachedRoomList.clear();
    SmallLoadingView(false);
    const auto* room = Room();
    Status(std::string("Succesfully joined the server lobby: DefaultLobby=") + (room != nullptr ? "True" : "False"));
    lobbyEvents._onJoinedLobby.Raise();
    Fire(OnJoinedRealtimeLobby);
    if (_joinRoom) {
        if (_roomName.empty()) {
            JoinRandomRoom();
        } else {
            JoinRoom(_roomName, _joinSecret);
        }
    } else if (_createRoom) {
        if (isReconnecting) {
            // During a reconnect the room may still exist, and a plain create would then fail.
            JoinOrCreateRoom(_createRoomName);
        } else {
            // The stored options already contain the properties and lobby names of the first call,
            // so empty ones are passed here.
            CreateRoom(_createRoomName, _createRoomOptions, {}, {}, _joinSecret);
        }
    } else if (isReconnecting) {
        JoinOrCreateRoom(_roomName);
    }
}

void NetworkManager::OnLeftLobby() {
    _joinLobby = false;
    Status("Left Lobby.");
    lobbyEvents._onLeftLobby.Raise();
    Fire(OnLeftRealtimeLobby);
}

void NetworkManager::OnRoomListUpdate(const std::vector<net::room::RoomInfo>& rooms) {
    if (debugging) {
        base::Log::Info(kContext, "Updated room list, count: " + std::to_string(rooms.size()));
        for (const auto& r : rooms) {
            base::Log::Info(kContext, "Room Name " + r.name + " - " + std::to_string(r.playerCount) + " - " +
                                          std::to_string(r.maxPlayers) + " \n");
        }
    }
    UpdateCachedRoomList(rooms);
}

// Settles the create request: its flag and stored options go, so a later lobby report does not
// create the room a second time.
void NetworkManager::OnCreatedRoom() {
    _connecting = false;
    _createRoom = false;
    const auto* room = Room();
    const auto* current = room != nullptr ? room->CurrentRoom() : nullptr;
    Status("Successfully created room " + Quoted(current != nullptr ? current->name : _roomName));
    roomEvents._OnCreatedRoom.Raise();
    _useGlobalNaming = false;
    _createRoomOptions.reset();
    Fire(OnCreatedRealtimeRoom);
}

// Outside a travel the failure is raised as a scene event. During a travel the client tries to
// join the scene's room instead, and only the delegate hears of the failure.
void NetworkManager::OnCreateRoomFailed(std::int16_t code, const std::string& message) {
    _connecting = false;
    _createRoom = false;
    _useGlobalNaming = true;
    _createRoomOptions.reset();
    Status("Failed to create a room: (" + std::to_string(code) + ") " + message);
    Fire(OnCreateRoomFailure, code, message);
    if (_levelNameToLoad.empty()) {
        roomEvents._onCreateRoomFailed.Raise("Failed to create a room: " + std::to_string(code) + " - " + message);
    } else {
        // The scene's room of this session exists already.
        JoinRoom(GetIndividualRoomName(), _sessionSecret);
    }
}

// Ends a join or reconnect and resets the attempt counter. During a travel it then loads the level
// and returns early, without starting a session or spawning; otherwise it begins the session and
// may spawn the player.
void NetworkManager::OnJoinedRoom() {
    _connecting = false;
    _joinRoom = false;
    _useGlobalNaming = false;
    _reconnectAttempt = 0;
    isReconnecting = false;
    const auto* room = Room();
    const auto* current = room != nullptr ? room->CurrentRoom() : nullptr;
    Status("Successfully joined a room: " + Quoted(current != nullptr ? current->name : _roomName) + "_levelNameToLoad " +
           _levelNameToLoad);
    roomEvents._onJoinedRoom.Raise();
    _inRoom = true;
    Fire(OnJoinedRealtimeRoom);
    if (!_levelNameToLoad.empty()) {
        // A travel's room: load its level; the scene load spawns the player.
        _travelLoading = true;
        _createRoomOptions.reset();
        // The master loads through the network layer. The others pause message dispatch and load
        // the level themselves, and `_dispatchPausedForTravel` records that the pause was made
        // here.
        if (room != nullptr && room->IsMasterClient()) {
            netplay::Network::LoadRoomLevel(_levelNameToLoad);
        } else {
            netplay::Network::SetDispatchPaused(true);
            _dispatchPausedForTravel = true;
            const auto load = engine::Scenes::LoadAsync(_levelNameToLoad);
            // Catches a load that could not start or has failed by the time the call returns.
            if (!load || (load->IsDone() && load->Failed())) FailTravel("the level cannot be loaded");
        }
        return;
    }
    // A room entered around the core (the match road joins through the room client itself)
    // names the session all the same, so its scenes' rooms are named after it.
    if (current != nullptr && GetGlobalRoomName(current->name) != GetGlobalRoomName(_roomName)) _roomName = current->name;
    // The room's own name is preferred. If the client is in "Match_Cave" while `_roomName` is
    // "Arena", the session parts differ and `_roomName` has just become "Match_Cave"; in
    // "Arena_Cave" it would have stayed "Arena".
    BeginSession(current != nullptr ? current->name : _roomName);
    // Needs a prefab source, either the level list or a named prefab. The team's spawn point is
    // used when there is one, and the fixed position and rotation otherwise.
    if (autoSpawnPlayer && (useLevelListPrefab || !playerPrefab.empty())) {
        const engine::Ref<engine::SceneObject> point = GetTeamSpawnPoint(std::to_string(GameManager::MyTeamId));
        if (point) {
            SpawnPlayer(point->GetTransform().Position(), point->GetTransform().Rotation());
        } else {
            SpawnPlayer(spawnAtLoc, spawnAtRot);
        }
    }
}

// A missing room during a travel is created under the scene's individual name, and the travel goes
// on. Any other failure ends the travel and raises the scene event; the delegate fires in both
// cases.
void NetworkManager::OnJoinRoomFailed(std::int16_t code, const std::string& message) {
    _connecting = false;
    _joinRoom = false;
    Status("Failed to join room: " + std::to_string(code) + " - " + message);
    if (code == net::room::ReturnCode::RoomDoesNotExist && !_levelNameToLoad.empty()) {
        Status("Timeout seemed to have occured, attempting to re-create the room.");
        CreateRoom(GetIndividualRoomName());
    } else {
        ClearTravel();
        roomEvents._onJoinRoomFailed.Raise("Failed to join room: " + std::to_string(code) + " - " + message);
    }
    Fire(OnJoinRoomFailure, code, message);
}

// No other room is tried: pending requests and a travel are dropped before listeners hear of the
// failure, so a request they start is not wiped afterwards.
void NetworkManager::OnJoinRandomFailed(std::int16_t code, const std::string& message) {
    ClearPending();
    ClearTravel();
    Status("Failed to find a room, with error: (" + std::to_string(code) + ") " + message);
    roomEvents._onJoinRoomFailed.Raise("Failed to join room: " + std::to_string(code) + " - " + message);
    Fire(OnJoinRoomFailure, code, message);
}

void NetworkManager::OnLeftRoom() {
    _connecting = false;
    _joinRoom = false;
    Status("Left Room: " + _roomName);
    roomEvents._onLeftRoom.Raise();
    Fire(OnLeftRealtimeRoom);
    _inRoom = false;
    // Leaving the old room is a step of a travel, so the travel goes on from here. Once
    // `_travelLoading` is set the next room has been entered, and a leave report must not start
    // that step again.
    if (!_levelNameToLoad.empty() && !_travelLoading) ContinueTravel();
}

void NetworkManager::OnPlayerEntered(const net::room::Player& player) {
    playerEvents._onPlayerEnteredRoom.Raise(player);
    // The newcomer sees this player where it stands, even while its pose is not streamed.
    if (const engine::Ref<engine::SceneObject> mine = GetYourPlayer()) {
        const engine::Transform& t = mine->GetTransform();
        const auto view = netplay::Network::ViewOf(mine);
        // The rotation goes before the position, and the receiving method has to take them in that
        // order. The call goes to all others in the room, not only to the newcomer.
        if (view && !view->Rpc("SetPositionRotation", net::room::Target::Others, Extensions::ToJson(t.Rotation()),
                               Extensions::ToJson(t.Position()))) {
            base::Log::Warning(kContext, "the player's pose could not be sent to " + player.nickname);
        }
    }
    Fire(OnPlayerJoinedCurrentRoom, player);
}

void NetworkManager::OnPlayerLeft(const net::room::Player& player) {
    playerEvents._onPlayerLeftRoom.Raise(player);
    Fire(OnPlayerLeftCurrentRoom, player);
}

void NetworkManager::OnMasterClientSwitched(const net::room::Player& player) {
    if (debugging) base::Log::Info(kContext, "Switched Master Client");
    otherEvents._onMasterClientSwitched.Raise(player);
    Fire(OnClientHostSwitched, player);
}

// Tries to get back into the last room while `reconnect` is on and the attempts last;
// `OnJoinedRoom` resets the count on success. After that it gives up: travel and reconnect state
// are cleared, global naming is on again, and listeners get the cause.
void NetworkManager::OnDisconnected(net::room::DisconnectCause cause) {
    ClearPending();
    // Whatever the room reported before, a dropped client is in no room.
    _inRoom = false;
    Status("Disconnected: " + std::string(net::room::DisconnectCauseName(cause)));
    if (reconnect && _reconnectAttempt <= connect_attempts) {
        ++_reconnectAttempt;
        // Set before the call below, because `OnJoinedLobby` reads it to choose joining or
        // creating over a plain create.
        isReconnecting = true;
        Status("Reconnecting...");
        Fire(OnReconnectingToRoom);
        roomEvents._onReconnect.Raise();
        JoinOrCreateRoom(_roomName);
        return;
    }
    // Only giving up ends a travel; the retry above returns before this and keeps
    // `_levelNameToLoad`.
    ClearTravel();
    reconnect = false;
    isReconnecting = false;
    _useGlobalNaming = true;
    _reconnectAttempt = 0;
    otherEvents._onDisconnected.Raise(std::string(net::room::DisconnectCauseName(cause)));
    Fire(OnDisconnectedFromRoomService, cause);
}

// Retries like `OnDisconnected` and shares its attempt counter, so both kinds of failure use up
// the same allowance.
void NetworkManager::OnConnectionFail(net::room::DisconnectCause cause) {
    if (reconnect && _reconnectAttempt <= connect_attempts) {
        ++_reconnectAttempt;
        isReconnecting = true;
        Status("Reconnecting...");
        Fire(OnReconnectingToRoom);
        roomEvents._onReconnect.Raise();
        JoinOrCreateRoom(_roomName);
        return;
    }
    isReconnecting = false;
    ClearPending();
    ClearTravel();
    _useGlobalNaming = true;
    Status("Failed to connect, reason: " + std::string(net::room::DisconnectCauseName(cause)));
    otherEvents._onConnectionFail.Raise("Connection Failed: " + std::string(net::room::DisconnectCauseName(cause)));
    Fire(OnConnectionFailed, cause);
}

// The service was not reached at all, so this makes no retry: it drops pending requests and any
// travel, turns global naming back on and reports the cause.
void NetworkManager::OnFailedToConnectToRoomService(net::room::DisconnectCause cause) {
    isReconnecting = false;
    ClearPending();
    ClearTravel();
    _useGlobalNaming = true;
    Status("Failed to connect to the master server: " + std::string(net::room::DisconnectCauseName(cause)));
    otherEvents._onFailedToConnectToRoomService.Raise("Failed To Connect to Master Server: " +
                                                       std::string(net::room::DisconnectCauseName(cause)));
    Fire(OnFailToConnectToRoomService, cause);
}

}  // namespace game
