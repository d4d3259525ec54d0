// The socket session: requests and their replies, the login after every connect, the pushes.
#include <game/server/GeneralFunction.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/home/HomeScene/News/NewsManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/player/MyPlayerDamageManager.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/EmptySceneManager.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/ChatUI/ChatPopup.h>
#include <game/social/CustomRoom/CustomRoomManager.h>
#include <game/social/FriendsAndParty/Friends/FriendsListUIManager.h>
#include <game/social/FriendsAndParty/Friends/FriendsManager.h>
#include <game/social/FriendsAndParty/Party/PartyUI.h>
#include <game/social/GameRequestPopup.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <algorithm>

namespace game {

namespace {

// Runs the socket session from connection to log-out. StartSocket registers the handlers once and
// connects; each connect sends a login, whose reply goes to OnLoginOrGetDetails, and that stores
// it in lastLoginData and leads the player back into an unfinished match or to the home scene.
// Requests go out through EmitSocketEvent, which adds the identity fields and hands the decoded
// reply to the caller. Server pushes are mostly decoded in place by DecodePush and then passed to
// whichever screen is present. Failed logins and connections are retried by named timers that
// StopSocket cancels.
constexpr std::string_view kLog = "game.socket";
// Also the wait before a new connection attempt in OnConnectError when there is no socket
// component to give its own delay.
constexpr double kLoginRetrySeconds = 5;
/// The installed-content report waits for busy bundles at most this many checks (1 s apart).
constexpr int kMaxDownloadReportPostpones = 60;

// Counts across the scheduled runs of UpdateDownloadLevel and goes back to 0 as soon as one run
// gets past the wait.
thread_local int downloadReportPostpones = 0;

/// The decoded content of an acknowledgement item or push. A plain server's "Data" arrives as
/// JSON text: it is parsed here, so plain replies read like enciphered ones.
base::Json DecodeEnvelope(const base::Json& item) {
    base::Json decoded = ExtentionMethods::DecryptEventResponceJson(item);
    if (decoded.is_string()) {
        // Only text that parses to an object is unwrapped. Any other text is returned as it came,
        // and DecodePush then turns it into an empty object.
        if (auto parsed = base::json::TryParse(decoded.get<std::string>()); parsed && parsed->is_object()) {
            return *parsed;
        }
    }
    return decoded;
}

// Any other mode, story mode included, answers false. The answer decides how CheckRejoinFlow
// resumes a match and whether OnError leaves for the empty scene.
bool IsTeamMode(GameMode mode) { return mode == GameMode::DeathMatch || mode == GameMode::MineralHuntMode; }

}  // namespace

// Reads the three values at the moment of the call. The socket keeps what it was given, so
// RefreshSocketAuth has to hand over a new set after one of them changes.
base::Json GeneralFunction::SocketAuth() {
    return base::Json{{"UserId", GameManager::UserId()},
                      {"DeviceId", GameManager::DeviceId()},
                      {"LoginToken", GameManager::LoginToken()}};
}

// Does nothing before the instance or its socket exists; StartSocket sets fresh values itself
// before it connects.
void GeneralFunction::RefreshSocketAuth() {
    if (intance && intance->socketIo) intance->socketIo->SetAuth(SocketAuth());
}

// The same two fields that EmitSocketEvent adds to a payload that lacks them.
base::Json GeneralFunction::SessionKeys() {
    return base::Json{{"UserId", GameManager::UserId()}, {"DeviceId", GameManager::DeviceId()}};
}

// Sends one request and reports back through responceAction. The callback gets StatusCode 0 when
// there is no socket or no acknowledgement, and it is not called at all on a 401. Without a socket
// it runs before this method returns, so a caller must not count on it coming later.
void GeneralFunction::EmitSocketEvent(std::string_view eventName, const base::Json& sendData,
                                      ResponseCallback responceAction) {
    // Anything but an object is replaced by an empty one so the identity fields can be added. A
    // UserId or DeviceId given by the caller wins over the stored one.
    base::Json payload = sendData.is_object() ? sendData : base::Json::object();
    if (!payload.contains("UserId")) payload["UserId"] = GameManager::UserId();
    if (!payload.contains("DeviceId")) payload["DeviceId"] = GameManager::DeviceId();
    const std::string name(eventName);
    base::Log::Info(kLog, "[Socket] Client Emit " + name + " : " + base::json::Dump(payload));
    if (!socketIo) {
        base::Log::Error(kLog, "[Socket] no socket component; " + name + " not sent");
        if (responceAction) responceAction(ServiceResponse(base::Json{{"StatusCode", 0}, {"Message", "No netwrok!"}}));
        return;
    }
    // The acknowledgement can come long after this call, so the closure holds its own handle and
    // tests it before use.
    const engine::Ref<GeneralFunction> self(this);
    socketIo->Emit(name, ExtentionMethods::EncryptEventSendJson(payload),
                   [self, name, responceAction = std::move(responceAction)](const base::Json& items) {
                       if (items.empty()) {
                           // No answer came: the caller still hears back, with a failure.
                           base::Log::Warning(kLog, "[Socket] Client Emit Responce " + name + " : no acknowledgement");
                           if (responceAction) {
                               responceAction(ServiceResponse(base::Json{{"StatusCode", 0}, {"Message", "No netwrok!"}}));
                           }
                           return;
                       }
                       // Just the first acknowledgement item is read; further ones are ignored.
                       const ServiceResponse reply(DecodeEnvelope(items[0]));
                       base::Log::Info(kLog, "[Socket] Client Emit Responce " + name + " : " + base::json::Dump(reply.Json()));
                       ServiceResponse::NoteIfRefused(name, reply);
                       // The session is no longer valid, so the log-out replaces the caller's
                       // callback. Callers must not keep clean-up that a log-out also needs in
                       // that callback.
                       if (reply.StatusCode() == 401) {
                           if (self) {
                               self->ShowToast(reply.Message(), 2.5f, true);
                               self->Logout();
                           }
                           return;
                       }
                       if (responceAction) responceAction(reply);
                   });
}

// Expects socketIo to exist, which StartSocket checks first. The stored handlers also serve as the
// mark that registration has been done.
void GeneralFunction::RegisterSocketHandler(std::string_view name, std::function<void(SocketEvent&)> handler) {
    SocketHandler wrapped = MakeSocketHandler(std::move(handler));
    socketHandlers_.push_back(wrapped);
    socketIo->On(std::string(name), wrapped);
}

// The order matters: handlers first, so that the first "connect" is not missed, then the
// credentials, then the connection that presents them.
void GeneralFunction::StartSocket() {
    if (!socketIo) return;
    // Once per socket: a second start must not make every push run twice.
    if (socketHandlers_.empty()) RegisterSocketHandlers();
    base::Log::Info(kLog, "[Socket] StartSocket");
    socketIo->SetAuth(SocketAuth());
    socketIo->Connect();
    ShowNoNetworkPopup(false);
}

// Handlers for this object's own methods capture it, while those for the screens capture nothing
// and look up the instance when they run. A push for a screen that is not present is decoded,
// logged and dropped.
void GeneralFunction::RegisterSocketHandlers() {
    RegisterSocketHandler("connect", [this](SocketEvent& e) { OnConnect(e); });
    RegisterSocketHandler("disconnect", [this](SocketEvent& e) { OnDisconnect(e); });
    RegisterSocketHandler("error", [this](SocketEvent& e) { OnError(e); });
    RegisterSocketHandler("connect_error", [this](SocketEvent& e) { OnConnectError(e); });
    RegisterSocketHandler(EventName::ON_UNAUTHORISED_LOGIN, [this](SocketEvent& e) { OnUnautorized(e); });
    RegisterSocketHandler(EventName::ON_UPDATE_PROFILE, [this](SocketEvent& e) { OnUpdateProfile(e); });
    RegisterSocketHandler(EventName::ON_UPDATE_SETTING, [this](SocketEvent& e) { OnUpdateSetting(e); });
    RegisterSocketHandler(EventName::ON_RECEIVE_MESSAGE, [this](SocketEvent& e) { OnReceiveMessage(e); });
    RegisterSocketHandler(EventName::ON_PLAYER_HEALTH_UPDATE, [this](SocketEvent& e) { OnPlayerHealthUpdate(e); });
    // The screens are looked up when the push arrives: the one present then gets it.
    RegisterSocketHandler(EventName::ON_PARTY_UPDATE_DATA, [](SocketEvent& e) {
        // Decoding changes the event itself, so it must come before the hand-over; the screen
        // reads the same event.
        DecodePush(e);
        if (const engine::Ref<PartyManager> party = PartyManager::instance) party->OnPartyUpdateData(e);
    });
    RegisterSocketHandler(EventName::ON_MATCH_MATCHING_STATUS_CHANGE, [](SocketEvent& e) {
        DecodePush(e);
        if (const engine::Ref<PartyManager> party = PartyManager::instance) party->OnMatchMatchingStatusChange(e);
    });
    RegisterSocketHandler(EventName::ON_PARTY_INVITATION, [](SocketEvent& e) {
        DecodePush(e);
        if (const engine::Ref<FriendsManager> friends = FriendsManager::instance) friends->OnPartyInvitation(e);
    });
    RegisterSocketHandler(EventName::ON_UPDATE_GAME_REQUEST_GROUP, [](SocketEvent& e) {
        DecodePush(e);
        if (const engine::Ref<GameRequestPopup> popup = GameRequestPopup::instance) popup->OnUpdateGameRequestGroup(e);
    });
    RegisterSocketHandler(EventName::CUSTOM_ROOM_ON_UPDATE_DETAILS, [this](SocketEvent& e) { CustomRoomOnUpdateDetails(e); });
    RegisterSocketHandler(EventName::CUSTOM_ROOM_ON_KICK_PLAYER, [this](SocketEvent& e) { CustomRoomOnKickPlayer(e); });
}

// Handlers are removed before the socket closes, so the close does not run OnDisconnect or the
// error path.
void GeneralFunction::StopSocket() {
    if (socketIo) {
        socketIo->AllOff();
        socketIo->Close();
    }
    // Emptying the list lets a later StartSocket register everything again; without it the new
    // connection would have no handlers.
    socketHandlers_.clear();
    // A retry still pending here would log in or connect again after the session was meant to end.
    CancelScheduled("RetryLogin");
    CancelScheduled("RetrySocket");
    ShowNoNetworkPopup(false);
}

// Afterwards event.data is an object whatever the server sent, so handlers can look up and add
// keys without testing the type.
void GeneralFunction::DecodePush(SocketEvent& event) {
    event.data = DecodeEnvelope(event.data);
    if (!event.data.is_object()) event.data = base::Json::object();
    base::Log::Info(kLog, "[Socket] Server Emit " + event.name + " : " + base::json::Dump(event.data));
}

// Runs on each connect, reconnects included, and is also called by the RetryLogin timer with an
// event made up for it. The session counts as usable once the login reply has been handled, so the
// loading view stays up until then.
void GeneralFunction::OnConnect(SocketEvent& event) {
    SetLoadingView(true, "Loading...", "");
    base::Log::Info(kLog, "[Socket] OnConnect " + base::json::Dump(event.data));
    ShowNoNetworkPopup(false);
    // A retry left from an earlier failed login would otherwise send a second login on top of this
    // one.
    CancelScheduled("RetryLogin");
    EmitSocketEvent(EventName::LOGIN,
                    base::Json{{"DeviceType", GameManager::DeviceType()},
                               {"NotificationId", GameManager::NotificationToken()},
                               {"AppVersion", GameManager::AppVersion()},
                               {"LastPlayedRoomId", GameManager::RoomId()}},
                    [this](const ServiceResponse& reply) {
                        // One-shot: the flag is cleared only when the reply really carries the
                        // level. If it does not, the flag waits for the next login.
                        if (reply.StatusCode() == 200 && GameManager::updateRewardedXpLevelToCurrentLevel) {
                            const base::Json& look = base::json::GetObject(reply.Content(), "PlayerData");
                            if (base::json::Has(look, "currentXPLevelNo")) {
                                GameManager::updateRewardedXpLevelToCurrentLevel = false;
                                GameManager::rewardedXpLevelNo(base::json::GetInt(look, "currentXPLevelNo", 1));
                            }
                        }
                        // Gets failures as well, including the StatusCode 0 made up when no
                        // acknowledgement came, which ends in the retry branch there.
                        OnLoginOrGetDetails(reply);
                        UpdateDownloadLevel();
                    });
}

// Does more than refresh data: the reply takes the same road as a login, so a 200 can also rejoin
// a match or change the scene.
void GeneralFunction::UpdateUserDetail() {
    EmitSocketEvent(EventName::GET_PROFILE, base::Json{{"LastPlayedRoomId", GameManager::RoomId()}},
                    [this](const ServiceResponse& reply) { OnLoginOrGetDetails(reply); });
}

// Shared end point of the login reply, the GET_PROFILE reply and the profile push, which
// OnUpdateProfile dresses up as a 200. A 200 is applied and leads on to a scene, 503 shows the
// maintenance view, 403 logs out, and any other status schedules a new login.
void GeneralFunction::OnLoginOrGetDetails(const ServiceResponse& reply) {
    const std::int64_t status = reply.StatusCode();
    if (status == 200) {
        // Kept as a member because CheckRejoinFlow and RedirectToHomeScene read further keys from
        // it. The reference below points into it, so it must not be replaced or cleared before the
        // last read in this branch.
        lastLoginData = reply.Content().is_object() ? reply.Content() : base::Json::object();
        const base::Json& data = lastLoginData;
        // The room and chat relay admit this socket session by the ticket of its "LOGIN".
        if (const std::string ticket = base::json::GetValueText(data, "RelayTicket"); !ticket.empty()) {
            // A reply without a ticket leaves the one already held in place.
            MyRealtimeManager::roomServiceAppSetting().token = ticket;
        }
        GameData& catalogue = GameData::intance();
        for (const base::Json& id : base::json::GetArray(data, "Assets")) {
            // Only unlocks: an item that is no longer in the list is not locked again here. Ids
            // unknown to the catalogue are skipped.
            if (const auto item = catalogue.GetAssetItemInfo(MyStr(id))) item->IsUnlock = true;
        }
        const base::Json& look = base::json::GetObject(data, "PlayerData");
        // When the catalogue asks for an update, UpdatePlayerData runs and the look in this reply
        // is not taken over; otherwise the reply's look becomes the local one.
        if (catalogue.NeedToUpdatePlayerData(look)) {
            UpdatePlayerData();
        } else {
            catalogue.SetMyPlayerData(look);
        }
        // A missing balance falls back to the present one, so a partial profile push does not set
        // the coins to zero.
        GameManager::SpaceCoins.Value(base::json::GetInt64(data, "SpaceCoins", GameManager::SpaceCoins.Value()));
        GameManager::GoldCoins.Value(base::json::GetInt64(data, "GoldCoins", GameManager::GoldCoins.Value()));
        const int mode = base::json::GetInt(data, "CurrentGameMode", 0);
        // The range test keeps a number outside the handled modes from being cast to GameMode; the
        // present mode then stays.
        if (mode >= 0 && mode <= 3) GameManager::currentGameMode(static_cast<GameMode>(mode));
        // The size is made signed before 1 is taken off, so an empty catalogue gives -1, raised to
        // 0, and not a huge unsigned number. It also keeps the upper bound from falling below the
        // lower one, which std::clamp does not allow.
        const std::int64_t lastLevel = std::max<std::int64_t>(0, static_cast<std::int64_t>(catalogue.humanLevels.size()) - 1);
        // With ten levels the last index is 9, so a stored level of 12 becomes 9 and a negative
        // one becomes 0.
        GameManager::StoryModeHumanLevelIndex = std::clamp<std::int64_t>(base::json::GetInt64(data, "StorymodeHumanLevel", 0), 0, lastLevel);
        GameManager::DeathMatchMapIndex = base::json::GetInt64(data, "DeathMatchMapIndex", 0);
        GameManager::SurvivalModeMapIndex = base::json::GetInt64(data, "SurvivalModeMapIndex", 0);
        GameManager::StoryModeHumanUnlockLevelIndex =
            static_cast<int>(std::clamp<std::int64_t>(base::json::GetInt64(data, "StorymodeUnlockedHumanLevel", 0), 0, lastLevel));
        GameManager::PartyHostUserId(base::json::GetValueText(data, "PartyHostUserId"));
        GameManager::PartyPlayersJson(base::json::GetArray(data, "PartyPlayers"));
        GameManager::StatisticsData = base::json::GetObject(data, "Statistics");
        GameManager::MineralData = base::json::GetObject(data, "Minerals");
        // The mere presence of the key picks the road; CheckRejoinFlow still decides whether the
        // match can be resumed.
        if (base::json::Has(data, "UnfinishedGameRoom")) {
            CheckRejoinFlow();
        } else {
            RedirectToHomeScene();
        }
        return;
    }
    if (status == 503) {
        if (maintenanceView) {
            maintenanceView->SetActive(true);
            const auto labels = maintenanceView->FindAllInChildren<ui::Label>(true);
            // The message goes into the second label found under the view, so the order of the
            // labels in the scene matters.
            if (labels.size() >= 2) {
                std::string text = reply.Message();
                // The message may carry a line break as a backslash and an "n". Each pair shrinks
                // to one character: with a pair at position 4, the break ends up at 4 and the
                // search goes on from 5.
                for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
                    text.replace(at, 2, 1, '\n');
                }
                labels[1]->SetText(text);
            }
        }
        // Lowers the loading view that OnConnect raised. No retry is scheduled in this branch.
        SetLoadingView(false, "", "");
        return;
    }
    if (status == 403) {
        // The account cannot be used (refused sign-in): forget it as on a log-out.
        Logout();
        ShowToast(reply.Message(), 7, true);
        return;
    }
    // A passing server fault must not cost the player a stored login: say so and try again.
    base::Log::Warning(kLog, "[Socket] profile reply " + std::to_string(status) + "; retrying");
    SetLoadingView(false, "", "");
    ShowToast(reply.Message(), 7, true);
    // The retry sends a full login even when the failed request was a GET_PROFILE.
    Schedule("RetryLogin", kLoginRetrySeconds, [this] {
        // With the socket down there is nothing to do here: the "connect" handler logs in once the
        // connection is back.
        if (!socketIo || !socketIo->IsConnected()) return;
        SocketEvent again{"connect", base::Json::object()};
        OnConnect(again);
    });
}

