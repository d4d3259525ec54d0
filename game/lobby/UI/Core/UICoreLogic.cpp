/*
 * Keeps the lobby's shared state (names, chosen character, ready flags, teams, votes, scene order,
 * level to load) and moves it between the UI, the session core and the other players. UI calls
 * store a value or ask the core to act. The Send methods raise room events, and the matching
 * RoomEvent handlers change the state when an event arrives, which is why most senders leave it
 * alone. Starting sets the controller up and subscribes it; ResetEverything clears it,
 * unsubscribes and starts it again. Methods here tolerate a session core that does not exist.
 */
#include <game/lobby/UI/Core/UICoreLogic.h>

#include <game/core/GameManager.h>
#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/Core/RoomEventCodes.h>

#include <base/Log.h>
#include <engine/core/Random.h>
#include <netplay/Network.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kLog = "game.lobby";

using net::room::EventCache;
using net::room::ObjectArray;
using net::room::Receivers;
using net::room::Value;

// Fetched anew at each use and tested by the caller, since the core may be absent or replaced
// between two calls.
NetworkManager* Core() { return NetworkManager::networkManager ? NetworkManager::networkManager.Get() : nullptr; }

// Cuts white space at both ends and keeps it inside: "  My Room " becomes "My Room", and a text of
// blanks becomes empty.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

/// The room-name checks shared by public and private creation; "" when the name passes.
std::string RoomNameProblem(const std::string& name) {
    if (name.empty()) return "You must specify a room name to create a session.";
    // CreateSessionWithSavedRoomName takes the part of a listed name before its first '_' as the
    // room's name, so a name with its own '_' would be cut short there.
    if (name.find('_') != std::string::npos) return "You cannot create a room with the '_' symbol in it.";
    if (name.find(':') != std::string::npos) return "You cannot create a room with the ':' symbol in it.";
    return {};
}

/// A handler's way out of a payload it cannot read: the dispatcher drops the event.
struct BadEvent {};

// Turns a missing value into BadEvent, so a handler can read its payload in plain lines without a
// test after each one.
template <class T>
T Need(const std::optional<T>& value) {
    if (!value) throw BadEvent{};
    return *value;
}

// The payload's length is the sender's choice, so elements are reached through this check and not
// by a bare index.
const Value& At(const ObjectArray& data, std::size_t i) {
    if (i >= data.size()) throw BadEvent{};
    return data[i];
}

}  // namespace

