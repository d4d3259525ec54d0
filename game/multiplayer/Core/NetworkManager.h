#pragma once

#include <game/multiplayer/Core/ChatBox.h>
#include <game/multiplayer/Core/CoreEvents.h>
#include <game/multiplayer/Core/SceneDatabase.h>
#include <game/multiplayer/Core/SceneDatabaseAsset.h>
#include <game/multiplayer/Core/DictionaryOfStringAndString.h>
#include <game/multiplayer/Player/PlayerData.h>

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Immediate.h>

#include <net/room/RoomClient.h>
#include <netplay/Values.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class CharacterController;
class ItemManager;
}  // namespace kit

namespace game {

/// The multiplayer layer's session core: connects to the room service, joins the lobby, keeps
/// the list of visible rooms, creates, joins and leaves rooms by name or at random, reconnects
/// after a drop, kicks players and names the room's chat data channel. Requests made before
/// the client is ready wait in three pending flags and run on the service's reports. Every
/// step is published through the event groups (for scenes) and the delegates (for code).
/// The second half places the local player (spawn points, teams), travels between levels with
/// the whole room or alone into a per-scene room, and keeps the session's scene records that
/// make a scene look as the others left it for whoever travels in later.
/// One app-lifetime instance (`networkManager`); a later copy destroys its object. Main loop only.
class NetworkManager : public engine::Component, public net::room::RoomCallbacks, public ui::ImmediateDrawer {
public:
    static inline thread_local engine::Ref<NetworkManager> networkManager;

    std::string gameVersion = "1.0";
    std::uint8_t maxPlayerPerRoom = 4;
    bool syncScenes = false;
    bool debugging = false;
    /// Draws the connection's state in a window over the game ("displayDebugWindow" in content).
    bool displayDebugWindow = false;
    bool autoSpawnPlayer = true;
    bool reconnect = false;
    int connect_attempts = 3;
    std::string spawnPointsTag = "SpawnPoint";
    bool replayScenes = true;
    bool spawnAtSaved = true;
    /// The local player's template path; empty: the core spawns no player.
    std::string playerPrefab;
    /// Spawn the catalogue's current agent (its `playerPrefabPath`) instead of `playerPrefab`.
    bool useLevelListPrefab = false;
    /// Where a player spawns when the scene offers no spawn point.
    engine::Ref<engine::SceneObject> defaultSpawnPoint;
    glm::vec3 spawnAtLoc{0.0f};
    glm::quat spawnAtRot{1.0f, 0.0f, 0.0f, 0.0f};
    SceneDatabase database;
    /// The session's travel destinations as content (a "SceneDatabase" asset, "res:path"):
    /// read into `database.storedScenesData` when the core is created, so scene transitions
    /// without an asset of their own travel by it. Unset: `database` stays as code fills it.
    engine::Ref<SceneDatabaseAsset> sceneDatabase;
    /// A travel that has not loaded its level by then is given up (game seconds).
    double travelTimeoutSeconds = 30.0;

    LobbyEvents lobbyEvents;
    RoomEvents roomEvents;
    PlayerEvents playerEvents;
    OtherEvents otherEvents;
    DictionaryOfStringAndString initalTeamSpawnPointNames;

    CoreDelegates::BasicDelegate OnReconnectingToRoom;
    CoreDelegates::PlayerDelegate OnPlayerJoinedCurrentRoom, OnPlayerLeftCurrentRoom, OnPlayerKicked, OnClientHostSwitched;
    CoreDelegates::DisconnectCauseDelegate OnDisconnectedFromRoomService, OnConnectionFailed, OnFailToConnectToRoomService;
    CoreDelegates::RoomFailure OnJoinRoomFailure, OnCreateRoomFailure;
    CoreDelegates::RoomListUpdate OnUpdatedRoomList;
    CoreDelegates::BasicDelegate OnConnectedToMasterRoomServer, OnJoinedRealtimeLobby, OnLeftRealtimeLobby,
        OnJoinedRealtimeRoom, OnLeftRealtimeRoom, OnCreatedRealtimeRoom;
    CoreDelegates::StringDelegate OnJoinedChatDataChannel;

    bool isReconnecting = false;
    /// The open, visible rooms of the last lobby report, by name.
    std::map<std::string, net::room::RoomInfo> cachedRoomList;

    /// "abc_1_x" -> "abc": everything from the first "_" that has something after it goes.
    [[nodiscard]] static std::string GetGlobalRoomName(std::string_view inputName);
    /// The room of one scene within the session: global name + "_" + scene.
    [[nodiscard]] std::string GetIndividualRoomName() const;
    [[nodiscard]] const std::string& ConnectStatus() const noexcept { return _connectStatus; }
    [[nodiscard]] const std::string& GetChatDataChannel() const noexcept { return chatDataChannel; }
    /// The scene's chat client (found at the first data-channel join), or empty.
    [[nodiscard]] engine::Ref<ChatBox> GetChabox() const { return chatbox; }
    void SetInDataChannel(bool value) noexcept { _inDataChannel = value; }
    [[nodiscard]] bool IsInRoom() const noexcept { return _inRoom; }
    [[nodiscard]] const std::string& RoomName() const noexcept { return _roomName; }

