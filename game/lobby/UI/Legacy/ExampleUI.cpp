/*
 * Drives a menu made of pages that are switched on and off, from naming the player to hosting,
 * joining and loading. Buttons call its registered methods, which pass requests to the network
 * manager; the manager's room and player events come back through listeners bound in BindCore.
 * OnFrame advances what takes time: the interface and music fades, the status text, the loading
 * page and the age of the player card. Room names carry structure, with the session before the
 * first "_" and the scene after the last, and the host check and the room list both depend on it.
 */
#include <game/lobby/UI/Legacy/ExampleUI.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/RoomButton.h>
#include <game/multiplayer/Core/NetworkManager.h>

#include <base/Log.h>
#include <character/CharacterController.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>
#include <engine/platform/App.h>
#include <netplay/Network.h>

namespace game {

namespace {

constexpr std::string_view kLog = "game.lobby";

// Gives null while there is no network manager, so each caller tests the result before using it.
NetworkManager* Core() { return NetworkManager::networkManager ? NetworkManager::networkManager.Get() : nullptr; }

// Ignores unset pages, and calls SetActive only on a real change, so it can be called every frame.
void Show(const engine::Ref<engine::SceneObject>& page, bool on) {
    if (page && page->IsActiveSelf() != on) page->SetActive(on);
}

}  // namespace

// LoadingPreviewImages and _loadingDescriptionText are not registered here; they are filled at run
// time through SetLoadingImages and SetLoadingDescriptionText.
void ExampleUI::Serialize(engine::Archive& a) {
    a.Field("PanelPage", PanelPage);
    a.Field("MainPage", MainPage);
    a.Field("HostGamePage", HostGamePage);
    a.Field("JoinGamePage", JoinGamePage);
    a.Field("PlayerNamePage", PlayerNamePage);
    a.Field("LobbyPage", LobbyPage);
    a.Field("PlayerPrefabSelectPage", PlayerPrefabSelectPage);
    a.Field("PlayerCardPage", PlayerCardPage);
    a.Field("NameErrorPage", NameErrorPage);
    a.Field("NetworkErrorPage", NetworkErrorPage);
    a.Field("LoadingPage", LoadingPage);
    a.Field("ChooseRoomPage", ChooseRoomPage);
    a.Field("lobbySceneName", lobbySceneName);
    a.Field("OnJoinGameRoom", OnJoinGameRoom);
    a.Field("LoadingTitleText", LoadingTitleText);
    a.Field("LoadingDescriptionText", LoadingDescriptionText);
    a.Field("LoadingPreviewImage", LoadingPreviewImage);
    a.Field("LoadingBar", LoadingBar);
    a.Field("PlayerCardText", PlayerCardText);
    a.Field("PlayerCardAnimation", PlayerCardAnimation);
    a.Field("titleImage", titleImage);
    a.Field("NetworkErrorText", NetworkErrorText);
    a.Field("NameInputField", NameInputField);
    a.Field("RoomNameInput", RoomNameInput);
    a.Field("AvailableRooms", AvailableRooms);
    a.Field("AvailableScenes", AvailableScenes);
    a.Field("createRoomButton", createRoomButton);
    a.Field("roomButton", roomButton);
    a.Field("connectionStatus", connectionStatus);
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
    a.Field("fadeOutSpeed", fadeOutSpeed);
    a.Field("lobbyOnlyRoomCreate", lobbyOnlyRoomCreate);
    a.Field("loadImageDisplayTime", loadImageDisplayTime);
    a.Field("LoadingPreviewImageTransitionSpeed", LoadingPreviewImageTransitionSpeed);
    a.Field("fadeObjects", fadeObjects);
    a.Field("effectChildren", effectChildren);
    a.Field("fadeInUI", fadeInUI);
    a.Field("uiFadeSpeed", uiFadeSpeed);
    a.Field("playerCardDisplayTime", playerCardDisplayTime);
    a.Field("players", players);
    a.Field("successNameInputTravelTo", successNameInputTravelTo);
    a.Method("QuitGame", &ExampleUI::QuitGame);
    a.Method("PlayMouseEnter", &ExampleUI::PlayMouseEnter);
    a.Method("PlayMouseExit", &ExampleUI::PlayMouseExit);
    a.Method("PlayMouseClick", &ExampleUI::PlayMouseClick);
    a.Method("PlayFinalClick", &ExampleUI::PlayFinalClick);
    a.Method("StartAudio", &ExampleUI::StartAudio);
    a.Method("StopAudio", &ExampleUI::StopAudio);
    a.Method("FadeAudio", &ExampleUI::FadeAudio);
    a.Method("DisconnectFromServer", &ExampleUI::DisconnectFromServer);
    a.Method("HostAGame", &ExampleUI::HostAGame);
    a.Method("DisplayNetworkErrorMessagePage", &ExampleUI::DisplayNetworkErrorMessagePage);
    a.Method("JoinDefaultLobby", &ExampleUI::JoinDefaultLobby);
    a.Method("LeaveDefaultLobby", &ExampleUI::LeaveDefaultLobby);
    a.Method("AttemptSetPlayerName", &ExampleUI::AttemptSetPlayerName);
    a.Method("SetLobbyOwner", &ExampleUI::SetLobbyOwner);
    a.Method("JoinedGameRoom", &ExampleUI::JoinedGameRoom);
    a.Method("LeftGameRoom", &ExampleUI::LeftGameRoom);
    a.Method("WaitConnectedRefreshRoomList", &ExampleUI::WaitConnectedRefreshRoomList);
    a.Method("RefreshRoomList", &ExampleUI::RefreshRoomList);
    a.Method("SetReadyState", &ExampleUI::SetReadyState);
    a.Method("SelectPlayerIndex", &ExampleUI::SelectPlayerIndex);
    a.Method("EnableLoadingPage", &ExampleUI::EnableLoadingPage);
    a.Method("SetLoadingTitleText", &ExampleUI::SetLoadingTitleText);
    a.Method("ResetLoadingBar", &ExampleUI::ResetLoadingBar);
    a.Method("ResetLoadPageOpacity", &ExampleUI::ResetLoadPageOpacity);
    a.Method("SetConnectionStatus", &ExampleUI::SetConnectionStatus);
}

void ExampleUI::CollectFadeTargets() {
    // Starting from an empty list keeps a repeated call from adding the same graphics twice.
    _fadeGraphics.clear();
    for (const engine::Ref<engine::SceneObject>& object : fadeObjects) {
        if (!object) continue;
        if (effectChildren) {
            object->VisitTree(true, [this](const engine::SceneObject& o) {
                for (const engine::Ref<ui::Graphic>& g : o.GetAll<ui::Graphic>()) _fadeGraphics.push_back(g);
                return true;
            });
        } else {
            for (const engine::Ref<ui::Graphic>& g : object->GetAll<ui::Graphic>()) _fadeGraphics.push_back(g);
        }
    }
}

// Changes only the alpha and keeps each graphic's own colour. Entries are tested because a graphic
// may be gone since the list was collected.
void ExampleUI::SetFadeOpacity(float opacity) {
    for (const engine::Ref<ui::Graphic>& g : _fadeGraphics) {
        if (!g) continue;
        engine::Color c = g->GetColor();
        c.a = opacity;
        g->SetColor(c);
    }
}

void ExampleUI::OnCreate() {
    if (fadeInUI) {
        // Collecting must come first: SetFadeOpacity works on the collected list and would
        // otherwise hide nothing.
        CollectFadeTargets();
        _uiOpacity = 0;
        _uiFading = true;
        SetFadeOpacity(0);
    }
    if (fadeInAudio && musicSource) {
        musicSource->SetVolume(0);
        _fadeIn = true;
        _fadeOut = false;
    }
}

void ExampleUI::OnStart() {
    if (!musicSource) musicSource = Get<engine::SoundSource>();
    sceneLoaded_ = engine::Scenes::Loaded().AddListener(engine::Ref<ExampleUI>(this), &ExampleUI::SceneLoaded);
    BindCore();
}

// Connects this menu to the network manager's events. OnStart tries first and OnFrame repeats the
// call until a manager exists; bound_ then stops further binding, which would make every event
// arrive twice.
void ExampleUI::BindCore() {
    NetworkManager* core = Core();
    if (!core || bound_) return;
    bound_ = true;
    const engine::Ref<ExampleUI> self(this);
    entered_ = core->playerEvents._onPlayerEnteredRoom.AddListener([self](const net::room::Player& p) {
        if (self) self->DisplayPlayerCardEnter(p);
    });
    left_ = core->playerEvents._onPlayerLeftRoom.AddListener([self](const net::room::Player& p) {
        if (self) self->DisplayPlayerCardLeft(p);
    });
    joined_ = core->roomEvents._onJoinedRoom.AddListener([self] {
        if (self) self->JoinedGameRoom();
    });
    leftRoom_ = core->roomEvents._onLeftRoom.AddListener([self] {
        if (self) self->LeftGameRoom();
    });
    createFailed_ = core->roomEvents._onCreateRoomFailed.AddListener([self](const std::string& m) {
        if (self) self->DisplayNetworkErrorMessagePage(m);
    });
    joinFailed_ = core->roomEvents._onJoinRoomFailed.AddListener([self](const std::string& m) {
        if (self) self->DisplayNetworkErrorMessagePage(m);
    });
}

void ExampleUI::OnDestroyed() {
    engine::Scenes::Loaded().RemoveListener(sceneLoaded_);
    // The listener ids mean something only after BindCore has run, hence the test of bound_.
    if (NetworkManager* core = Core(); core && bound_) {
        core->playerEvents._onPlayerEnteredRoom.RemoveListener(entered_);
        core->playerEvents._onPlayerLeftRoom.RemoveListener(left_);
        core->roomEvents._onJoinedRoom.RemoveListener(joined_);
        core->roomEvents._onLeftRoom.RemoveListener(leftRoom_);
        core->roomEvents._onCreateRoomFailed.RemoveListener(createFailed_);
        core->roomEvents._onJoinRoomFailed.RemoveListener(joinFailed_);
    }
    bound_ = false;
}

// Finds the local player's character in the new scene: the first one that has no network view or
// whose view is owned here. The reference is cleared first, so a scene without a match leaves it
// empty rather than pointing into the old scene.
void ExampleUI::SceneLoaded(engine::Ref<engine::Scene>) {
    currentPlayer = {};
    for (const engine::Ref<kit::CharacterController>& c : engine::FindObjectsOfType<kit::CharacterController>()) {
        const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(c->Owner());
        if (!view || view->OwnedHere()) {
            currentPlayer = c->Owner();
            return;
        }
    }
}

void ExampleUI::OnFrame() {
    const auto dt = static_cast<float>(engine::Clock::Current().Delta());
    if (!bound_) BindCore();
    // Checked each frame because the lobby can be joined or left while the host page is open.
    if (HostGamePage && HostGamePage->IsActiveInHierarchy() && lobbyOnlyRoomCreate) Show(createRoomButton, lobby::InLobby());
    if (_uiFading) {
        _uiOpacity += dt * uiFadeSpeed;
        // Clamps the last step, so 0.95 plus 0.1 ends at exactly 1, and then stops touching the
        // graphics.
        if (_uiOpacity >= 1.0f) {
            _uiOpacity = 1.0f;
            _uiFading = false;
        }
        SetFadeOpacity(_uiOpacity);
    }
    // Writing only on a change leaves the messages from RefreshRoomList on the labels until the
    // connection status next changes.
    if (NetworkManager* core = Core(); core && core->ConnectStatus() != prev_status) {
        prev_status = core->ConnectStatus();
        base::Log::Info(kLog, "ExampleUI: " + prev_status);
        SetConnectionStatus(prev_status);
    }
    if (musicSource) {
        // A fade-out takes precedence over a fade-in, and fadeOutSpeed sets the pace of both. At
        // volume 0.05 with a step of 0.1, the volume is set to 0 and the fade ends.
        if (_fadeOut) {
            const float v = musicSource->Volume() - dt * fadeOutSpeed;
            musicSource->SetVolume(std::max(0.0f, v));
            if (v <= 0) _fadeOut = false;
        } else if (_fadeIn) {
            const float v = musicSource->Volume() + dt * fadeOutSpeed;
            musicSource->SetVolume(std::min(startVolume, v));
            if (v >= startVolume) _fadeIn = false;
        }
    }
    if (LoadingPage && LoadingPage->IsActiveInHierarchy()) {
        // Progress is read only inside a room; the page hides itself once the level is fully
        // loaded.
        if (lobby::InRoom()) {
            const float progress = lobby::LevelLoadingProgress();
            if (LoadingBar) LoadingBar->SetValueWithoutNotify(progress);
            if (progress >= 1.0f) Show(LoadingPage, false);
        }
        // Cycles through four stages: fade in, hold, fade out, swap. At full opacity
        // HoldLoadingImage starts, and when its time is up it clears _loadFadeIn, which begins the
        // fade-out. While _loadWaiting is set, no second hold starts and the opacity stays put.
        if (_cycleLoadingPreviewImages) {
            const float d = dt * LoadingPreviewImageTransitionSpeed;
            if (_loadFadeIn) {
                _loadImageOpacity = std::min(1.0f, _loadImageOpacity + d);
                if (_loadImageOpacity >= 1.0f && !_loadWaiting) StartRoutine(HoldLoadingImage());
            } else if (!_loadWaiting) {
                _loadImageOpacity = std::max(0.0f, _loadImageOpacity - d);
                if (_loadImageOpacity <= 0.0f) {
                    if (!LoadingPreviewImages.empty()) {
                        // Wraps to the start, so with 3 images index 2 is followed by 0. Images
                        // and descriptions advance separately, so lists of different lengths pair
                        // up differently on each round.
                        _startImageIndex = (_startImageIndex + 1) % static_cast<int>(LoadingPreviewImages.size());
                    }
                    if (!_loadingDescriptionText.empty()) {
                        _startDescriptionIndex = (_startDescriptionIndex + 1) % static_cast<int>(_loadingDescriptionText.size());
                    }
                    // Swapped at zero opacity, so the change itself is not seen.
                    ShowLoadingEntry();
                    _loadFadeIn = true;
                }
            }
            SetLoadOpacity(_loadImageOpacity);
        }
    }
    // Runs on all the time; showing a player card sets it back to 0, and PlayerCard waits for it
    // to pass playerCardDisplayTime.
    _playerDisplayedTime += dt;
}

engine::Routine ExampleUI::HoldLoadingImage() {
    _loadWaiting = true;
    co_await engine::Seconds(loadImageDisplayTime);
    _loadWaiting = false;
    // Cleared only after the wait, which is what turns the cycle in OnFrame from holding to fading
    // out.
    _loadFadeIn = false;
}

void ExampleUI::SetLoadOpacity(float opacity) {
    for (const engine::Ref<ui::Graphic>& g : {engine::Ref<ui::Graphic>(LoadingPreviewImage), engine::Ref<ui::Graphic>(LoadingTitleText),
                                             engine::Ref<ui::Graphic>(LoadingDescriptionText)}) {
        if (!g) continue;
        engine::Color c = g->GetColor();
        c.a = opacity;
        g->SetColor(c);
    }
}

// Relies on both indexes being in range. EnableLoadingPage sets them to 0 and OnFrame wraps them
// by the current list size just before calling, so a list replaced by a shorter one is still
// indexed correctly.
void ExampleUI::ShowLoadingEntry() {
    if (LoadingPreviewImage && !LoadingPreviewImages.empty()) {
        LoadingPreviewImage->SetSprite(engine::SpriteOf(LoadingPreviewImages[static_cast<std::size_t>(_startImageIndex)]));
    }
    if (LoadingDescriptionText && !_loadingDescriptionText.empty()) {
        LoadingDescriptionText->SetText(_loadingDescriptionText[static_cast<std::size_t>(_startDescriptionIndex)]);
    }
}

void ExampleUI::QuitGame() { engine::App::Quit(); }
void ExampleUI::PlayMouseEnter() { lobby::PlayClip(soundSource, mouseEnter, mouseEnterVolume); }
void ExampleUI::PlayMouseExit() { lobby::PlayClip(soundSource, mouseExit, mouseExitVolume); }
void ExampleUI::PlayMouseClick() { lobby::PlayClip(soundSource, mouseClick, mouseClickVolume); }
void ExampleUI::PlayFinalClick() { lobby::PlayClip(soundSource, finalClick, finalClickVolume); }

void ExampleUI::StartAudio() {
    if (!musicSource) return;
    musicSource->Play();
    _fadeOut = true;
    _fadeIn = false;
}

void ExampleUI::StopAudio() {
    if (musicSource) musicSource->Stop();
}

// Jumps to the end the fade starts from, silent for a fade-in and startVolume for a fade-out;
// OnFrame does the rest. Only one of the two flags is left set.
void ExampleUI::FadeAudio(bool fadeIn) {
    if (!musicSource) return;
    musicSource->SetVolume(fadeIn ? 0.0f : startVolume);
    _fadeIn = fadeIn;
    _fadeOut = !fadeIn;
}

void ExampleUI::DisconnectFromServer() {
    if (NetworkManager* core = Core()) core->Disconnect();
}

void ExampleUI::DisplayPlayerCardEnter(const net::room::Player& player) {
    _playerDisplayedTime = 0;
    // Stops the card still on show, so that an older routine cannot hide the page while the new
    // card is up.
    StopRoutine(card_);
    card_ = StartRoutine(PlayerCard(player.nickname.substr(0, lobby::kMaxNicknameBytes) + " Joined"));
}

void ExampleUI::DisplayPlayerCardLeft(const net::room::Player& player) {
    _playerDisplayedTime = 0;
    StopRoutine(card_);
    card_ = StartRoutine(PlayerCard(player.nickname.substr(0, lobby::kMaxNicknameBytes) + " Left"));
}

// Runs one card from start to end: slide in, stay, slide out, hide. Without an animation player
// the two slide waits end at once and the card simply appears and disappears.
engine::Routine ExampleUI::PlayerCard(std::string text) {
    if (PlayerCardText) {
        // Nicknames come from other players, so markup in them is shown as plain text.
        PlayerCardText->SetRichText(false);
        PlayerCardText->SetText(std::move(text));
    }
    Show(PlayerCardPage, true);
    const engine::Ref<engine::AnimationPlayer> anim = PlayerCardAnimation;
    if (anim) (void)anim->Play("SlideIn");
    // Named before the wait: gcc 12 loses a lambda built inside co_await.
    engine::Until wait4([anim] { return !anim || !anim->IsPlaying(); });
    co_await std::move(wait4);
    const engine::Ref<ExampleUI> self(this);
    // Named before the wait: gcc 12 loses a lambda built inside co_await.
    engine::Until wait5([self] { return !self || self->_playerDisplayedTime > self->playerCardDisplayTime; });
    co_await std::move(wait5);
    if (anim) (void)anim->Play("SlideOut");
    // Named before the wait: gcc 12 loses a lambda built inside co_await.
    engine::Until wait6([anim] { return !anim || !anim->IsPlaying(); });
    co_await std::move(wait6);
    Show(PlayerCardPage, false);
}

// Checks the typed session name, shows the error page if it is unusable, and otherwise asks the
// manager to create the room.
void ExampleUI::HostAGame() {
    const std::string name = RoomNameInput ? RoomNameInput->Text() : std::string();
    if (name.empty()) {
        DisplayNetworkErrorMessagePage("Attempted to host a game without a session name, not allowed.");
        return;
    }
    // An "_" would be read as the separator between session and scene when room names are split.
    if (name.find('_') != std::string::npos) {
        DisplayNetworkErrorMessagePage("Invalid Session Name. Not allowed to contain the \"_\" character");
        return;
    }
    NetworkManager* core = Core();
    if (!core) return;
    // The name clash is checked only in the lobby, against the manager's cached list; elsewhere
    // the room is requested without it.
    if (lobby::InLobby()) {
        for (const auto& [room, info] : core->cachedRoomList) {
            // Compares the session part, so "Alpha_Map1" blocks the name "Alpha"; a room without
            // "_" is compared whole.
            if (room.substr(0, room.find('_')) == name) {
                DisplayNetworkErrorMessagePage("A session with that name already exists, choose another.");
                return;
            }
        }
    }
    core->CreateRoom(name);
}

void ExampleUI::DisplayNetworkErrorMessagePage(std::string message) {
    Show(JoinGamePage, false);
    Show(HostGamePage, false);
    Show(MainPage, false);
    Show(titleImage, false);
    if (NetworkErrorText) NetworkErrorText->SetText(std::move(message));
    Show(NetworkErrorPage, true);
}

void ExampleUI::JoinDefaultLobby() {
    if (NetworkManager* core = Core()) core->JoinLobby();
}

void ExampleUI::LeaveDefaultLobby() {
    if (NetworkManager* core = Core()) core->LeaveLobby();
}

void ExampleUI::AttemptSetPlayerName() {
    const std::string name = NameInputField ? NameInputField->Text() : std::string();
    // An empty name, or one with ":" or "_", leads to the error page and is not passed to the
    // manager.
    if (name.empty() || name.find(':') != std::string::npos || name.find('_') != std::string::npos) {
        Show(PlayerNamePage, false);
        Show(NameErrorPage, true);
        return;
    }
    if (NetworkManager* core = Core()) core->SetPlayerName(name);
    Show(PlayerNamePage, false);
    // PlayerPrefabSelectPage is the fallback when content names no next page.
    Show(successNameInputTravelTo ? successNameInputTravelTo : PlayerPrefabSelectPage, true);
}

void ExampleUI::JoinedGameRoom() {
    // Opens the lobby page only on the first join; LeftGameRoom clears the flag so that the next
    // join opens it again.
    if (_inWaitingLobby) return;
    _inWaitingLobby = true;
    Show(LobbyPage, true);
}

void ExampleUI::LeftGameRoom() { _inWaitingLobby = false; }

// Replaces the join page with one button per open room in the given list. Closed rooms are logged
// but get no button.
void ExampleUI::DisplayRoomOptions(const std::vector<LobbyItem>& scenes) {
    if (!roomButton) return;
    Show(JoinGamePage, false);
    Show(ChooseRoomPage, true);
    if (!AvailableScenes) return;
    for (const engine::Ref<engine::SceneObject>& child : AvailableScenes->GetTransform().Children()) engine::DestroyNow(child);
    for (const LobbyItem& item : scenes) {
        // A room without a scene name is listed as "Lobby Area", while the item passed to the
        // button keeps the original empty sceneName.
        const std::string scene = item.sceneName.empty() ? std::string("Lobby Area") : item.sceneName;
        base::Log::Info(kLog, item.displayName + " - " + scene + " - " + (item.isVisible ? "True" : "False") + " - " +
                                  (item.isOpen ? "True" : "False"));
        if (!item.isOpen) continue;
        const engine::Ref<engine::SceneObject> copy = engine::Clone(roomButton, AvailableScenes);
        if (!copy) continue;
        copy->SetActive(true);
        copy->GetTransform().SetLocalScale(glm::vec3(1.0f));
        if (const engine::Ref<RoomButton> button = copy->Get<RoomButton>()) {
            button->AddAvailableScene(LobbyItem(scene, item.rawRoomName, item.sceneName, item.playerCount,
                                                scene.find("Lobby Area") != std::string::npos, item.isOpen));
        }
    }
}

void ExampleUI::WaitConnectedRefreshRoomList() {
    // Repeated requests share the wait already running instead of each starting a refresh.
    if (_isWaitingForRefresh) return;
    StartRoutine(WaitRefresh());
}

// Waits first for the lobby and then for a non-empty cached list. While there are no rooms, the
// second wait goes on and further requests are ignored.
engine::Routine ExampleUI::WaitRefresh() {
    _isWaitingForRefresh = true;
    // Named before the wait: gcc 12 loses a lambda built inside co_await.
    engine::Until wait7([] { return lobby::InLobby(); });
    co_await std::move(wait7);
    // Named before the wait: gcc 12 loses a lambda built inside co_await.
    engine::Until wait8([] { return NetworkManager::networkManager && !NetworkManager::networkManager->cachedRoomList.empty(); });
    co_await std::move(wait8);
    _isWaitingForRefresh = false;
    RefreshRoomList();
}

// Rebuilds the join list with one button per session rather than per room: rooms sharing the part
// before the first "_" are added as scenes to the same button. "Alpha_Map1" and "Alpha_Map2" give
// one button "Alpha" with two scenes.
void ExampleUI::RefreshRoomList() {
    SetConnectionStatus("Refreshing room list, please wait...");
    NetworkManager* core = Core();
    roomList = core ? core->cachedRoomList : std::map<std::string, net::room::RoomInfo>{};
    if (AvailableRooms) {
        // Cleared before the empty check, so an empty list also removes the old buttons.
        for (const engine::Ref<engine::SceneObject>& child : AvailableRooms->GetTransform().Children()) engine::DestroyNow(child);
    }
    if (roomList.empty()) {
        SetConnectionStatus("Connected to lobby, No available rooms.");
        return;
    }
    std::map<std::string, engine::Ref<RoomButton>> buttons;
    std::size_t made = 0;
    for (const auto& [name, info] : roomList) {
        if (!info.open || !lobby::IsListable(info)) continue;
        const std::string display = name.substr(0, name.find('_'));
        const auto last = name.find_last_of('_');
        // Without an "_" the scene stays empty and the display name is the whole room name.
        const std::string scene = last == std::string::npos ? std::string() : name.substr(last + 1);
        // Creates an empty slot for a new session, so if the clone fails, the session's next room
        // tries again.
        engine::Ref<RoomButton>& button = buttons[display];
        if (!button) {
            // At the limit it moves on instead of stopping, because later rooms may belong to a
            // session that already has a button.
            if (made == lobby::kMaxListedRooms || !roomButton || !AvailableRooms) continue;
            const engine::Ref<engine::SceneObject> copy = engine::Clone(roomButton, AvailableRooms);
            if (!copy) continue;
            copy->SetActive(true);
            copy->GetTransform().SetLocalScale(glm::vec3(1.0f));
            button = copy->Get<RoomButton>();
            ++made;
            if (!button) continue;
        }
        button->AddAvailableScene(LobbyItem(display, name, scene, info.playerCount, info.visible, info.open));
    }
    // Counts the buttons made, so a session with several scene rooms counts once.
    SetConnectionStatus("Connected to lobby, found: " + std::to_string(made) + " rooms.");
}

void ExampleUI::JoinRoom(const net::room::RoomInfo& room) {
    if (NetworkManager* core = Core()) core->JoinRoom(room.name);
    // Raised whether or not a manager took the request, and before the join has been confirmed.
    OnJoinGameRoom.Raise(room.name);
}

void ExampleUI::SelectPlayerIndex(int index) {
    NetworkManager* core = Core();
    // An index outside the list keeps the current template. The sign is tested before the cast,
    // which would turn -1 into a huge number.
    if (core && index >= 0 && static_cast<std::size_t>(index) < players.size()) core->playerPrefab = players[static_cast<std::size_t>(index)];
}

// Resets the page whether it is being shown or hidden. Full opacity with _loadFadeIn set means the
// first entry skips its fade-in and goes straight to the hold.
void ExampleUI::EnableLoadingPage(bool enabled) {
    ResetLoadingBar();
    _startImageIndex = 0;
    _startDescriptionIndex = 0;
    _loadImageOpacity = 1;
    _loadFadeIn = true;
    ShowLoadingEntry();
    // One list with two or more entries is enough to start cycling.
    _cycleLoadingPreviewImages = _loadingDescriptionText.size() >= 2 || LoadingPreviewImages.size() > 1;
    Show(LoadingPage, enabled);
}

void ExampleUI::SetLoadingImages(const std::vector<engine::Ref<engine::SpriteAsset>>& images) {
    // An empty list is ignored, so the previous images stay in use.
    if (images.empty()) return;
    LoadingPreviewImages = images;
    if (images.size() > 1) _cycleLoadingPreviewImages = true;
}

void ExampleUI::SetLoadingDescriptionText(const std::vector<std::string>& texts) {
    if (!texts.empty()) _loadingDescriptionText = texts;
}

void ExampleUI::SetLoadingTitleText(std::string text) {
    if (LoadingTitleText) LoadingTitleText->SetText(std::move(text));
}

void ExampleUI::ResetLoadingBar() {
    // Set without a change notification, so listeners on the bar do not take the reset for user
    // input.
    if (LoadingBar) LoadingBar->SetValueWithoutNotify(0);
}

void ExampleUI::ResetLoadPageOpacity() { CollectFadeTargets(); }

void ExampleUI::SetConnectionStatus(std::string text) {
    for (const engine::Ref<ui::Label>& label : connectionStatus) {
        if (label) label->SetText(text);
    }
}

}  // namespace game