void UICoreLogic::Serialize(engine::Archive& a) {
    a.Field("defaultLevelName", defaultLevelName);
    a.Field("selectablePlayers", selectablePlayers);
    // The stored key is OnStart, but the member needs another name because the class already has a
    // method called that.
    a.Field("OnStart", OnStartEvent);
    a.Field("OnSceneLoaded", OnSceneLoaded);
    a.Field("musicSource", musicSource);
    a.Field("soundSource", soundSource);
    a.Field("mouseEnter", mouseEnter);
    a.Field("mouseExit", mouseExit);
    a.Field("mouseClick", mouseClick);
    a.Field("finalClick", finalClick);
    a.Field("mouseEnterVolume", mouseEnterVolume);
    a.Field("mouseExitVolume", mouseExitVolume);
    a.Field("mouseClickVolume", mouseClickVolume);
    a.Field("finalClickVolume", finalClickVolume);
    a.Field("startVolume", startVolume);
    a.Field("fadeInAudio", fadeInAudio);
    a.Field("fadeInSpeed", fadeInSpeed);
    a.Field("OnNameEnterFailed", OnNameEnterFailed);
    a.Field("OnNameEnterSuccess", OnNameEnterSuccess);
    a.Field("sceneList", sceneList);
    a.Field("OnCreateRoomFailed", OnCreateRoomFailed);
    a.Field("OnCreateRoomSuccess", OnCreateRoomSuccess);
    a.Field("OnWaitToJoinRealtimeRoomsLobby", OnWaitToJoinRealtimeRoomsLobby);
    a.Field("OnStartSession", OnStartSession);
    a.Field("OnReconnecting", OnReconnecting);
    a.Field("OnNetworkError", OnNetworkError);
    a.Field("debugging", debugging);
    a.Field("loadingParent", loadingParent);
    a.Field("loadingImages", loadingImages);
    a.Field("loadingImageDisplayTime", loadingImageDisplayTime);
    a.Field("loadingPageFadeSpeed", loadingPageFadeSpeed);
    a.Field("loadingTitle", loadingTitle);
    a.Field("loadingDesc", loadingDesc);
    a.Field("mainLoadingImage", mainLoadingImage);
    a.Field("loadingTitleText", loadingTitleText);
    a.Field("loadingDescText", loadingDescText);
    a.Field("loadingBar", loadingBar);
    a.Field("OnStartLoading", OnStartLoading);
    a.Field("OnCompleteLevelLoading", OnCompleteLevelLoading);
    a.Field("OnCountdownStarted", OnCountdownStarted);
    a.Field("OnCountdownStopped", OnCountdownStopped);
    a.Field("OnReceiveRoundTime", OnReceiveRoundTime);
    a.Field("OnResetEverything", OnResetEverything);
    a.Method("SavePlayerName", &UICoreLogic::SavePlayerName);
    a.Method("SubmitSavedPlayerName", &UICoreLogic::SubmitSavedPlayerName);
    a.Method("SetPlayer", &UICoreLogic::SetPlayer);
    a.Method("SaveRoomName", &UICoreLogic::SaveRoomName);
    a.Method("SaveRoomPassword", &UICoreLogic::SaveRoomPassword);
    a.Method("ClearSavedRoomPassword", &UICoreLogic::ClearSavedRoomPassword);
    a.Method("EnableRoomNameChecking", &UICoreLogic::EnableRoomNameChecking);
    a.Method("JoinLobby", &UICoreLogic::JoinLobby);
    a.Method("JoinRoom", &UICoreLogic::JoinRoom);
    a.Method("JoinSavedRoomName", &UICoreLogic::JoinSavedRoomName);
    a.Method("JoinPrivateRoom", &UICoreLogic::JoinPrivateRoom);
    a.Method("JoinRandomPublicRoomOrCreateOne", &UICoreLogic::JoinRandomPublicRoomOrCreateOne);
    a.Method("CreateSessionWithSavedRoomName", &UICoreLogic::CreateSessionWithSavedRoomName);
    a.Method("CreatePrivateSession", &UICoreLogic::CreatePrivateSession);
    a.Method("SetRoomIsJoinable", &UICoreLogic::SetRoomIsJoinable);
    a.Method("SetRoomVisibility", &UICoreLogic::SetRoomVisibility);
    a.Method("Disconnect", &UICoreLogic::Disconnect);
    a.Method("SendReadyState", &UICoreLogic::SendReadyState);
    a.Method("SendStartSession", &UICoreLogic::SendStartSession);
    a.Method("SendEnableAutoSpawn", &UICoreLogic::SendEnableAutoSpawn);
    a.Method("SendCreatedRandomSceneList", &UICoreLogic::SendCreatedRandomSceneList);
    a.Method("SendSceneVote", &UICoreLogic::SendSceneVote);
    a.Method("SendStartCountdown", &UICoreLogic::SendStartCountdown);
    a.Method("SendStopCountdown", &UICoreLogic::SendStopCountdown);
    a.Method("SendRoundTime", &UICoreLogic::SendRoundTime);
    a.Method("SaveSceneToLoad", &UICoreLogic::SaveSceneToLoad);
    a.Method("LoadSavedLevel", &UICoreLogic::LoadSavedLevel);
    a.Method("EveryoneLoadSavedLevel", &UICoreLogic::EveryoneLoadSavedLevel);
    a.Method("EveryoneLoadLevel", &UICoreLogic::EveryoneLoadLevel);
    a.Method("EnablePlayerAutoSpawn", &UICoreLogic::EnablePlayerAutoSpawn);
    a.Method("ResetEverything", &UICoreLogic::ResetEverything);
    a.Method("RestartMusic", &UICoreLogic::RestartMusic);
    a.Method("StopMusic", &UICoreLogic::StopMusic);
    a.Method("PlayMusic", &UICoreLogic::PlayMusic);
    a.Method("EnableMusic", &UICoreLogic::EnableMusic);
    a.Method("FadeMusic", &UICoreLogic::FadeMusic);
    a.Method("SetFadeToVolume", &UICoreLogic::SetFadeToVolume);
    a.Method("LoopMusic", &UICoreLogic::LoopMusic);
    a.Method("SetMusicVolume", &UICoreLogic::SetMusicVolume);
    a.Method("PlayMouseEnter", &UICoreLogic::PlayMouseEnter);
    a.Method("PlayMouseExit", &UICoreLogic::PlayMouseExit);
    a.Method("PlayMouseClick", &UICoreLogic::PlayMouseClick);
    a.Method("PlayFinalClick", &UICoreLogic::PlayFinalClick);
    a.Method("EnableLoadingPage", &UICoreLogic::EnableLoadingPage);
    a.Method("ResetLoadingBar", &UICoreLogic::ResetLoadingBar);
    a.Method("QuitGame", &UICoreLogic::QuitGame);
    a.Method("EnableChatboxSlideOut", &UICoreLogic::EnableChatboxSlideOut);
    a.Method("EnableChatBoxVisibility", &UICoreLogic::EnableChatBoxVisibility);
    a.Method("SavePlayerUIs", &UICoreLogic::SavePlayerUIs);
    a.Method("ClearPlayerUIs", &UICoreLogic::ClearPlayerUIs);
    a.Method("RefreshPlayerUIs", &UICoreLogic::RefreshPlayerUIs);
    a.Method("EnableSavedPlayerUI", &UICoreLogic::EnableSavedPlayerUI);
    a.Method("MouseSelect", &UICoreLogic::MouseSelect);
}

void UICoreLogic::Debug(const std::string& line) const {
    if (debugging) base::Log::Info(kLog, "UICoreLogic: " + line);
}

void UICoreLogic::OnCreate() {}

void UICoreLogic::OnStart() { Starting(); }

void UICoreLogic::OnDestroyed() { Unsubscribe(); }

