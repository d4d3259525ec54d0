#pragma once

#include <game/lobby/UI/Core/SceneOption.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/Scenes.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <engine/sound/SoundComponents.h>
#include <engine/ui/Graphic.h>

#include <net/room/RoomClient.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>


namespace game {

/// The lobby and room controller of the multiplayer layer: the player's name, the room name and
/// password typed for creating or joining, every player's ready state and team, the scene list
/// with its shared random order and votes, the scene to load, the voice view ids; it speaks the
/// lobby's room events (codes 1 to 13) with the room's other clients. It also runs the lobby's
/// presentation: a loading page over level changes, the lobby music and its fades, interface
/// sounds. Lives under the session core's persistent object for the whole run. Events from a
/// member that may not send them (a master-only code from a member, a ready or team change
/// naming someone else) are dropped. Main loop only.
class UICoreLogic : public engine::Component, public net::room::RoomCallbacks {
public:
    engine::Event<> teamsUpdated, voiceViewUpdated;

    std::string defaultLevelName;
    /// Player templates ("res:" paths) the player may pick.
    std::vector<std::string> selectablePlayers;
    /// Raised by the start steps (content field "OnStart"; the engine's start hook has that name).
    engine::ContentEvent<> OnStartEvent;
    engine::ContentEvent<std::string> OnSceneLoaded;

    engine::Ref<engine::SoundSource> musicSource, soundSource;
    engine::Ref<engine::AudioClipAsset> mouseEnter, mouseExit, mouseClick, finalClick;
    float mouseEnterVolume = 0.5f, mouseExitVolume = 0.5f, mouseClickVolume = 0.5f, finalClickVolume = 0.5f;
    float startVolume = 0.5f;
    bool fadeInAudio = false;
    float fadeInSpeed = 0.25f;

    engine::ContentEvent<std::string> OnNameEnterFailed;
    engine::ContentEvent<> OnNameEnterSuccess;
    std::vector<SceneOption> sceneList;
    engine::ContentEvent<std::string> OnCreateRoomFailed;
    engine::ContentEvent<> OnCreateRoomSuccess, OnWaitToJoinRealtimeRoomsLobby, OnStartSession, OnReconnecting;
    engine::ContentEvent<std::string> OnNetworkError;
    bool debugging = false;

    engine::Ref<engine::SceneObject> loadingParent;
    std::vector<engine::Ref<engine::SpriteAsset>> loadingImages;
    float loadingImageDisplayTime = 8.0f;
    float loadingPageFadeSpeed = 0.25f;
    std::string loadingTitle;
    std::vector<std::string> loadingDesc;
    engine::Ref<ui::Image> mainLoadingImage;
    engine::Ref<ui::Label> loadingTitleText, loadingDescText;
    engine::Ref<ui::Image> loadingBar;
    engine::ContentEvent<> OnStartLoading, OnCompleteLevelLoading;

    engine::ContentEvent<float> OnCountdownStarted;
    engine::ContentEvent<> OnCountdownStopped;
    engine::ContentEvent<float> OnReceiveRoundTime;
    engine::ContentEvent<> OnResetEverything;

    void Serialize(engine::Archive& a);

    // ---- naming and characters ----
    virtual void SavePlayerName(std::string name);
    virtual void SubmitSavedPlayerName();
    virtual void SetPlayer(int index);
    [[nodiscard]] virtual std::string GetSetPlayer() const;
    [[nodiscard]] virtual int GetSetPlayerIndex() const { return _setPlayerIndex; }

    // ---- rooms ----
    virtual void SaveRoomName(std::string name) { _roomName = std::move(name); }
    virtual void SaveRoomPassword(std::string password) { _roomPassword = std::move(password); }
    virtual void ClearSavedRoomPassword() { _roomPassword.clear(); }
    virtual void EnableRoomNameChecking(bool on) { _roomNameChecking = on; }
    virtual void JoinLobby();
    virtual void JoinRoom(std::string name);
    virtual void JoinSavedRoomName(bool useSavedPassword);
    virtual void JoinPrivateRoom();
    virtual void JoinRandomPublicRoomOrCreateOne();
    virtual void CreateSessionWithSavedRoomName(bool useSavedPassword);
    virtual void CreatePrivateSession();
    virtual void SetRoomIsJoinable(bool open);
    virtual void SetRoomVisibility(bool visible);
    virtual void SaveRoomList();
    /// The session core's room list itself (refilled in place), empty without a core.
    [[nodiscard]] virtual const std::map<std::string, net::room::RoomInfo>& GetRoomList();
    virtual void Disconnect();
    virtual void NetworkErrorOccured(std::string message);
    virtual void ReconnectingToLastRoom();