// Picks how to resume the room named in lastLoginData. A team match without bots is rejoined from
// whatever scene is open; a story or bot match is resumed only while its level is still loaded.
// Everything else leaves the game and goes home.
void GeneralFunction::CheckRejoinFlow() {
    const base::Json& room = base::json::GetObject(lastLoginData, "UnfinishedGameRoom");
    const int modeNumber = base::json::GetInt(room, "CurrentGameMode", 0);
    // A mode outside the handled range is treated as story mode, which rejoins only from inside a
    // level.
    const GameMode mode = modeNumber >= 0 && modeNumber <= 3 ? static_cast<GameMode>(modeNumber) : GameMode::StoryMode;
    GameManager::currentGameMode(mode);
    GameManager::RoomId(base::json::GetValueText(room, "RoomId"));
    GameManager::currentGameHasBotPlayer = base::json::GetBool(room, "HasBotPlayer", false);
    if (IsTeamMode(mode) && !GameManager::currentGameHasBotPlayer) {
        PartyManager::EmitRejoinGameForDeathMatchAndMineralHunt();
        return;
    }
    // For example, a death match with bots is rejoined while the level is open, but after a
    // restart into the home scene it falls through to the leave call below.
    if (!HomeScene::instance && LevelManager::instance) {
        if (mode == GameMode::StoryMode) {
            PartyManager::EmitRejoinGameForStoryMode();
            return;
        }
        if (IsTeamMode(mode)) {
            PartyManager::EmitRejoinGameForDeathMatchAndMineralHuntWithBot();
            return;
        }
    }
    PartyManager::EmitLeaveGame(true);
    RedirectToHomeScene();
}

