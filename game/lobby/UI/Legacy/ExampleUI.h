/*
 * Declares the component behind the lobby screen and keeps three kinds of member apart. Public
 * fields hold the pages, controls, sounds and tuning values that are set from outside, while
 * public virtual methods are the actions that buttons and other code can call. Private members
 * hold the running state: fades, the loading picture cycle, the room list and listener ids. Work
 * that spans several frames goes through private methods that return engine::Routine, so it can
 * still be in progress after the call that began it has returned.
 */
#pragma once

#include <game/multiplayer/Core/CoreRecords.h>

#include <engine/anim/AnimationPlayer.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/Scenes.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <net/room/RoomClient.h>

#include <map>
#include <string>
#include <vector>

namespace game {

/// The multiplayer layer's simple page-based lobby screen: sets the player name, hosts a
/// session under a typed name, lists the lobby's rooms (one button per base name, its scene
/// rooms as choices) and joins one, shows a loading page with cycling pictures while a level
/// loads, a short card when a player joins or leaves, and plays menu music and interface
/// sounds. It talks to the session core directly. At most 200 room buttons are made.
class ExampleUI : public engine::Component {
public:
    // A default Ref is empty, so a page left unassigned has to be tested before it is used.
    engine::Ref<engine::SceneObject> PanelPage, MainPage, HostGamePage, JoinGamePage, PlayerNamePage, LobbyPage,
        PlayerPrefabSelectPage, PlayerCardPage, NameErrorPage, NetworkErrorPage, LoadingPage, ChooseRoomPage;
    std::string lobbySceneName;
    engine::ContentEvent<std::string> OnJoinGameRoom;
    engine::Ref<ui::Label> LoadingTitleText, LoadingDescriptionText;
    engine::Ref<ui::Image> LoadingPreviewImage;
    engine::Ref<ui::Slider> LoadingBar;
    engine::Ref<ui::Label> PlayerCardText;
    engine::Ref<engine::AnimationPlayer> PlayerCardAnimation;
    engine::Ref<engine::SceneObject> titleImage;
    engine::Ref<ui::Label> NetworkErrorText;
    engine::Ref<ui::TextField> NameInputField, RoomNameInput;
    engine::Ref<engine::SceneObject> AvailableRooms, AvailableScenes, createRoomButton, roomButton;
    std::vector<engine::Ref<ui::Label>> connectionStatus;
    engine::Ref<engine::SoundSource> musicSource, soundSource;
    engine::Ref<engine::AudioClipAsset> mouseEnter, mouseExit, mouseClick, finalClick;
    float mouseEnterVolume = 0.5f, mouseExitVolume = 0.5f, mouseClickVolume = 0.5f, finalClickVolume = 0.5f;
    float startVolume = 0.5f;
    bool fadeInAudio = false;
    float fadeOutSpeed = 0.25f;
    bool lobbyOnlyRoomCreate = true;
    float loadImageDisplayTime = 5.0f;
    float LoadingPreviewImageTransitionSpeed = 0.5f;
    std::vector<engine::Ref<engine::SceneObject>> fadeObjects;
    bool effectChildren = true;
    bool fadeInUI = true;
    float uiFadeSpeed = 1.0f;
    float playerCardDisplayTime = 10.0f;
    // PlayerPrefabCheck compares the size of this list with its minimum once, in its own OnCreate,
    // so the entries must be present by then. With the default minimum of 1, an empty list hides
    // the checked object, and adding a name later does not bring it back.
    std::vector<std::string> players;
    engine::Ref<engine::SceneObject> successNameInputTravelTo;

    /// The local character found by the scene-loaded hook (no view, or one this client owns).
    engine::Ref<engine::SceneObject> currentPlayer;