    // ---- ready, teams, votes, scenes ----
    virtual void SendReadyState(bool ready);
    virtual void SendStartSession();
    virtual void SendEnableAutoSpawn(bool enabled);
    virtual void SendSceneChangeInfo(std::string sceneName);
    virtual void SendCreatedRandomSceneList();
    /// A vote for entry `sceneIndex` of `sceneList`.
    virtual void SendSceneVote(int sceneIndex);
    virtual void SendStartCountdown(float seconds);
    virtual void SendStopCountdown();
    virtual void SendRoundTime(float seconds);
    virtual void SendUpdateVoiceView(std::string userId, int viewId);
    /// Announces a team for a player: the player itself, or the master for anyone.
    virtual void SendTeamChange(std::string userId, std::string teamName);
    virtual void KickPlayer(std::string userId);

    [[nodiscard]] virtual bool PlayerIsReady(const std::string& userId) const;
    [[nodiscard]] virtual bool PlayerInReadyDict(const std::string& userId) const { return _playersReady.contains(userId); }
    [[nodiscard]] virtual const std::map<std::string, bool>& GetPlayersReadyDict() const { return _playersReady; }
    virtual void ClearPlayerReadyDict() { _playersReady.clear(); }
    [[nodiscard]] virtual bool AllPlayersReady() const;
    virtual void AddNewPlayerToPlayerReadyList(const net::room::Player& player);
    virtual void RemovePlayerToPlayerReadyList(const net::room::Player& player);
    [[nodiscard]] virtual std::string GetUserTeamName(const std::string& userId) const;
    [[nodiscard]] virtual const std::map<std::string, std::string>& GetTeamData() const { return _teamData; }
    virtual void AddToTeamData(const std::string& userId, const std::string& team) { _teamData[userId] = team; }
    virtual void ClearTeamData() { _teamData.clear(); }
    [[nodiscard]] virtual int GetSceneVotes(const std::string& sceneName) const;
    virtual void ClearSceneVoteList();
    virtual void CreateRandomSceneList();
    virtual void SetRandomSceneList(std::vector<SceneOption> list) { _randomSceneList = std::move(list); }
    [[nodiscard]] virtual SceneOption GetRandomSceneNumber(int i) const;
    [[nodiscard]] virtual SceneOption GetSceneNumber(int i) const;
    [[nodiscard]] const std::vector<SceneOption>& RandomSceneList() const noexcept { return _randomSceneList; }
    virtual void SaveSceneToLoad(std::string name);
    [[nodiscard]] virtual const std::string& GetSavedSceneToLoadName() const { return _savedLevelName; }
    [[nodiscard]] virtual int GetPlayerVoiceView(const std::string& userId) const;

    // ---- travel ----
    virtual void LoadSavedLevel();
    virtual void EveryoneLoadSavedLevel();
    virtual void EveryoneLoadLevel(std::string name);
    virtual void EnablePlayerAutoSpawn(bool enabled);

    virtual void ResetEverything();

    // ---- presentation: music, sounds, loading page, screen operations ----
    virtual void RestartMusic();
    virtual void StopMusic();
    virtual void PlayMusic();
    virtual void EnableMusic(bool on);
    virtual void FadeMusic(bool fadeOut);
    virtual void SetFadeToVolume(float volume) { startVolume = volume; }
    virtual void LoopMusic(bool loop);
    virtual void SetMusicVolume(float volume);
    virtual void SetMusicAudio(engine::Ref<engine::AudioClipAsset> clip);
    virtual void PlayMouseEnter();
    virtual void PlayMouseExit();
    virtual void PlayMouseClick();
    virtual void PlayFinalClick();
    virtual void EnableLoadingPage(bool enabled);
    virtual void ResetLoadingBar();
    virtual void QuitGame();
    virtual void EnableChatboxSlideOut(bool enabled);
    virtual void EnableChatBoxVisibility(bool visible);
    virtual void SavePlayerUIs();
    virtual void ClearPlayerUIs() { _playerUIs.clear(); }
    virtual void RefreshPlayerUIs();
    virtual void EnableSavedPlayerUI(bool enabled);
    virtual void EnableMouseMovement(bool) {}
    virtual void EnableMouseVisibility(bool) {}
    virtual void MouseSelect(engine::Ref<engine::SceneObject> target);
    virtual void MouseSelectTarget(engine::Ref<engine::SceneObject> target);

