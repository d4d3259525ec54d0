#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <net/room/RoomClient.h>

#include <string>

namespace game {

/// A room manager for scene controls on top of the session core: joins the lobby, joins a
/// public room or creates one, creates or joins named public and private rooms, tells once
/// when the room is full (or has waited `autoStartRoomThreshold` seconds since it was
/// entered), and starts the session with the cached start event that sends every member to
/// the saved level. A room's password is its join secret: it is never published, and a join
/// by name must present it. First instance wins; later copies disable themselves. Main loop only.
class RealtimeRoomManager : public engine::Component, public net::room::RoomCallbacks {
public:
    static inline thread_local engine::Ref<RealtimeRoomManager> instance;

    int reachPlayerCount = 4;
    bool useRoomOwnerShip = false;
    bool isOwner = false;
    std::string defaultLevelName;
    bool debugging = false;
    /// Real time (seconds since start-up) the current room was created or entered.
    double roomCreationTime = 0;
    double autoStartRoomThreshold = 30;
    /// How long the lobby is waited for before a random join gives up (real seconds).
    double lobbyWaitSeconds = 15;

    engine::ContentEvent<> OnWaitToJoinRoomsLobby;
    engine::ContentEvent<> ReachedPlayerCount;
    engine::ContentEvent<> OnStartSession;
    engine::ContentEvent<std::string> OnCreateRoomFailed;
    engine::ContentEvent<> OnCreateRoomSuccess;

    virtual void JoinLobby();
    virtual void JoinRandomPublicRoomOrCreateOne(const std::string& levelName);
    virtual void EnableRoomNameChecking(bool isEnabled);
    virtual void CreateSessionWithSavedRoomName(bool useSavedPassword);
    virtual void CreatePrivateSession(const std::string& RoomId, const std::string& Password, const std::string& levelName);
    virtual void JoinPrivateRoom(const std::string& RoomId, const std::string& Password, const std::string& levelName);
    virtual void JoinRoom(const std::string& roomname);
    virtual void JoinSavedRoomName(bool useSavedPassword);
    virtual void Disconnect();
    void OnDisConnect(const std::string& msg);
    virtual void ResetEverything();
    virtual void AddNewPlayerToPlayerReadyList(const net::room::Player& player);
    virtual void RemovePlayerToPlayerReadyList(const net::room::Player& player);
    virtual void RecievedRoomEvent(const net::room::EventData& event);
    virtual void SendStartSession();
    virtual void RoomEvent_STARTSESSION(const net::room::Value& data);
    virtual void EnablePlayerAutoSpawn(bool setActive);
    virtual void LoadSavedLevel();

    void SetRoomName(std::string name) { _roomName = std::move(name); }
    void SetRoomPassword(std::string password) { _roomPassword = std::move(password); }
    [[nodiscard]] const std::string& SavedLevelName() const noexcept { return _savedLevelName; }
    [[nodiscard]] bool HasReachedCount() const noexcept { return _reachedCount; }

    void Serialize(engine::Archive& a);

    // room reports
    void OnEvent(const net::room::EventData& event) override;
    void OnCreatedRoom() override;
    void OnJoinedRoom() override;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    void Subscribe();
    void Unsubscribe();
    engine::Routine JoinRandomRoomCo();
    engine::Routine CreatePrivateCo();
    engine::Routine JoinPrivateCo();
    void Log(const std::string& line) const;

    bool _reachedCount = false;
    bool _roomNameChecking = true;
    bool _listeningToEvents = false;
    std::string _savedLevelName, _playerName, _roomName, _roomPassword;
    engine::ListenerId _enteredListener{}, _leftListener{};
    bool _listeningToPlayers = false;
};

}  // namespace game
