#pragma once

// The relay's state and the operations on it, shared by the files that implement them by
// responsibility: sending and descriptions (Relay.cpp), rooms (RelayRooms.cpp), the operations a
// member asks for (RelayOperations.cpp) and chat channels (RelayChat.cpp). One strand or lock owns it.
#include <relay/Relay.h>

#include "RelayState.h"

#include <net/room/Ops.h>

#include <base/Log.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace relay {

namespace rc = net::room::ReturnCode;
using net::room::EventCache;
using net::room::Frame;
namespace ops = net::room::ops;
using net::room::Receivers;
using net::room::Target;

inline constexpr std::string_view kLog = "relay";

using net::room::Number;

inline std::string ToText(Relay::PeerId id) { return std::to_string(static_cast<std::uint64_t>(id)); }
inline std::string ToText(Actor actor) { return std::to_string(Number(actor)); }

inline bool SecretsEqual(std::string_view a, std::string_view b) {
    // constant time in the secret's content, so answers do not leak how much of it matched
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

inline const Value* Find(const Dictionary& d, std::string_view key) {
    for (const auto& [k, v] : d) {
        if (k == key) return &v;
    }
    return nullptr;
}

template <class T>
T OptionOr(const Dictionary& d, std::string_view key, T fallback) {
    const Value* v = Find(d, key);
    return v != nullptr ? v->Or<T>(fallback) : fallback;
}

struct Relay::State {
    RelaySettings settings;
    std::shared_ptr<Authenticator> auth;
    std::shared_ptr<const base::MonotonicClock> clock;
    std::map<PeerId, Peer> peers;
    std::map<std::string, std::unique_ptr<Room>> rooms;
    std::map<std::string, Channel> channels;
    /// Chat ids by the user whose session first used each: kept for the relay's life, so no
    /// one takes over a chat id (and its history's name) once its owner has gone.
    struct ChatIdHolder {
        std::string userId;
    };
    std::map<std::string, ChatIdHolder, std::less<>> chatIds;
    std::uint64_t nextPeer = 1;
    std::uint64_t nextSession = 1;
    std::uint64_t nextRoomName = 1;
    std::vector<std::size_t> roomsPerHome;
    RelayStats stats;

    // ---- sending ----

    /// One encoding of `op`, shared by every receiver.
    template <class R>
    static std::shared_ptr<const base::Bytes> Encode(const R& op) {
        return std::make_shared<const base::Bytes>(ops::Write(op));
    }

    void SendBytes(Peer& peer, const std::shared_ptr<const base::Bytes>& bytes);

    template <class R>
    void Send(Peer& peer, const R& op) {
        SendBytes(peer, Encode(op));
    }

    Peer* PeerOf(const Player& player);

    Peer* PeerOf(Room& room, Actor actor);

    /// Sends one encoded frame to every active member (in actor order), except `except`.
    void Broadcast(Room& room, const std::shared_ptr<const base::Bytes>& bytes, Actor except = {});

    std::string Who(const Peer& peer) const;

    void Refuse(Peer& peer, std::uint16_t op, std::string_view reason);
    void Refuse(Peer& peer, Op op, std::string_view reason) { Refuse(peer, static_cast<std::uint16_t>(op), reason); }

    std::string RoomName(const Peer& peer);

    double ServerTime() const { return std::chrono::duration<double>(clock->Now()).count(); }

    // ---- descriptions ----

    ObjectArray PlayerRow(const Room& room, const Player& player, Actor viewer) const;

    Value LobbyProperties(const Room& room) const;

    Value RoomRow(const Room& room, bool removed) const;

    ObjectArray RoomSnapshot(const Room& room, Actor viewer) const;

    void NotifyLobby(const Room& room, bool removed);

    void SendFullList(Peer& peer);

    // ---- frames of the room cache ----

    static std::shared_ptr<const base::Bytes> InstantiatedFrame(const View& v);

    static std::shared_ptr<const base::Bytes> CallFrame(const CacheEntry& e);

    static std::shared_ptr<const base::Bytes> EventFrame(Actor sender, std::uint8_t code, const Value& payload);

    Actor Controller(const Room& room, ViewId viewId) const;

    // ---- rooms ----

    Room* RoomOf(Peer& peer);

    static std::string RoomKey(std::string_view scope, std::string_view name);

    std::int32_t Admit(Peer& peer, Room& room, std::string_view secret, bool checkSecret);

    void ApplyPlayerProperties(Peer& peer, Properties& target, const Dictionary& changes);

    void Enter(Peer& peer, Room& room, const Dictionary& playerProps, std::string_view nickname);

    std::shared_ptr<const base::Bytes> ReplayFrame(const Room& room, const CacheEntry& entry) const;

    /// Sends what the link has room for of a late joiner's replay; once it is all out, the
    /// frames held behind it follow.
    void PumpReplay(Peer& peer);

    void EndReplay(Peer& peer);

    static Actor LowestActive(const Room& room);

    /// Removes a leaver's player-owned objects, buffered calls and sender-cached events.
    void CleanUp(Room& room, Actor actor);

    void RemoveView(Room& room, ViewId viewId, Actor sender);

    /// The player leaves the room; kept as inactive when asked and the room keeps players.
    void Leave(Peer& peer, bool becomeInactive, std::string_view reason);

    void AfterDeparture(Room& room, Actor leaver);

    void CloseRoom(const std::string& key);

    // ---- operations ----

    /// Decodes the operation `handler` takes and runs it; a frame that does not fit is refused.
    template <class R>
    void Handle(Peer& peer, const Frame& f, void (State::*handler)(Peer&, const R&)) {
        std::string error;
        const std::optional<R> op = ops::Decode<R>(f, &error);
        if (!op) return Refuse(peer, f.op, "malformed frame: " + error);
        (this->*handler)(peer, *op);
    }

    void OnHello(Peer& peer, const ops::Hello& m);

    void OnPing(Peer& peer, const ops::Ping& m);

    void OnCreateRoom(Peer& peer, const ops::CreateRoom& m);

    void OnJoinRoom(Peer& peer, const ops::JoinRoom& m);

    void OnJoinOrCreateRoom(Peer& peer, const ops::JoinOrCreateRoom& m);

    void OnLeaveRoom(Peer& peer, const ops::LeaveRoom& m);

    struct CreateArgs {
        std::string name;
        const Dictionary* options = nullptr;
        std::string secret;
        const Dictionary* playerProps = nullptr;
        std::string nickname;
    };

    void Create(Peer& peer, const CreateArgs& a);

    void Join(Peer& peer, const std::string& name, const std::string& secret, const Dictionary& props,
              std::string_view nickname);

    void OnJoinRandom(Peer& peer, const ops::JoinRandomRoom& m);

    bool RequireRoom(Peer& peer, Op op, Room*& room);

    bool IsMaster(const Room& room, const Peer& peer) const { return room.master == peer.actor; }

    /// Whether applying `changes` keeps the key count within bounds.
    bool FitsAfter(const Properties& current, const Dictionary& changes) const;

    void OnSetRoomProperties(Peer& peer, const ops::SetRoomProperties& m);

    void OnSetPlayerProperties(Peer& peer, const ops::SetPlayerProperties& m);

    void OnSetNickname(Peer& peer, const ops::SetNickname& m);

    void OnSetRoomFlags(Peer& peer, const ops::SetRoomFlags& m);

    void OnKick(Peer& peer, const ops::Kick& m);

    void OnLoadLevel(Peer& peer, const ops::LoadLevel& m);

    std::map<std::uint64_t, CacheEntry>::iterator EraseCached(Room& room, std::map<std::uint64_t, CacheEntry>::iterator it);

    /// The earlier calls a state call from the view's controller stands for (none for any other entry).
    std::vector<std::uint64_t> Replaced(const Room& room, const CacheEntry& entry) const;

    /// Whether `entry` fits the room's caps (entries, bytes, the sender's bytes, the view's
    /// call bytes) once the entries it replaces are gone.
    bool CacheFits(const Room& room, const CacheEntry& entry, const std::vector<std::uint64_t>& replaced) const;

    /// Caches `entry` with what it replaces; false (nothing changed) when it does not fit.
    bool AddToCache(Room& room, CacheEntry entry);

    /// Tells the sender, and for a call the view's controller, that `entry` went out live only.
    void NotCached(Room& room, Peer& sender, Op op, const CacheEntry& entry);

    void OnInstantiate(Peer& peer, const ops::Instantiate& m);

    void OnDestroy(Peer& peer, const ops::Destroy& m);

    void OnRpc(Peer& peer, const ops::Rpc& m);

    void OnRemoveBufferedCalls(Peer& peer, const ops::RemoveBufferedCalls& m);

    void OnRaiseEvent(Peer& peer, const ops::RaiseEvent& m);

    void OnStream(Peer& peer, const ops::Stream& m);

    void OnTransferOwnership(Peer& peer, const ops::TransferOwnership& m);

    void OnSetInterestGroups(Peer& peer, const ops::SetInterestGroups& m);

    // ---- chat ----

    std::string ChatUser(const Peer& peer) const;

    /// The live room whose data channel `name` is ("<room>_data"), if any. Chat connects with
    /// its own app id, so the room is found by name among the rooms the user is in; `exists`
    /// tells whether a room of that name lives at all.
    Room* DataChannelRoom(const Peer& peer, std::string_view name, bool& exists);

    void OnChatSubscribe(Peer& peer, const ops::ChatSubscribe& m);

    void Unsubscribe(Peer& peer, const std::string& key);

    void OnChatUnsubscribe(Peer& peer, const ops::ChatUnsubscribe& m);

    void OnChatPublish(Peer& peer, const ops::ChatPublish& m);

    void Dispatch(Peer& peer, const Frame& f);

    /// Forgets a peer: leaves its room (inactive if the room keeps players) and its channels.
    void DropPeer(PeerId id, bool closeLink);

    void Step();
};

}  // namespace relay
