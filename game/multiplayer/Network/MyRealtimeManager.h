#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <net/room/RoomClient.h>
#include <netplay/Values.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace game {

/// The game's own connection to the realtime room service (on netplay's room client of this
/// client thread): the best-region search, the app id the server settings name, the match
/// room (online, or in offline mode for story, bot matches and the tutorial) and networked
/// objects for the rest of the game. The first live instance is `instance`; a later copy
/// disables itself. Put it on an object kept across scenes. Main loop only; the static calls
/// work without an instance (they then only act on the room client).
class MyRealtimeManager : public engine::Component, public net::room::RoomCallbacks {
public:
    static inline thread_local engine::Ref<MyRealtimeManager> instance;

    /// No fields: the manager is placed by content and set up from the settings document.
    void Serialize(engine::Archive& /*a*/) {}

    /// The connection settings record every connect of the layer uses (app id, version,
    /// fixed region, session token, nickname).
    static net::room::RoomSettings& roomServiceAppSetting();

    /// Where matchmaking hears of the room's outcomes (the party manager sets these).
    struct MatchHooks {
        std::function<void(bool isRoomCreated)> EmitUpdateMatchMatchingStatus;
        std::function<void(const std::string& message)> OnRealtimeRoomJoinFailed;
        std::function<void()> OnRealtimeRoomDisconnectDurringOnlineGamePlay;
    };
    static inline thread_local MatchHooks matchHooks;

    /// A wall-clock date in microseconds (reaches back to 1601, the file-time epoch).
    using DateTime = std::chrono::sys_time<std::chrono::microseconds>;
    /// The wall clock the region search dates its result by (tests set their own).
    static inline thread_local std::function<DateTime()> wallClock;

    /// How long a create or join waits for the master server before it fails.
    static inline thread_local double roomWaitTimeoutSeconds = 15.0;

    std::string lastConnectedRegion;
    bool isConnectedtoMaster = false;

    // The room client's view, as the server link and the scenes ask it.
    [[nodiscard]] static bool IsConnected();
    [[nodiscard]] static bool IsOfflineMode();
    /// The best-region search runs.
    [[nodiscard]] static bool IsFindingBestRegion();
    /// The room service's last round trip in ms.
    [[nodiscard]] static double RoundTripTime();
    [[nodiscard]] static std::string GetCurrentConnectedRegion();

    /// "currentBestRegion": the best region of the last successful search.
    [[nodiscard]] static std::string currentBestRegion();
    static void currentBestRegion(std::string_view region);
    /// "lastBestReginFindAt": when that search ended, kept as a file time in a float (about a
    /// quarter of an hour of precision); missing reads as 1601-01-01.
    [[nodiscard]] static DateTime lastBestReginFindAt();
    static void lastBestReginFindAt(DateTime when);
    /// The search is due: no stored region, or the stored one older than exactly 3 days.
    [[nodiscard]] static bool IsBestRegionSearchDue();

    [[nodiscard]] bool isJoiningGame() const noexcept { return isJoiningGame_; }
    void isJoiningGame(bool value) noexcept { isJoiningGame_ = value; }

    /// Measures the regions and stores the best one, when due or forced; suspends across frames.
    engine::Routine FindBestRegionCo(bool fourceFind);
    void TestFindBestRegion();

    /// Connects with the settings record and `region` (empty: the best region).
    static void ConnectToRoomService(std::string_view region);
    static void DisconnectFromRoomService(std::string_view reason = "From Inspector");
    /// Keeps the realtime app id in step with the settings document ("RoomServiceAppId").
    static void CheckForAppIdChange(std::string_view appId);
    [[nodiscard]] static const std::string& AppId();
    void SwitchRegion(std::string_view region);

    /// Creates the match room `GameManager::RoomId` (with the server's room password as its
    /// join secret), online or offline; stops a create or join that still runs.
    void CreateGameRoom(bool useOfflineMode);
    /// Joins the match room `GameManager::RoomId`; stops a create or join that still runs.
    void JoinGameRoom();

    /// An object owned by the local player on every client of the room.
    virtual engine::Ref<engine::SceneObject> NetworkInstantiatePrefab(const std::string& prefabPath, glm::vec3 position,
                                                                      glm::quat rotation, std::uint8_t group,
                                                                      netplay::Value data);
    /// A room object, controlled by the master, that stays when its creator leaves.
    virtual engine::Ref<engine::SceneObject> NetworkInstantiatePersistantPrefab(const std::string& prefabPath,
                                                                                glm::vec3 position, glm::quat rotation,
                                                                                std::uint8_t group, netplay::Value data);

    // room reports
    void OnConnected() override;
    void OnConnectedToMaster() override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(std::int16_t code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(std::int16_t code, const std::string& message) override;
    void OnDisconnected(net::room::DisconnectCause cause) override;
    void OnLeftRoom() override;
    void OnPlayerEntered(const net::room::Player& player) override;
    void OnPlayerLeft(const net::room::Player& player) override;

    static void PrintLog(std::string_view text);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine CreateGameRoomCo(bool useOfflineMode);
    engine::Routine JoinGameRoomCo();
    void StartRoomRoutine(engine::Routine routine);
    void ReportCreateFailed();

    bool isJoiningGame_ = false;
    bool isFindingBestRegion_ = false;
    engine::RoutineHandle GameRoomCo;
};

}  // namespace game