// Runs at the first start and again at the end of ResetEverything, so all it sets must bear being
// set twice. Listeners of OnStartEvent run before the room events are subscribed and before the
// scene order exists.
void UICoreLogic::Starting() {
    // With the fade on, the music has to begin silent for there to be something to fade in.
    if (musicSource) musicSource->SetVolume(fadeInAudio ? 0.0f : startVolume);
    _savedLevelName = defaultLevelName;
    OnStartEvent.Raise();
    Subscribe();
    CreateRandomSceneList();
    _playerName = GameManager::PlayerName();
    // The stored name goes through the same checks as a typed one, so a player without a name gets
    // OnNameEnterFailed right at the start.
    SubmitSavedPlayerName();
}

void UICoreLogic::Subscribe() {
    // Guards against a double subscription, which would make each event arrive twice.
    if (subscribed_) return;
    subscribed_ = true;
    // The result is kept because the later removal, and the handling in OnEvent, depend on whether
    // the registration took place.
    listening_ = netplay::Network::AddCallbackTarget(engine::Ref<engine::Component>(this));
    if (!listening_) base::Log::Warning(kLog, "the lobby controller found no room client; room events will not reach it");
    sceneLoaded_ = engine::Scenes::Loaded().AddListener(engine::Ref<UICoreLogic>(this), &UICoreLogic::SceneLoaded);
    if (NetworkManager* core = Core()) {
        // The listeners hold a reference they can test, not a bare this, so a call that comes
        // after the controller is gone does nothing.
        const engine::Ref<UICoreLogic> self(this);
        entered_ = core->playerEvents._onPlayerEnteredRoom.AddListener([self](const net::room::Player& p) {
            if (self) self->AddNewPlayerToPlayerReadyList(p);
        });
        left_ = core->playerEvents._onPlayerLeftRoom.AddListener([self](const net::room::Player& p) {
            if (self) self->RemovePlayerToPlayerReadyList(p);
        });
        reconnect_ = core->roomEvents._onReconnect.AddListener([self] {
            if (self) self->ReconnectingToLastRoom();
        });
    }
}

void UICoreLogic::Unsubscribe() {
    if (!subscribed_) return;
    subscribed_ = false;
    // RoomEvent_STARTSESSION may have removed the target already; listening_ tells whether there
    // is still something to remove.
    if (listening_) netplay::Network::RemoveCallbackTarget(engine::Ref<engine::Component>(this));
    listening_ = false;
    engine::Scenes::Loaded().RemoveListener(sceneLoaded_);
    if (NetworkManager* core = Core()) {
        core->playerEvents._onPlayerEnteredRoom.RemoveListener(entered_);
        core->playerEvents._onPlayerLeftRoom.RemoveListener(left_);
        core->roomEvents._onReconnect.RemoveListener(reconnect_);
    }
}

// The order matters: state is cleared first, then the subscriptions go, then OnResetEverything
// tells the listeners, and Starting fills in the defaults last. Clearing after Starting would wipe
// the default level and the new scene order.
void UICoreLogic::ResetEverything() {
    _roomName.clear();
    _roomPassword.clear();
    if (NetworkManager* core = Core()) core->cachedRoomList.clear();
    _playersReady.clear();
    _teamData.clear();
    _sceneVotes.clear();
    _randomSceneList.clear();
    _playerVoiceChatViews.clear();
    _savedLevelName.clear();
    _selectedLoadImageIndex = 0;
    _selectedDescTextIndex = 0;
    ClearPlayerUIs();
    // Puts the core's prefab back to the first selectable player, if the list has one.
    SetPlayer(0);
    // Without this, Subscribe inside Starting would return early. It also lets a controller that
    // stopped listening at a session start register again.
    Unsubscribe();
    OnResetEverything.Raise();
    Starting();
}

// ---- naming and characters ----

void UICoreLogic::SavePlayerName(std::string name) { _playerName = std::move(name); }

// The tests run in order and report one problem at a time, so a name with both ':' and '_' hears
// about the ':' first. A refused name stays in _playerName but is not passed to the core.
void UICoreLogic::SubmitSavedPlayerName() {
    if (_playerName.empty()) {
        OnNameEnterFailed.Raise("You must enter a name to continue.");
    } else if (_playerName.find(':') != std::string::npos) {
        OnNameEnterFailed.Raise("Name contains ':' which is not allowed.");
    } else if (_playerName.find('_') != std::string::npos) {
        OnNameEnterFailed.Raise("Name contains '_' which is not allowed.");
    } else {
        if (NetworkManager* core = Core()) core->SetPlayerName(_playerName);
        Debug("player name " + _playerName);
        OnNameEnterSuccess.Raise();
    }
}

void UICoreLogic::SetPlayer(int index) {
    // The index is stored unchecked, while the prefab changes only for an index in range: with 3
    // players, index 3 is remembered and the prefab stays as it was.
    _setPlayerIndex = index;
    NetworkManager* core = Core();
    if (core && index >= 0 && static_cast<std::size_t>(index) < selectablePlayers.size()) {
        core->playerPrefab = selectablePlayers[static_cast<std::size_t>(index)];
    }
}

// Answers with the prefab the core holds, not with the stored index, so it shows the last choice
// that was in range.
std::string UICoreLogic::GetSetPlayer() const {
    const NetworkManager* core = Core();
    return core ? core->playerPrefab : std::string();
}

// ---- rooms ----