// Matches the scene names exactly. A new result scene has to be added here, or RedirectToHomeScene
// would replace it with the home scene as soon as a profile arrives.
bool GeneralFunction::IsResultScene() const {
    const std::string scene = LoadedSceneName();
    return scene == "GameOver" || scene == "GameOverDeathMatch" || scene == "GameOverSurvival";
}

// Has three outcomes: an open home scene is refreshed in place, a result scene stays up with the
// start-up action run behind it, and from anywhere else the home scene is loaded.
void GeneralFunction::RedirectToHomeScene() {
    if (HomeScene::instance) {
        base::Log::Info(kLog, "RedirectToHomeScene update data in Home scene");
        HomeScene::instance->UpdateUI();
        if (base::json::Has(lastLoginData, "DailyRewards") && HomeScene::instance->dailyRewardsPopup) {
            HomeScene::instance->dailyRewardsPopup->setupRewardsPopup(base::json::GetArray(lastLoginData, "DailyRewards"));
        }
        if (GameRequestPopup::instance) GameRequestPopup::instance->SetRequestGamePopup(false);
        if (FriendsListUIManager::instance) {
            // The last argument is true when the data came from a profile push, as marked by
            // OnUpdateProfile, and false for a login or GET_PROFILE reply.
            FriendsListUIManager::instance->AddFriendRequest(base::json::GetArray(lastLoginData, "FriendRequests"),
                                                             base::json::GetBool(lastLoginData, "FromOnUpdateProfile", false));
        }
        NewsManager::UpdateNewsData(
            [] {
                // Looked up again because the home scene may have been left by the time the news
                // call finishes.
                if (HomeScene::instance) HomeScene::instance->ContinueToHomeScene();
            },
            false);
        return;
    }
    if (IsResultScene()) {
        base::Log::Info(kLog, "RedirectToHomeScene For GameOver");
        HomeScene::InvokeHomeSceneStartUpAction();
        // Cleared after the start-up action has run, so the same login data is not applied a
        // second time.
        ClearLastLoginData();
        SetLoadingView(false, "", "");
        return;
    }
    // Here lastLoginData is left filled, unlike in the result-scene branch above.
    SetLoadingView(true, "Loading...", "");
    LoadHomeScene("RedirectToHomeScene Method");
}