    virtual void QuitGame();
    virtual void PlayMouseEnter();
    virtual void PlayMouseExit();
    virtual void PlayMouseClick();
    virtual void PlayFinalClick();
    virtual void StartAudio();
    virtual void StopAudio();
    virtual void FadeAudio(bool fadeIn);
    virtual void DisconnectFromServer();
    virtual void DisplayPlayerCardEnter(const net::room::Player& player);
    virtual void DisplayPlayerCardLeft(const net::room::Player& player);
    virtual void HostAGame();
    virtual void DisplayNetworkErrorMessagePage(std::string message);
    virtual void JoinDefaultLobby();
    virtual void LeaveDefaultLobby();
    virtual void AttemptSetPlayerName();
    // Only stores the flag; nothing is sent to the room or redrawn by this call.
    virtual void SetLobbyOwner(bool owner) { lobbyOwner_ = owner; }
    virtual void JoinedGameRoom();
    virtual void LeftGameRoom();
    virtual void DisplayRoomOptions(const std::vector<LobbyItem>& scenes);
    virtual void WaitConnectedRefreshRoomList();
    virtual void RefreshRoomList();
    // Returns the member itself, not a copy, so a held reference shows later changes, and an
    // iterator dies if its entry is erased. Iteration follows string order of the keys: "room10"
    // comes before "room2".
    [[nodiscard]] virtual const std::map<std::string, net::room::RoomInfo>& GetRoomList() const { return roomList; }
    // The argument may be an element of the map returned by GetRoomList, in which case it stays
    // valid only while that entry is in the map.
    virtual void JoinRoom(const net::room::RoomInfo& room);
    // Does nothing at this level; a derived screen with a ready state overrides it.
    virtual void SetReadyState(bool) {}
    virtual void SelectPlayerIndex(int index);
    virtual void EnableLoadingPage(bool enabled);
    virtual void SetLoadingImages(const std::vector<engine::Ref<engine::SpriteAsset>>& images);
    virtual void SetLoadingDescriptionText(const std::vector<std::string>& texts);
    virtual void SetLoadingTitleText(std::string text);
    virtual void ResetLoadingBar();
    virtual void ResetLoadPageOpacity();
    virtual void SetConnectionStatus(std::string text);

    [[nodiscard]] bool InWaitingLobby() const noexcept { return _inWaitingLobby; }
    [[nodiscard]] double PlayerDisplayedTime() const noexcept { return _playerDisplayedTime; }

    // Not virtual, so a derived class that declares its own Serialize hides this one and must call
    // it explicitly for it to run.
    void Serialize(engine::Archive& a);

protected:
    // A derived screen that overrides one of these four hooks replaces the version here, and has
    // to call it to keep the base behaviour.
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    // The text is taken by value because a coroutine keeps its parameters in its own frame; a
    // reference could outlive the caller's string once the routine suspends.
    engine::Routine PlayerCard(std::string text);
    engine::Routine WaitRefresh();
    engine::Routine HoldLoadingImage();
    void CollectFadeTargets();
    void SetFadeOpacity(float opacity);
    void SetLoadOpacity(float opacity);
    void ShowLoadingEntry();
    void SceneLoaded(engine::Ref<engine::Scene> scene);
    void BindCore();

    bool _isWaitingForRefresh = false;
    bool _cycleLoadingPreviewImages = false;
    std::vector<engine::Ref<engine::SpriteAsset>> LoadingPreviewImages;
    std::vector<std::string> _loadingDescriptionText;
    std::string prev_status;
    std::map<std::string, net::room::RoomInfo> roomList;
    bool _fadeOut = false, _fadeIn = true;
    std::vector<engine::Ref<ui::Graphic>> _fadeGraphics;
    float _uiOpacity = 0;
    bool _uiFading = false;
    double _playerDisplayedTime = 0;
    float _loadImageOpacity = 1;
    bool _loadFadeIn = false, _loadWaiting = false;
    // Both start at 0, which is not a valid index while the picture and description lists are
    // empty, as they are at first.
    int _startDescriptionIndex = 0, _startImageIndex = 0;
    bool _inWaitingLobby = false;
    bool lobbyOwner_ = false;
    engine::RoutineHandle card_;
    // Each id is needed to take its listener off the event again, so it has to be kept for as long
    // as the listener is registered.
    engine::ListenerId sceneLoaded_{}, entered_{}, left_{}, joined_{}, leftRoom_{}, createFailed_{}, joinFailed_{};
    bool bound_ = false;
};

}  // namespace game