void UICoreLogic::JoinLobby() {
    if (NetworkManager* core = Core()) core->JoinLobby();
}

void UICoreLogic::JoinRoom(std::string name) {
    if (NetworkManager* core = Core()) core->JoinRoom(name);
    OnWaitToJoinRealtimeRoomsLobby.Raise();
}

// With a password, the join goes through a property match on name, password and public type;
// without one, the room is asked for by its name alone.
void UICoreLogic::JoinSavedRoomName(bool useSavedPassword) {
    if (NetworkManager* core = Core()) {
        if (useSavedPassword) {
            core->JoinRandomRoom({{"RN", Value(_roomName)}, {"PW", Value(_roomPassword)}, {"RT", Value("PUBLIC")}});
        } else {
            core->JoinRoom(_roomName);
        }
    }
    OnWaitToJoinRealtimeRoomsLobby.Raise();
}

void UICoreLogic::JoinPrivateRoom() {
    if (NetworkManager* core = Core()) {
        // The same match as for a public room with a password, except that the type must be
        // PRIVATE.
        core->JoinRandomRoom({{"RN", Value(_roomName)}, {"PW", Value(_roomPassword)}, {"RT", Value("PRIVATE")}});
    }
}

// Returns at once; the join or the creation happens later in the routine, after the client has
// reached the lobby.
void UICoreLogic::JoinRandomPublicRoomOrCreateOne() { StartRoutine(WaitForRandomJoin()); }

engine::Routine UICoreLogic::WaitForRandomJoin() {
    // Named before the wait: gcc 12 loses a lambda built inside co_await.
    engine::Until wait10([] { return lobby::Room() && lobby::Room()->State() == net::room::ClientState::JoinedLobby; });
    // There is no time limit: the routine stays here until the client reports JoinedLobby.
    co_await std::move(wait10);
    co_await engine::Seconds(0.05);
    // Fetched after both waits, because a pointer taken before them could be out of date by now.
    NetworkManager* core = Core();
    if (!core) co_return;
    for (const auto& [name, info] : core->cachedRoomList) {
        const auto type = info.lobbyProperties.find("RT");
        const bool isPublic = type != info.lobbyProperties.end() && type->second.Or<std::string>("") == "PUBLIC";
        // A room counts when it is public and has a free place by the core's own limit: at a limit
        // of 4, a room with 4 players is passed over.
        if (isPublic && info.playerCount < core->maxPlayerPerRoom) {
            // An empty saved name matches any public room: a nameless "RN" would match none
            // but the rooms created without a name.
            net::room::Properties expected{{"RT", Value("PUBLIC")}};
            if (!_roomName.empty()) expected.emplace("RN", Value(_roomName));
            // The loop only establishes that a candidate exists. Which room is joined is left to
            // the core's matching, so the first hit ends the search.
            core->JoinRandomRoom(expected);
            co_return;
        }
    }
    _roomName.clear();
    _roomPassword.clear();
    // The name was just emptied, and the name check would refuse an empty one, so it is switched
    // off before creating.
    EnableRoomNameChecking(false);
    CreateSessionWithSavedRoomName(false);
}

void UICoreLogic::CreateSessionWithSavedRoomName(bool /*useSavedPassword*/) {
    // Trimmed before the checks, so that a name of blanks counts as empty and the comparison below
    // sees the name that will be used.
    _roomName = Trimmed(_roomName);
    if (_roomNameChecking) {
        if (const std::string problem = RoomNameProblem(_roomName); !problem.empty()) {
            OnCreateRoomFailed.Raise(problem);
            return;
        }
    }
    NetworkManager* core = Core();
    if (!core) return;
    // The cached list is consulted only while in the lobby; elsewhere the name is not compared
    // with other rooms.
    if (lobby::InLobby()) {
        for (const auto& [name, info] : core->cachedRoomList) {
            // Compares the part before the first '_': a listed "Arena_17" clashes with "Arena". A
            // name without '_' is compared whole, since substr then runs to the end.
            if (name.substr(0, name.find('_')) == _roomName) {
                OnCreateRoomFailed.Raise("A session with that name already exists, choose another.");
                return;
            }
        }
    }
    Debug("creating the public room " + _roomName);
    // The saved password is stored with the room even when empty. RT is what later separates
    // public from private rooms, and RN carries the name for property matches.
    core->CreateRoom(_roomName, std::nullopt,
                     {{"PW", Value(_roomPassword)}, {"RN", Value(_roomName)}, {"RT", Value("PUBLIC")}},
                     {"PW", "RN", "RT"});
    // Tells listeners that the request was handed to the core; the call's outcome is not examined
    // here.
    OnCreateRoomSuccess.Raise();
}

void UICoreLogic::CreatePrivateSession() {
    // The check runs here whatever _roomNameChecking says, so a private room needs a name in any
    // case.
    if (const std::string problem = RoomNameProblem(_roomName); !problem.empty()) {
        OnCreateRoomFailed.Raise(problem);
        return;
    }
    NetworkManager* core = Core();
    if (!core) return;
    Debug("creating the private room " + _roomName);
    core->CreateRoom(_roomName, std::nullopt,
                     {{"PW", Value(_roomPassword)}, {"RN", Value(_roomName)}, {"RT", Value("PRIVATE")}},
                     {"PW", "RN", "RT"});
    OnCreateRoomSuccess.Raise();
}

