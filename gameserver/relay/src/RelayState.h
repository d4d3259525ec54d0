#pragma once

#include <relay/Relay.h>

#include <net/room/Protocol.h>
#include <net/room/Value.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace relay {

using net::room::Dictionary;
using net::room::ObjectArray;
using net::room::Op;
using net::room::Properties;
using net::room::Quaternion;
using net::room::Value;
using net::room::Vector3;
using Time = std::chrono::nanoseconds;
using Actor = net::room::ActorNumber;
using net::room::ViewId;

struct Peer {
    Relay::PeerId id{};
    std::shared_ptr<PeerLink> link;
    Time attachedAt{};
    Time lastSeen{};
    bool greeted = false;
    Identity identity;
    std::string scope;  // app id, version and region: clients meet only inside one scope
    std::string region;
    std::string nickname;
    std::string chatUserId;  // set on chat connections
    bool inLobby = false;
    std::string roomKey;  // empty when not in a room
    Actor actor{};
    std::set<std::uint8_t> groups;
    // latest waiting stream per view, kept while the link is backed up
    std::map<ViewId, std::shared_ptr<const base::Bytes>> waitingStreams;
    std::set<std::string> channels;
    // frame budget: tokens left and when they were last refilled
    double frameTokens = 0;
    Time tokensAt{};
    bool overBudget = false;
    // refusal log lines in the current second, and the ones left out of it
    Time refusalLogWindow{};
    std::size_t refusalLogs = 0;
    std::size_t refusalLogsSkipped = 0;
    // a late joiner's replay: cache entries in [replayNext, replayEnd) still to send, and the
    // room's live frames held behind them
    bool replaying = false;
    std::uint64_t replayNext = 0;
    std::uint64_t replayEnd = 0;
    std::deque<std::shared_ptr<const base::Bytes>> heldBehindReplay;
};

struct Player {
    Actor actor{};
    Relay::PeerId peer{};  // none while inactive
    Identity identity;
    std::string nickname;
    Properties properties;
    bool inactive = false;
    Time inactiveSince{};
};

struct View {
    ViewId id{};
    Actor owner{};  // none: the room, controlled by the master
    Actor creator{};
    std::string path;
    Vector3 position;
    Quaternion rotation;
    std::uint8_t group = 0;
    std::optional<ObjectArray> data;
    std::uint64_t cacheSeq = 0;
};

struct CacheEntry {
    enum class Kind { Instantiate, Call, Event } kind = Kind::Call;
    Actor sender{};
    ViewId viewId{};
    std::string method;
    std::uint8_t target = 0;
    ObjectArray args;
    double sentTime = 0;
    std::uint8_t code = 0;
    Value payload;
    net::room::EventCache cache = net::room::EventCache::None;
    std::size_t bytes = 0;  // encoded size, counted against the cache caps
};

struct Room {
    std::string key;
    std::string scope;
    std::string name;
    std::uint64_t session = 0;
    std::int32_t maxPlayers = 0;
    bool open = true;
    bool visible = true;
    bool publishUserIds = false;
    bool cleanupOnLeave = true;
    std::int32_t emptyTtlMs = 0;
    std::int32_t playerTtlMs = 0;
    std::set<std::string, std::less<>> lobbyKeys;
    std::string secret;  // compared, never logged
    Properties properties;
    std::string level;
    std::map<Actor, Player> players;
    std::int32_t nextActor = 1;
    Actor master{};
    std::map<ViewId, View> views;
    std::map<std::uint64_t, CacheEntry> cache;  // one ordered log
    std::size_t cacheBytes = 0;
    std::map<Actor, std::size_t> cacheBytesBySender;
    std::uint64_t nextSeq = 1;
    std::optional<Time> emptySince;
    std::uint64_t createdOrder = 0;
    std::size_t home = 0;  // the transport's place for it (`RelaySettings::homes`)

    [[nodiscard]] std::size_t ActiveCount() const {
        std::size_t n = 0;
        for (const auto& [actor, p] : players) n += p.inactive ? 0 : 1;
        return n;
    }
};

struct ChatMessage {
    std::string sender;  // the chat id bound to the publisher
    Value message;
    std::string userId;  // the publisher's signed-in user
};

struct Channel {
    std::string key;
    std::string name;
    std::uint64_t roomSession = 0;  // the room session whose data channel this is; 0 for free channels
    bool publishSubscribers = true;
    std::map<Relay::PeerId, std::string> subscribers;  // peer to chat user id, in peer order
    std::deque<ChatMessage> history;
};

}  // namespace relay