// Sets the data to null, so later key lookups find nothing. The log line is written only if there
// was something to clear.
void GeneralFunction::ClearLastLoginData() {
    if (!lastLoginData.is_null()) base::Log::Info(kLog, "Last Login Data Cleared");
    lastLoginData = base::Json();
}

// Only logs and reports. The no-network popup and the reconnect timer belong to OnError and
// OnConnectError.
void GeneralFunction::OnDisconnect(SocketEvent& event) {
    base::Log::Info(kLog, "[Socket] OnDisconnect " + base::json::Dump(event.data));
    GameManager::ReportEvent(GameManager::isTutorialOn ? "SocketDisconnectForTutorial" : "SocketDisconnect", "");
}

// Also called by OnConnectError, so it can run again for each failed attempt; the steps below have
// to bear repetition.
void GeneralFunction::OnError(SocketEvent& event) {
    base::Log::Info(kLog, "[Socket] OnError " + base::json::Dump(event.data));
    if (GameManager::currentGamePlayingStatus == GamePlayingStatus::PlayingOnline) {
        const GameMode mode = GameManager::currentGameMode();
        // A story match goes on without the server. With the status now PlayingOffline, further
        // errors skip this whole block.
        if (mode == GameMode::StoryMode) GameManager::currentGamePlayingStatus = GamePlayingStatus::PlayingOffline;
        const MatchMatchingStatus status = GameManager::currentMatchMatchingStatus;
        // A team match in a real online room is left for the empty scene only while it is under
        // way. The EmptySceneManager test keeps repeated errors from loading that scene again.
        if (!MyRealtimeManager::IsOfflineMode() && GameManager::isLogin() && LevelManager::instance && IsTeamMode(mode) &&
            status != MatchMatchingStatus::GameOver && status != MatchMatchingStatus::None && !EmptySceneManager::instance) {
            LoadEmptyScene("Socket OnError");
        }
    }
    ShowNoNetworkPopup(true);
}