void UICoreLogic::SetRoomIsJoinable(bool open) {
    if (NetworkManager* core = Core()) core->SetRoomIsOpen(open);
}

void UICoreLogic::SetRoomVisibility(bool visible) {
    if (NetworkManager* core = Core()) core->SetRoomVisibility(visible);
}

void UICoreLogic::SaveRoomList() {}

const std::map<std::string, net::room::RoomInfo>& UICoreLogic::GetRoomList() {
    SaveRoomList();
    NetworkManager* core = Core();
    // Returns a reference to the core's own map, not a copy, so it changes with the core and must
    // not be held beyond it. The empty member stands in so that there is something to refer to
    // without a core.
    return core ? core->cachedRoomList : _emptyRooms;
}

void UICoreLogic::Disconnect() {
    // The reset comes first and ends in Starting, so by the time the core disconnects the
    // controller is already back in its opening state.
    ResetEverything();
    if (NetworkManager* core = Core()) core->Disconnect();
}

void UICoreLogic::NetworkErrorOccured(std::string message) { OnNetworkError.Raise(message); }

void UICoreLogic::ReconnectingToLastRoom() { OnReconnecting.Raise(); }

// ---- the room events ----

bool UICoreLogic::Raise(std::uint8_t code, ObjectArray payload, Receivers receivers, EventCache cache) {
    net::room::RoomClient* room = lobby::Room();
    // Events exist only inside a room. The false result lets a caller such as SendSceneVote keep
    // its state unchanged.
    if (!room || !room->InRoom()) {
        Debug("not in a room; event " + std::to_string(code) + " not sent");
        return false;
    }
    return room->RaiseEvent(code, Value(std::move(payload)), receivers, cache, true);
}

void UICoreLogic::SendReadyState(bool ready) {
    net::room::RoomClient* room = lobby::Room();
    // The payload names the sender because receivers compare it with the id of the actor that
    // raised the event and drop a mismatch.
    const std::string me = room ? room->LocalPlayer().userId : std::string();
    (void)Raise(RoomEventCodes::WK_EVENT_READYUP, {Value(ready), Value(me)}, Receivers::All, EventCache::Sender);
}

void UICoreLogic::SendStartSession() {
    // Receivers ignore this code from anyone but the master, so other clients do not send it.
    if (!lobby::IsMaster()) return;
    (void)Raise(RoomEventCodes::WK_EVENT_STARTSESSION, {Value(true)}, Receivers::All, EventCache::Global);
}

void UICoreLogic::SendEnableAutoSpawn(bool enabled) {
    (void)Raise(RoomEventCodes::WK_EVENT_AUTOSPAWN, {Value(enabled)}, Receivers::All, EventCache::Sender);
}

// Goes to the others only, since SaveSceneToLoad has already stored the name on this client.
void UICoreLogic::SendSceneChangeInfo(std::string sceneName) {
    (void)Raise(RoomEventCodes::WK_EVENT_MAPCHANGE, {Value(std::move(sceneName))}, Receivers::Others, EventCache::Sender);
}

// Shares this client's order so that all players see the same one. Receivers accept it from the
// master alone, so it has an effect only when the master calls it.
void UICoreLogic::SendCreatedRandomSceneList() {
    (void)Raise(RoomEventCodes::WK_EVENT_RANDOMSCENELIST, {Value(ToJsonText(RoomListWrapper{_randomSceneList}))},
                Receivers::All, EventCache::Sender);
}

void UICoreLogic::SendSceneVote(int sceneIndex) {
    // A repeated vote for the same scene would be counted as withdrawn and cast again, so it is
    // not sent.
    if (sceneIndex == _myPrevVote) return;
    if (sceneIndex < 0 || static_cast<std::size_t>(sceneIndex) >= sceneList.size()) {
        base::Log::Warning(kLog, "a vote for scene " + std::to_string(sceneIndex) + " of " +
                                     std::to_string(sceneList.size()) + "; not sent");
        return;
    }
    // Empty on the first vote, when _myPrevVote is -1. After a vote for scene 2, a vote for scene
    // 0 sends the names of both, and receivers move one vote from the first to the second.
    const std::string previous = _myPrevVote >= 0 && static_cast<std::size_t>(_myPrevVote) < sceneList.size()
                                     ? sceneList[static_cast<std::size_t>(_myPrevVote)].sceneName
                                     : std::string();
    if (Raise(RoomEventCodes::WK_EVENT_SCENEVOTE,
              {Value(previous), Value(sceneList[static_cast<std::size_t>(sceneIndex)].sceneName)}, Receivers::All,
              EventCache::Sender)) {
        // Remembered only once the event was sent; otherwise a later vote would withdraw one that
        // nobody had counted.
        _myPrevVote = sceneIndex;
    }
}

void UICoreLogic::SendStartCountdown(float seconds) {
    (void)Raise(RoomEventCodes::WK_EVENT_STARTCOUNTDOWN, {Value(true), Value(seconds)}, Receivers::All, EventCache::Sender);
}