    void Serialize(engine::Archive& a);
    /// Makes `asset` the session's travel destinations: its scenes, less those without a name
    /// or named twice (each logged), replace `database.storedScenesData`. Empty: nothing changes.
    void SetSceneDatabase(engine::Ref<SceneDatabaseAsset> asset);

    void ConnectToMasterServer();
    void Connect();
    void Disconnect();
    void JoinLobby();
    void LeaveLobby();
    /// `options` empty: the defaults (user ids published, visible, open, clean-up on leave,
    /// `maxPlayerPerRoom`) with the given properties.
    /// A `joinSecret` must be presented by everyone who joins the room by name.
    void CreateRoom(const std::string& roomName, std::optional<net::room::RoomOptions> options = std::nullopt,
                    const net::room::Properties& customRoomProperties = {},
                    const std::vector<std::string>& exposePropertiesToLobby = {}, const std::string& joinSecret = {});
    void JoinOrCreateRoom(const std::string& roomName, std::optional<net::room::RoomOptions> options = std::nullopt,
                          const net::room::Properties& customRoomProperties = {},
                          const std::vector<std::string>& exposePropertiesToLobby = {},
                          const std::vector<std::string>& expectedUsers = {});
    void JoinRoom(const std::string& roomName, const std::string& joinSecret = {});
    void JoinRandomRoom(const net::room::Properties& expectedRoomProperties = {});
    void LeaveRoom();
    [[nodiscard]] int GetPlayerCount() const;
    void SetRoomIsOpen(bool isOpen);
    void SetRoomVisibility(bool isVisible);
    void SetPlayerName(const std::string& name);
    void KickPlayer(const net::room::Player& playerToKick);
    void KickPlayer(const std::string& userId);
    /// Names the data channel after the whole room ("<global room name>_data").
    void JoinChatDataChannel();
    void UpdateCachedRoomList(const std::vector<net::room::RoomInfo>& roomList);
    void OnConnectionFail(net::room::DisconnectCause cause);
    void OnFailedToConnectToRoomService(net::room::DisconnectCause cause);

    // ---- players, teams and travel ----
    /// The local player's position in the room's player list (the list's length when absent).
    [[nodiscard]] int getLocalPlayerTeamIndex() const;
    /// How many players before the local one carry "TeamId" == `teamId`.
    [[nodiscard]] int getLocalPlayerTeamIndex(std::int64_t teamId) const;
    [[nodiscard]] engine::Ref<engine::SceneObject> GetRandomSpawnPoint() const;
    [[nodiscard]] engine::Ref<engine::SceneObject> GetTeamSpawnPoint(const std::string& teamName) const;
    /// Travels to `levelName`: with `sendEveryone` on the master, the whole room follows;
    /// otherwise this client leaves and joins or creates the level's hidden room of this
    /// session, loads the level and spawns at the "LoadPoint" named `spawnAtPoint`.
    void NetworkLoadLevel(const std::string& levelName, const std::string& spawnAtPoint, bool sendEveryone);
    void SetSpawnAtPoint(const std::string& pointName) { _spawnAtPoint = pointName; }
    [[nodiscard]] const std::string& GetCurrentSceneName() const noexcept { return _sceneName; }
    [[nodiscard]] bool IsTravelling() const noexcept { return !_levelNameToLoad.empty(); }
    /// The local player's character: the first third-person character whose network view this
    /// client owns (whatever template made it); else a plain object this core spawned as the
    /// player; empty when none.
    [[nodiscard]] engine::Ref<engine::SceneObject> GetYourPlayer() const;
    /// The template the local player is spawned from: the catalogue's current agent with
    /// `useLevelListPrefab`, else `playerPrefab`; empty (logged) when the catalogue has none.
    [[nodiscard]] std::string PlayerTemplatePath() const;
    /// Snapshots `player`'s character (saved to its file and kept here for the travel).
    void SavePlayer(const engine::Ref<engine::SceneObject>& player);
    [[nodiscard]] const std::optional<PlayerData>& GetCachedPlayerData() const noexcept { return _cachedData; }
    /// Puts the kept snapshot (or, without `loadFromCache`, the one saved under `playerName`)
    /// on `player`: health, tuning, and its inventory over the next frames.
    void LoadPlayerData(const std::string& playerName, const engine::Ref<kit::CharacterController>& player,
                        bool useSavedNickname, bool loadFromCache, bool overrideStartMaxHealth);
    engine::Ref<engine::SceneObject> NetworkInstantiatePrefab(const std::string& prefabName, glm::vec3 position,
                                                              glm::quat rotation, std::uint8_t group = 0,
                                                              netplay::Value data = {});
    engine::Ref<engine::SceneObject> NetworkInstantiatePersistantPrefab(const std::string& prefabName, glm::vec3 position,
                                                                        glm::quat rotation, std::uint8_t group = 0,
                                                                        netplay::Value data = {});