void GeneralFunction::OnConnectError(SocketEvent& event) {
    base::Log::Warning(kLog, "[Socket] OnConnectError " + base::json::Dump(event.data));
    // Compared as text, and anything other than 401 is treated as a passing failure that is worth
    // a retry.
    if (base::json::GetValueText(event.data, "StatusCode") == "401") {
        // The server no longer knows this device's proof (revoked while it was away): the same
        // road as a 401 reply. The socket does not try again by itself.
        ShowToast(base::json::GetValueText(event.data, "Message", "Session expired. Please log in again."), 2.5f, true);
        Logout();
        // Returns before the timer below is set, so the refused credentials are not presented
        // again.
        return;
    }
    OnError(event);
    // At least one second, so a reconnect delay set to 0 does not turn into a tight loop of
    // attempts.
    const double delay = socketIo ? std::max(1, socketIo->reconnectDelaySec) : kLoginRetrySeconds;
    Schedule("RetrySocket", delay, [this] {
        // Tested when the timer fires, not when it is set: by then the socket may be connected or
        // busy reconnecting by itself.
        if (socketIo && !socketIo->IsConnected() && !socketIo->IsReconnecting()) socketIo->Connect();
    });
}

// The server ended this login, so the reason is shown and the local session is dropped, as with a
// 401 reply.
void GeneralFunction::OnUnautorized(SocketEvent& event) {
    DecodePush(event);
    ShowToast(base::json::GetValueText(event.data, "Message", "Message Not Found"), 5, true);
    Logout();
}