// Uses the same event code as the start; the leading false tells them apart. The zero is still
// needed, because the handler reads two elements in both cases.
void UICoreLogic::SendStopCountdown() {
    (void)Raise(RoomEventCodes::WK_EVENT_STARTCOUNTDOWN, {Value(false), Value(0.0f)}, Receivers::All, EventCache::Sender);
}

void UICoreLogic::SendRoundTime(float seconds) {
    (void)Raise(RoomEventCodes::WK_EVENT_ROUNDTIME, {Value(seconds)}, Receivers::All, EventCache::Sender);
}

void UICoreLogic::SendUpdateVoiceView(std::string userId, int viewId) {
    (void)Raise(RoomEventCodes::WK_EVENT_VOICEVIEW, {Value(std::move(userId)), Value(static_cast<std::int32_t>(viewId))},
                Receivers::All, EventCache::Global);
}

void UICoreLogic::SendTeamChange(std::string userId, std::string teamName) {
    (void)Raise(RoomEventCodes::WK_EVENT_TEAMCHANGE, {Value(std::move(userId)), Value(std::move(teamName))}, Receivers::All,
                EventCache::Sender);
}

void UICoreLogic::KickPlayer(std::string userId) { StartRoutine(VisualKickPlayer(std::move(userId))); }

// Tells the room first and kicks after a pause, so the player is still a member when the notice
// goes out. The id is taken by value because the routine outlives the call that started it.
engine::Routine UICoreLogic::VisualKickPlayer(std::string userId) {
    (void)Raise(RoomEventCodes::WK_EVENT_KICKPLAYER, {Value(userId)}, Receivers::Others, EventCache::None);
    co_await engine::Seconds(0.1);
    // The core is looked up after the pause, as it may have gone in the meantime.
    if (NetworkManager* core = Core()) core->KickPlayer(userId);
}

void UICoreLogic::OnEvent(const net::room::EventData& event) {
    // After a session start listening_ is false, and an event that still arrives is ignored.
    if (listening_) RecievedRoomEvent(event);
}

// Sorts an event by its code to one handler. Handlers read and check the payload before they
// change anything, so a BadEvent thrown on the way leaves the state as it was.
void UICoreLogic::RecievedRoomEvent(const net::room::EventData& event) {
    const ObjectArray* data = event.payload.As<ObjectArray>();
    // The events raised here carry an array, so any other payload cannot be one of them.
    if (!data) return;
    // Codes only the master may raise: the relay refuses some, the rest are checked here.
    const bool fromMaster = lobby::IsMasterActor(event.sender);
    try {
        switch (event.code) {
            case RoomEventCodes::WK_EVENT_READYUP: RoomEvent_READUP(*data, event); break;
            case RoomEventCodes::WK_EVENT_TEAMCHANGE: RoomEvent_TEAMCHANGE(*data, event); break;
            case RoomEventCodes::WK_EVENT_STARTSESSION:
                if (fromMaster) RoomEvent_STARTSESSION(*data);
                break;
            case RoomEventCodes::WK_EVENT_AUTOSPAWN:
                if (fromMaster) RoomEvent_AUTOSPAWN(*data);
                break;
            case RoomEventCodes::WK_EVENT_KICKPLAYER:
                if (fromMaster) RoomEvent_KICKPLAYER(*data);
                break;
            case RoomEventCodes::WK_EVENT_MAPCHANGE:
                if (fromMaster) RoomEvent_MAPCHANGE(*data);
                break;
            case RoomEventCodes::WK_EVENT_RANDOMSCENELIST:
                if (fromMaster) RoomEvent_RANDOMSCENELIST(*data);
                break;
            case RoomEventCodes::WK_EVENT_SCENEVOTE: RoomEvent_SCENEVOTE(*data); break;
            case RoomEventCodes::WK_EVENT_STARTCOUNTDOWN: RoomEvent_STARTCOUNTDOWN(*data); break;
            case RoomEventCodes::WK_EVENT_ROUNDTIME: RoomEvent_ROUNDTIME(*data); break;
            case RoomEventCodes::WK_EVENT_VOICEVIEW:
                if (fromMaster) RoomEvent_VOICEVIEW(*data);
                break;
            default: break;
        }
    } catch (const BadEvent&) {
        // The exception ends here and does not reach the room client's dispatch; the event only
        // shows up in the log when debugging is on.
        Debug("room event " + std::to_string(event.code) + " with a payload it cannot read; dropped");
    }
}

void UICoreLogic::RoomEvent_READUP(const ObjectArray& data, const net::room::EventData& event) {
    const bool ready = Need(lobby::ReadBool(At(data, 0)));
    const std::string userId = Need(lobby::ReadText(At(data, 1)));
    // A member speaks for itself only.
    if (userId != lobby::UserIdOf(event.sender)) throw BadEvent{};
    _playersReady[userId] = ready;
}

void UICoreLogic::RoomEvent_TEAMCHANGE(const ObjectArray& data, const net::room::EventData& event) {
    const std::string userId = Need(lobby::ReadText(At(data, 0)));
    const std::string team = Need(lobby::ReadText(At(data, 1)));
    // A player may change their own team, and the master may change anyone's; another sender's
    // change is dropped.
    if (userId != lobby::UserIdOf(event.sender) && !lobby::IsMasterActor(event.sender)) throw BadEvent{};
    AddToTeamData(userId, team);
    teamsUpdated.Raise();
}