    // ---- scene records ----
    /// A record from the data channel, sent by the chat user `sender` whose signed-in user the
    /// relay stamped as `senderUserId`. A Create is kept only for a template on
    /// `database.networkedTemplates`, at a finite place within the world, and, where this
    /// client can see the sender's objects (same scene and room), only for an object of that
    /// template standing there under the control of the player signed in as `senderUserId`.
    void UpdateSceneDatabase(const ObjectAction& hashData, const std::string& sender = {},
                             const std::string& senderUserId = {});
    /// Replays the records of the scene a travel arrived in: Updates call their receiver on the
    /// object standing at the place; the master creates a Create's object where none stands.
    void ReplaySceneDatabase(bool createsOnly, bool updatesOnly);
    [[nodiscard]] const SceneRecords& SceneRecordsOfSession() const noexcept { return _modifySceneDatabase; }
    /// The session the records belong to (the whole id of the room the session began in).
    [[nodiscard]] const std::string& SessionName() const noexcept { return _sessionName; }

    // room reports
    void OnConnectedToMaster() override;
    void OnJoinedLobby() override;
    void OnLeftLobby() override;
    void OnRoomListUpdate(const std::vector<net::room::RoomInfo>& rooms) override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(std::int16_t code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(std::int16_t code, const std::string& message) override;
    void OnJoinRandomFailed(std::int16_t code, const std::string& message) override;
    void OnLeftRoom() override;
    void OnPlayerEntered(const net::room::Player& player) override;
    void OnPlayerLeft(const net::room::Player& player) override;
    void OnMasterClientSwitched(const net::room::Player& player) override;
    void OnDisconnected(net::room::DisconnectCause cause) override;

    /// The debug window, while `displayDebugWindow` is on.
    void OnImmediateUI(ui::Immediate& gui) override;

    /// A level travel names the level here until the travelled-to scene has loaded.
    std::string _levelNameToLoad;
    std::string _sceneName;

protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnDestroyed() override;

public:
    // Public: content may place the core (for its scene database), and the registry makes it.
    ~NetworkManager() override = default;

private:
    void Status(std::string text);
    void ClearPending();
    void ContinueTravel();
    void FailTravel(const std::string& why);
    /// Ends a pending travel without a report: every flag it set is cleared, dispatch resumes.
    void ClearTravel();
    void BeginSession(const std::string& roomName);
    void NewSceneLoaded(engine::Ref<engine::Scene> scene);
    /// `afterSpawn`: the new character takes the kept snapshot (a travel's arrival).
    void SpawnPlayer(glm::vec3 position, glm::quat rotation, bool afterSpawn = false);
    void AfterSpawn(const engine::Ref<engine::SceneObject>& player);
    engine::Routine InventoryLoad(engine::Ref<kit::ItemManager> itemManager, std::string items);
    engine::Ref<engine::SceneObject> SceneSpawnPoint() const;
    engine::Routine ReplayAfterLoad(std::string level);
    void CreateItem(const ObjectAction& item);
    bool SenderControlsObject(const ObjectAction& record, const std::string& senderUserId) const;
    /// A view of the record's template stands here with its name at its place.
    bool CreatedObjectStandsHere(const ObjectAction& record) const;
    /// Keeps a Create whose object has not reached this client's room yet; false when full.
    bool HoldCreate(const ObjectAction& record, const std::string& sender, const std::string& senderUserId);
    /// Checks the held Creates whose object appeared, and drops those that waited too long or
    /// can no longer be checked here. Once a frame.
    void CheckHeldCreates();

    std::string _connectStatus;
    bool _connecting = false;
    int _reconnectAttempt = 0;
    bool _inDataChannel = false;
    std::string chatDataChannel;
    engine::Ref<ChatBox> chatbox;
    bool _joinLobby = false, _joinRoom = false, _createRoom = false;
    std::string _roomName;
    /// The exact name of a create that waits for the lobby (`_roomName` may be cut to its
    /// global name, which would put a scene's room in place of another).
    std::string _createRoomName;
    bool _inRoom = false;
    bool _useGlobalNaming = true;
    std::optional<net::room::RoomOptions> _createRoomOptions;
    /// The secret of the last create or join by name, kept for its deferred run.
    std::string _joinSecret;

    std::string _spawnAtPoint;
    std::string _sessionName;
    /// What entered the session's room (the match's server password, or the secret given to
    /// the create or join); the session's hidden level rooms take it too, so only members
    /// of the session enter them.
    std::string _sessionSecret;
    double _travelStartedAt = 0;
    bool _travelLoading = false;
    bool _dispatchPausedForTravel = false;
    engine::ListenerId _sceneLoadedListener{};
    bool _listeningToSceneLoads = false;
    engine::Ref<engine::SceneObject> _localPlayer;
    std::optional<PlayerData> _cachedData;
    bool _inventoryLoading = false;
    SceneRecords _modifySceneDatabase;
    /// Creates from the data channel that came before their object reached this client's room
    /// (the channel and the room are separate ways), in arrival order.
    struct HeldCreate {
        ObjectAction record;
        std::string sender;
        std::string senderUserId;
        double since = 0;
    };
    std::vector<HeldCreate> _heldCreates;
    bool _lockModifySceneDatabase = false;
    std::string _replayScene;
};

}  // namespace game