// Wraps the push as a successful reply so that it runs through the same code as a login. It can
// therefore also start a rejoin or refresh the home scene.
void GeneralFunction::OnUpdateProfile(SocketEvent& event) {
    DecodePush(event);
    base::Json content = event.data;
    // Adding a key relies on DecodePush having left an object here. The mark travels in
    // lastLoginData to the friend request list.
    content["FromOnUpdateProfile"] = true;
    OnLoginOrGetDetails(ServiceResponse(base::Json{{"StatusCode", 200}, {"Message", "On Update Profile"}, {"Content", content}}));
}

// The payload is only logged; the new settings are fetched by UpdateSetting. Outside the home
// scene the flag waits for the next call of that method, so a match is not disturbed by changing
// limits.
void GeneralFunction::OnUpdateSetting(SocketEvent& event) {
    base::Log::Info(kLog, "[Socket] Server Emit " + event.name + " : " + base::json::Dump(event.data));
    needUpdateSettings = true;
    if (HomeScene::instance) UpdateSetting();
}

// Reads the shape that EmitSendMessage writes: SendData with a MessageType and MessageData. A
// message for a screen that is not present is dropped without a log line.
void GeneralFunction::OnReceiveMessage(SocketEvent& event) {
    DecodePush(event);
    const base::Json& sendData = base::json::GetObject(event.data, "SendData");
    const int type = base::json::GetInt(sendData, "MessageType", 0);
    const base::Json* messageData = base::json::Find(sendData, "MessageData");
    // A missing MessageData is passed on as null, so the receiving screens have to cope with it.
    const base::Json data = messageData ? *messageData : base::Json();
    const std::string sender = base::json::GetValueText(event.data, "SenderUserId");
    // The number comes from another client and may match no case; it then leaves the switch and is
    // logged below.
    switch (static_cast<SendMessageType>(type)) {
        case SendMessageType::PlayEmote:
            if (PartyUI::instance) PartyUI::instance->OnPlayEmote(sender, data);
            return;
        case SendMessageType::TextMessageInParty:
            if (ChatPopup::intance) ChatPopup::intance->OnReceivePartyMessage(data, sender);
            return;
        case SendMessageType::TextMessageInGlobal:
            if (ChatPopup::intance) ChatPopup::intance->OnReceiveGlobalMessage(data, sender);
            return;
        case SendMessageType::CustomRoomCodeShare:
            if (ChatPopup::intance) ChatPopup::intance->OnReceiveCustomRoomGlobalMessage(data, sender);
            return;
    }
    base::Log::Info(kLog, "Invalid Message Type");
}

