#pragma once

#include <game/multiplayer/Core/CoreRecords.h>

#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/content/Scenes.h>

#include <net/room/Protocol.h>
#include <net/room/RoomClient.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace game {

// Events that scenes bind listeners to; raised on the main loop only.
using RoomPlayerEvent = engine::Event<const net::room::Player&>;
using PlayerEvent = engine::Event<const net::room::Player&>;
using PlayerListEvent = engine::Event<const PlayerListInfo&>;
using SceneEvent = engine::Event<const std::string&>;
using SentChatEvent = engine::Event<const SentChatMessage&>;
using StringEvent = engine::Event<const std::string&>;
using IntEvent = engine::Event<int>;
using FloatEvent = engine::Event<float>;

/// What the session core reports about the lobby.
struct LobbyEvents {
    engine::Event<> _onJoinedLobby;
    engine::Event<> _onLeftLobby;
};

/// What the session core reports about rooms.
struct RoomEvents {
    engine::Event<> _onJoinedRoom;
    engine::Event<> _onLeftRoom;
    engine::Event<> _OnCreatedRoom;
    StringEvent _onCreateRoomFailed;
    StringEvent _onJoinRoomFailed;
    engine::Event<> _onReconnect;
};

/// What the session core reports about the other players.
struct PlayerEvents {
    PlayerEvent _onPlayerEnteredRoom;
    PlayerEvent _onPlayerLeftRoom;
};

/// Connection and master reports of the session core.
struct OtherEvents {
    PlayerEvent _onMasterClientSwitched;
    StringEvent _onDisconnected;
    engine::Event<> _onConnectedToMaster;
    StringEvent _onFailedToConnectToRoomService;
    StringEvent _onConnectionFail;
};

/// The code callbacks of the session core and the chat client.
struct CoreDelegates final {
    using PlayerDelegate = std::function<void(const net::room::Player&)>;
    using DisconnectCauseDelegate = std::function<void(net::room::DisconnectCause)>;
    using RoomFailure = std::function<void(std::int16_t, const std::string&)>;
    using RoomListUpdate = std::function<void(const std::map<std::string, net::room::RoomInfo>&)>;
    using BasicDelegate = std::function<void()>;
    using StringDelegate = std::function<void(const std::string&)>;
    using ChatSubChannels = std::function<void(const std::vector<std::string>&, const std::vector<bool>&)>;
    using ChatChannels = std::function<void(const std::vector<std::string>&)>;
    using ChatUserChannel = std::function<void(const std::string&, const std::string&)>;
    using SentChatMessageDelegate = std::function<void(const SentChatMessage&)>;
    using ChatDataMessage = std::function<void(const std::string& type, const std::string& json)>;
};

}  // namespace game