void UICoreLogic::RoomEvent_STARTSESSION(const ObjectArray& data) {
    // Read before the target is removed, so an unreadable payload does not end the listening.
    const bool start = Need(lobby::ReadBool(At(data, 0)));
    // The session starts once: later lobby events belong to the level's rooms.
    if (listening_) netplay::Network::RemoveCallbackTarget(engine::Ref<engine::Component>(this));
    // Keeps OnEvent and Unsubscribe in step with the removal. The flag drops even when the payload
    // says false; only the OnStartSession call depends on it.
    listening_ = false;
    if (start) OnStartSession.Raise();
}

void UICoreLogic::RoomEvent_AUTOSPAWN(const ObjectArray& data) { EnablePlayerAutoSpawn(Need(lobby::ReadBool(At(data, 0)))); }

// The notice reaches the other members too, so each client compares the id with its own and only
// the one addressed shows the message. The removal itself is done by the core of the client that
// kicks.
void UICoreLogic::RoomEvent_KICKPLAYER(const ObjectArray& data) {
    const std::string userId = Need(lobby::ReadText(At(data, 0)));
    const auto* room = lobby::Room();
    if (room && userId == room->LocalPlayer().userId) NetworkErrorOccured("You have been kicked from the room");
}

void UICoreLogic::RoomEvent_MAPCHANGE(const ObjectArray& data) { _savedLevelName = Need(lobby::ReadText(At(data, 0))); }

void UICoreLogic::RoomEvent_RANDOMSCENELIST(const ObjectArray& data) {
    // A list of scenes easily outgrows the default bound of 128 bytes, so this text may have up to
    // 65536.
    const std::string text = Need(lobby::ReadText(At(data, 0), 64 * 1024));
    const std::optional<std::vector<std::string>> names = SceneNamesFromJsonText(text);
    if (!names) throw BadEvent{};
    std::vector<SceneOption> received;
    for (const std::string& name : *names) {
        const auto local = std::find_if(sceneList.begin(), sceneList.end(),
                                        [&](const SceneOption& o) { return o.sceneName == name; });
        // A scene this client does not have: the whole list is refused, the old one stays.
        if (local == sceneList.end()) throw BadEvent{};
        // Takes the local entry, not just the name, so the picture comes from this client's own
        // list.
        received.push_back(*local);
    }
    // Replaced in one step after the last name was found, so a refused list leaves no half-filled
    // order behind.
    _randomSceneList = std::move(received);
}

// Moves one vote: with A at 2 and B absent, an event with previous A and next B leaves A at 1 and
// B at 1. An empty previous name marks a first vote, which only adds.
void UICoreLogic::RoomEvent_SCENEVOTE(const ObjectArray& data) {
    const std::string previous = Need(lobby::ReadText(At(data, 0)));
    const std::string next = Need(lobby::ReadText(At(data, 1)));
    const auto known = [this](const std::string& name) {
        return std::any_of(sceneList.begin(), sceneList.end(), [&](const SceneOption& o) { return o.sceneName == name; });
    };
    // Both names must be in the local scene list, so the tally cannot grow with invented scenes.
    if (next.empty() || !known(next) || (!previous.empty() && !known(previous))) throw BadEvent{};
    if (!previous.empty()) {
        for (auto& [name, count] : _sceneVotes) {
            // The count stops at 0, since a client that missed the earlier vote would otherwise go
            // negative.
            if (name == previous && count > 0) --count;
        }
    }
    const auto it = std::find_if(_sceneVotes.begin(), _sceneVotes.end(), [&](const auto& e) { return e.first == next; });
    if (it == _sceneVotes.end()) {
        _sceneVotes.emplace_back(next, 1);
    } else {
        ++it->second;
    }
    // Only the master picks the winner, and the others learn it through the map change event;
    // otherwise each client would announce a result of its own.
    if (lobby::IsMaster()) ResolveVote();
}

void UICoreLogic::ResolveVote() {
    // The most votes wins; a tie goes to the scene that came first in the scene list.
    std::string best;
    // Starting at 0 with a strict comparison means a scene without votes cannot win, and an equal
    // count does not displace an earlier one: counts of 2, 3 and 3 give the second scene.
    std::int32_t bestCount = 0;
    for (const SceneOption& option : sceneList) {
        const int count = GetSceneVotes(option.sceneName);
        if (count > bestCount) {
            best = option.sceneName;
            bestCount = count;
        }
    }
    // No votes keeps the present level, and an unchanged winner is not announced again.
    if (best.empty() || best == _savedLevelName) return;
    SaveSceneToLoad(best);
}

void UICoreLogic::RoomEvent_STARTCOUNTDOWN(const ObjectArray& data) {
    const bool started = Need(lobby::ReadBool(At(data, 0)));
    // Read for a stop as well, so a stop event without a number is dropped as unreadable.
    const double seconds = Need(lobby::ReadNumber(At(data, 1)));
    if (started) {
        OnCountdownStarted.Raise(static_cast<float>(seconds));
    } else {
        OnCountdownStopped.Raise();
    }
}