// Applies the last hit first and the health of all listed players afterwards. Updates that arrive
// before the level is set up are dropped, since the player controllers may not be there yet.
void GeneralFunction::OnPlayerHealthUpdate(SocketEvent& event) {
    DecodePush(event);
    if (!LevelManager::instance || !LevelManager::instance->isGameLevelSetupCompleted) return;
    const engine::Ref<LevelManager> level = LevelManager::instance;
    const base::Json& lastDamage = base::json::GetObject(event.data, "LastDamage");
    const base::Json& players = base::json::GetArray(event.data, "PlayersHealth");
    // Returns a pointer into the event's own data, so it is valid only while the event is being
    // handled.
    auto healthOf = [&](const std::string& userId) -> const base::Json* {
        for (const base::Json& entry : players) {
            if (base::json::GetValueText(entry, "UserId") == userId) return &entry;
        }
        return nullptr;
    };
    if (lastDamage.is_object() && !lastDamage.empty()) {
        const engine::Ref<PlayerControllerParent> receiver =
            level->GetPlayerControllerByUserId(base::json::GetValueText(lastDamage, "ReceiverId"));
        if (receiver && receiver->playerDamageManager) {
            if (const base::Json* entry = healthOf(receiver->userId)) {
                // The receiver's new health is set before the damage is processed. If the push
                // lists 40 for the player who was hit, 40 is set here, then the hit is handled,
                // then the loop below reports 40 again.
                receiver->playerDamageManager->SetLastHelathCatch(static_cast<float>(base::json::GetDouble(*entry, "Health", 0)));
            }
            receiver->playerDamageManager->ReceiveDamageOverNetwork(lastDamage);
        }
    }
    // Covers each player in the list, the one just hit included. Players without a controller in
    // this level are skipped.
    for (const base::Json& entry : players) {
        const engine::Ref<PlayerControllerParent> player = level->GetPlayerControllerByUserId(base::json::GetValueText(entry, "UserId"));
        if (player && player->playerDamageManager) {
            player->playerDamageManager->ReceiveHealthChangeNetwork(static_cast<float>(base::json::GetDouble(entry, "Health", 0)));
        }
    }
}