    [[nodiscard]] bool IsListeningToRoomEvents() const noexcept { return listening_; }
    [[nodiscard]] bool IsFadingOut() const noexcept { return _fadeOutAudio; }
    [[nodiscard]] bool IsTrackingLoadingBar() const noexcept { return _trackLoadingBar; }
    [[nodiscard]] bool IsCyclingLoadingPage() const noexcept { return _cycleLoadingPage; }
    [[nodiscard]] int SelectedLoadImageIndex() const noexcept { return _selectedLoadImageIndex; }

    /// Every lobby room event received while listening; what each code does is above.
    virtual void RecievedRoomEvent(const net::room::EventData& event);
    void OnEvent(const net::room::EventData& event) override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;

    virtual void RoomEvent_READUP(const net::room::ObjectArray& data, const net::room::EventData& event);
    virtual void RoomEvent_TEAMCHANGE(const net::room::ObjectArray& data, const net::room::EventData& event);
    virtual void RoomEvent_STARTSESSION(const net::room::ObjectArray& data);
    virtual void RoomEvent_AUTOSPAWN(const net::room::ObjectArray& data);
    virtual void RoomEvent_KICKPLAYER(const net::room::ObjectArray& data);
    virtual void RoomEvent_MAPCHANGE(const net::room::ObjectArray& data);
    virtual void RoomEvent_RANDOMSCENELIST(const net::room::ObjectArray& data);
    virtual void RoomEvent_SCENEVOTE(const net::room::ObjectArray& data);
    virtual void RoomEvent_STARTCOUNTDOWN(const net::room::ObjectArray& data);
    virtual void RoomEvent_ROUNDTIME(const net::room::ObjectArray& data);
    virtual void RoomEvent_VOICEVIEW(const net::room::ObjectArray& data);
    virtual void SceneLoaded(engine::Ref<engine::Scene> scene);

private:
    void Starting();
    void Subscribe();
    void Unsubscribe();
    bool Raise(std::uint8_t code, net::room::ObjectArray payload, net::room::Receivers receivers,
               net::room::EventCache cache);
    void Debug(const std::string& line) const;
    void ResolveVote();
    void SetLoadingAlpha(float alpha);
    engine::Routine WaitForRandomJoin();
    engine::Routine VisualKickPlayer(std::string userId);
    engine::Routine WaitForSceneToStartLoading();
    engine::Routine MouseSelectHandle(engine::Ref<engine::SceneObject> target);

    bool _roomNameChecking = true;
    std::string _playerName, _roomName, _roomPassword;
    std::map<std::string, net::room::RoomInfo> _emptyRooms;
    std::map<std::string, bool> _playersReady;
    std::map<std::string, std::string> _teamData;
    std::map<std::string, std::int32_t> _playerVoiceChatViews;
    /// Scene name -> votes, in the order scenes were first voted for.
    std::vector<std::pair<std::string, std::int32_t>> _sceneVotes;
    std::int32_t _myPrevVote = -1;
    std::vector<SceneOption> _randomSceneList;
    std::string _savedLevelName;
    int _setPlayerIndex = 0;

    bool listening_ = false;
    bool subscribed_ = false;
    engine::ListenerId sceneLoaded_{}, entered_{}, left_{}, reconnect_{};

    bool _fadeOutAudio = false;
    bool _trackLoadingBar = false;
    bool _cycleLoadingPage = false;
    bool _loadFading = false;
    bool _loadIsFadingOut = false;
    int _selectedLoadImageIndex = 0;
    int _selectedDescTextIndex = 0;
    double _loadingFadeTimer = 0;
    std::vector<engine::Ref<engine::SceneObject>> _playerUIs;
};

}  // namespace game