void UICoreLogic::RoomEvent_ROUNDTIME(const ObjectArray& data) {
    OnReceiveRoundTime.Raise(static_cast<float>(Need(lobby::ReadNumber(At(data, 0)))));
}

void UICoreLogic::RoomEvent_VOICEVIEW(const ObjectArray& data) {
    const std::string userId = Need(lobby::ReadText(At(data, 0)));
    const std::int32_t viewId = Need(lobby::ReadInt(At(data, 1)));
    // A later event for the same player replaces the id, so there is one view per user.
    _playerVoiceChatViews[userId] = viewId;
    voiceViewUpdated.Raise();
}

// ---- ready, teams, votes, scenes ----

bool UICoreLogic::PlayerIsReady(const std::string& userId) const {
    const auto it = _playersReady.find(userId);
    // A player without an entry counts as not ready.
    return it != _playersReady.end() && it->second;
}

bool UICoreLogic::AllPlayersReady() const {
    if (!lobby::InRoom()) return false;
    const auto ready = std::count_if(_playersReady.begin(), _playersReady.end(), [](const auto& e) { return e.second; });
    // Compares ready entries with the room's head count, so a member who has no entry yet holds
    // the result at false: 2 ready entries among 3 players are not enough.
    return ready == lobby::PlayerCount();
}

// Also resets a player who comes back, whose earlier ready state no longer holds.
void UICoreLogic::AddNewPlayerToPlayerReadyList(const net::room::Player& player) { _playersReady[player.userId] = false; }

// Needed for AllPlayersReady: if one of 3 ready players left and the entry stayed, 3 ready entries
// would face a head count of 2 and the test would fail.
void UICoreLogic::RemovePlayerToPlayerReadyList(const net::room::Player& player) { _playersReady.erase(player.userId); }

std::string UICoreLogic::GetUserTeamName(const std::string& userId) const {
    const auto it = _teamData.find(userId);
    return it != _teamData.end() ? it->second : std::string();
}

int UICoreLogic::GetSceneVotes(const std::string& sceneName) const {
    const auto it = std::find_if(_sceneVotes.begin(), _sceneVotes.end(), [&](const auto& e) { return e.first == sceneName; });
    return it != _sceneVotes.end() ? it->second : 0;
}

void UICoreLogic::ClearSceneVoteList() {
    _sceneVotes.clear();
    // Forgets this client's own vote along with the tally, so that the next vote is sent as a
    // first one and may name the same scene again.
    _myPrevVote = -1;
}

// Builds a shuffled order by drawing from a copy that shrinks, so each entry of the scene list is
// used once. The list itself keeps its order, which vote indices and ties depend on.
void UICoreLogic::CreateRandomSceneList() {
    _randomSceneList.clear();
    std::vector<SceneOption> copy = sceneList;
    for (std::size_t i = 0; i < sceneList.size(); ++i) {
        // The upper bound must be exclusive, since the result is used as an index: with 3 entries
        // left it may be 0, 1 or 2.
        const auto pick = static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(copy.size())));
        _randomSceneList.push_back(copy[pick]);
        copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(pick));
    }
}

// An index out of range gives an option with an empty name and no log line, unlike GetSceneNumber.
SceneOption UICoreLogic::GetRandomSceneNumber(int i) const {
    if (i >= 0 && static_cast<std::size_t>(i) < _randomSceneList.size()) return _randomSceneList[static_cast<std::size_t>(i)];
    return SceneOption{};
}

SceneOption UICoreLogic::GetSceneNumber(int i) const {
    if (i >= 0 && static_cast<std::size_t>(i) < sceneList.size()) return sceneList[static_cast<std::size_t>(i)];
    base::Log::Warning(kLog, "scene " + std::to_string(i) + " of " + std::to_string(sceneList.size()) + " asked for");
    return SceneOption{};
}

void UICoreLogic::SaveSceneToLoad(std::string name) {
    // Stored before the name is moved into the event; the other way round, the saved name would be
    // taken from a moved-from string.
    _savedLevelName = name;
    SendSceneChangeInfo(std::move(name));
}

int UICoreLogic::GetPlayerVoiceView(const std::string& userId) const {
    const auto it = _playerVoiceChatViews.find(userId);
    return it != _playerVoiceChatViews.end() ? it->second : lobby::kNoVoiceView;
}

// ---- travel ----

void UICoreLogic::LoadSavedLevel() {
    // The name is empty when no default level is set and nothing was chosen or received, and then
    // no travel starts.
    if (_savedLevelName.empty()) return;
    if (NetworkManager* core = Core()) core->NetworkLoadLevel(_savedLevelName, "", false);
}

void UICoreLogic::EveryoneLoadSavedLevel() { LoadSavedLevel(); }

void UICoreLogic::EveryoneLoadLevel(std::string name) {
    // Raised on this client before the load is requested, and even without a core; LoadSavedLevel
    // raises nothing.
    OnStartSession.Raise();
    if (NetworkManager* core = Core()) core->NetworkLoadLevel(name, "", false);
}

void UICoreLogic::EnablePlayerAutoSpawn(bool enabled) {
    // The setting lives in the core, so without one the request is dropped and not kept for later.
    if (NetworkManager* core = Core()) core->autoSpawnPlayer = enabled;
}

}  // namespace game