// The push is decoded even when no custom room screen is present, so it still reaches the log.
void GeneralFunction::CustomRoomOnUpdateDetails(SocketEvent& event) {
    DecodePush(event);
    if (CustomRoomManager::instance) CustomRoomManager::instance->UpdateUI(event.data);
}

void GeneralFunction::CustomRoomOnKickPlayer(SocketEvent& event) {
    DecodePush(event);
    if (CustomRoomManager::instance) CustomRoomManager::instance->OnKickPlayer(event.data);
}

// Sends without a callback, so the caller does not learn of a failure. The recipients are sent as
// an empty list when sendToUsers is not an array.
void GeneralFunction::EmitSendMessage(SendMessageOption sendOption, const base::Json& sendToUsers,
                                      SendMessageType messageType, const base::Json& messageData) {
    EmitSocketEvent(EventName::SEND_MESSAGE,
                    base::Json{{"SendTo", static_cast<int>(sendOption)},
                               {"SendToUsers", sendToUsers.is_array() ? sendToUsers : base::Json::array()},
                               {"SendData", {{"MessageType", static_cast<int>(messageType)}, {"MessageData", messageData}}}});
}

// Reports which levels and maps can be played on this device. While a bundle is loading it puts
// itself off by a second at a time, and after 60 checks it reports whatever is there.
void GeneralFunction::UpdateDownloadLevel() {
    const engine::Ref<AssetBundleSetting> setting = AssetBundleManager::currentSetting();
    if (setting->isAnyLoadingOrDownload() && downloadReportPostpones < kMaxDownloadReportPostpones) {
        // A bundle stuck busy would otherwise postpone the report for ever.
        ++downloadReportPostpones;
        base::Log::Info(kLog, "UpdateDownloadLevel postpone due to Assetbundle Download / Loading ");
        // Cancelled first so that calls from several logins leave a single pending check instead
        // of a growing set.
        CancelScheduled("UpdateDownloadLevel");
        Schedule("UpdateDownloadLevel", 1, [this] { UpdateDownloadLevel(); });
        return;
    }
    downloadReportPostpones = 0;
    // Scenes that do not come from bundles need no report, so nothing is sent.
    if (!setting->useSceneAssetBundle) return;
    // Content is present when no bundle holds its scene, or that bundle is open.
    auto present = [&](const std::string& scene) {
        for (const AssetBundleDetail& detail : setting->assetBundles) {
            // The first bundle that lists the scene decides; a later one is not looked at.
            if (detail.ContainSceneName(scene)) return detail.status == AssetBundleSaveStatus::Loaded;
        }
        return true;
    };
    const GameData& catalogue = GameData::intance();
    base::Json levels = base::Json::array();
    for (std::size_t i = 0; i < catalogue.humanLevels.size(); ++i) {
        // Levels are reported from 1 while the maps below are reported from 0. With three levels
        // and the second one's bundle not loaded, the list is [1, 3]. An empty slot is skipped but
        // still takes up its number.
        if (catalogue.humanLevels[i] && present(catalogue.humanLevels[i]->levelScene)) levels.push_back(static_cast<int>(i) + 1);
    }
    base::Json maps = base::Json::array();
    for (std::size_t i = 0; i < catalogue.deathMatchMaps.size(); ++i) {
        if (present(catalogue.deathMatchMaps[i].mapScene)) maps.push_back(static_cast<int>(i));
    }
    base::Json survival = base::Json::array();
    for (std::size_t i = 0; i < catalogue.survivalModeMaps.size(); ++i) {
        if (present(catalogue.survivalModeMaps[i].mapScene)) survival.push_back(static_cast<int>(i));
    }
    // Sent even when a list is empty, which tells the server that nothing of that kind is ready.
    EmitSocketEvent(EventName::UPDATE_DOWNLOAD_LEVELS,
                    base::Json{{"HumanLevels", levels}, {"DeathMatchMaps", maps}, {"SurvivalModeMaps", survival}});
}

}  // namespace game
