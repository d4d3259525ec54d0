/*
 * Plays the relay's part for a single local member, answering inside the call that asks. Open must
 * come first, as it stores the listener that replies go to and reports the link opened before it
 * returns. Send decodes a frame, switches on its operation and writes any reply straight back
 * through that listener. Room membership, the flags, the nickname and the view owners persist
 * between frames and shape later answers.
 */
#include "OfflineTransport.h"

#include <base/Log.h>

namespace net::room {
namespace {

constexpr ActorNumber kLocalActor{1};

// The clock's reading as fractional seconds, so 1500 ms becomes 1.5; Welcome and Pong carry it as
// the server time.
double Seconds(const base::MonotonicClock& clock) { return std::chrono::duration<double>(clock.Now()).count(); }

}  // namespace

void OfflineTransport::Open(std::shared_ptr<TransportListener> listener) {
    listener_ = std::move(listener);
    listener_->OnOpened();
}

// Without a listener Reply does nothing, so frames sent after this get no answer. No OnClosed is
// reported.
void OfflineTransport::Close() { listener_.reset(); }

// Sets up the room and reports it as joined. The create operations pass their options and get
// RoomCreated first; the join operations pass null options, which leaves the room properties empty
// and maxPlayers 0.
void OfflineTransport::EnterRoom(const std::string& name, const Dictionary* options, const Dictionary& playerProps,
                                 bool created) {
    Dictionary roomProps;
    std::int32_t maxPlayers = 0;
    if (options != nullptr) {
        for (const auto& [key, value] : *options) {
            if (key == OptionKey::Properties && value.Is<Dictionary>()) roomProps = *value.As<Dictionary>();
            if (key == OptionKey::MaxPlayers) maxPlayers = value.Or<std::int32_t>(0);
            if (key == OptionKey::Open) open_ = value.Or<bool>(true);
            if (key == OptionKey::Visible) visible_ = value.Or<bool>(true);
        }
    }
    // A null value means the property is absent, so {a: 1, b: null} enters the room as {a: 1}.
    Dictionary props;
    for (const auto& entry : playerProps) {
        if (!entry.second.IsNull()) props.push_back(entry);
    }
    inRoom_ = true;
    // Views belong to one room; a transfer naming a view from an earlier room is then refused.
    owners_.clear();
    if (created) Reply(ops::RoomCreated{});
    ObjectArray me{Value(Number(kLocalActor)), Value(nickname_), Value("offline"), Value(std::move(props)), Value(false)};
    // The snapshot and the member entry inside it are read by position, so the order and type of
    // these values are part of the format. A random join passes an empty name and gets the
    // fallback.
    ObjectArray snapshot{Value(name.empty() ? std::string("offline room") : name), Value(maxPlayers), Value(open_),
                         Value(visible_), Value(std::move(roomProps)), Value(ObjectArray{Value(std::move(me))}),
                         Value(Number(kLocalActor)), Value(""), Value(true), Value(0)};
    Reply(ops::Joined{std::move(snapshot), kLocalActor});
}

void OfflineTransport::Send(base::Bytes bytes) {
    std::string error;
    std::optional<Frame> frame = ReadFrame(bytes, {}, &error);
    if (!frame) {
        base::Log::Error("net.room", "offline room: dropped a bad frame: " + error);
        return;
    }
    // ReadFrame has already rejected numbers missing from the schema table, so the default branch
    // below only sees known operations that get no answer.
    const auto op = static_cast<Op>(frame->op);
    switch (op) {
        case Op::Hello:
            if (const auto m = Read<ops::Hello>(*frame)) {
                nickname_ = m->nickname;
                Reply(ops::Welcome{"offline", Seconds(*clock_), "offline"});
            }
            return;
        case Op::Ping:
            if (const auto m = Read<ops::Ping>(*frame)) Reply(ops::Pong{m->clientTime, Seconds(*clock_)});
            return;
        case Op::JoinLobby:
            Reply(ops::LobbyJoined{});
            return Reply(ops::RoomList{});
        case Op::LeaveLobby: return Reply(ops::LobbyLeft{});
        case Op::CreateRoom:
        case Op::JoinOrCreateRoom: {
            if (inRoom_) return Reply(ops::CreateFailed{ReturnCode::Busy, "already in a room"});
            // Generic because the two records are different types that share the members used
            // here. An empty optional was already logged by Read, so it just ends the request
            // without a reply.
            auto create = [this](const auto& m) {
                if (!m) return;
                // Must be set before EnterRoom, which copies the nickname into the member entry of
                // the snapshot.
                nickname_ = m->nickname;
                EnterRoom(m->name, &m->options, m->playerProps, true);
            };
            return op == Op::CreateRoom ? create(Read<ops::CreateRoom>(*frame))
                                        : create(Read<ops::JoinOrCreateRoom>(*frame));
        }
        case Op::JoinRoom:
            // with no server, joining a room makes it, as creating would
            if (inRoom_) return Reply(ops::JoinFailed{ReturnCode::Busy, "already in a room"});
            if (const auto m = Read<ops::JoinRoom>(*frame)) EnterRoom(m->name, nullptr, m->playerProps, false);
            return;
        case Op::JoinRandomRoom:
            if (inRoom_) return Reply(ops::RandomJoinFailed{ReturnCode::Busy, "already in a room"});
            if (const auto m = Read<ops::JoinRandomRoom>(*frame)) EnterRoom({}, nullptr, m->playerProps, false);
            return;
        case Op::LeaveRoom:
            // The owners stay in place until the next EnterRoom clears them. Left is sent even
            // when no room was entered.
            inRoom_ = false;
            return Reply(ops::Left{"left"});
        case Op::SetRoomProperties:
            if (const auto m = Read<ops::SetRoomProperties>(*frame)) {
                // The changes are only echoed, with the local actor as their author; no copy of
                // the room's properties is kept here.
                Reply(ops::RoomPropertiesChanged{m->changes, kLocalActor});
            }
            return;
        case Op::SetPlayerProperties:
            if (const auto m = Read<ops::SetPlayerProperties>(*frame)) {
                Reply(ops::PlayerPropertiesChanged{kLocalActor, m->changes, nickname_});
            }
            return;
        case Op::SetNickname:
            if (const auto m = Read<ops::SetNickname>(*frame)) {
                nickname_ = m->nickname;
                // Outside a room the new name is just stored, to be used by a later EnterRoom.
                if (inRoom_) Reply(ops::PlayerPropertiesChanged{kLocalActor, {}, nickname_});
            }
            return;
        case Op::SetRoomFlags:
            if (const auto m = Read<ops::SetRoomFlags>(*frame)) {
                // A flag missing from the request keeps its value: with both flags true, a request
                // holding only open = false is answered with {false, true}.
                if (m->open) open_ = *m->open;
                if (m->visible) visible_ = *m->visible;
                Reply(ops::RoomFlagsChanged{open_, visible_});
            }
            return;
        case Op::Instantiate:
            // Room objects are recorded under a default ActorNumber instead of the local actor.
            // The entry is what lets a later TransferOwnership find the view.
            if (const auto m = Read<ops::Instantiate>(*frame)) owners_[m->viewId] = m->roomObject ? ActorNumber{} : kLocalActor;
            return;
        case Op::Destroy:
            if (const auto m = Read<ops::Destroy>(*frame)) owners_.erase(m->viewId);
            return;
        case Op::Rpc: {
            const auto m = Read<ops::Rpc>(*frame);
            if (!m) return;
            const auto target = static_cast<Target>(m->target);
            // All ran in the sender already and Others reaches nobody; the rest come back
            if (target == Target::MasterClient || target == Target::AllViaServer ||
                target == Target::AllBufferedViaServer) {
                Reply(ops::RpcCall{kLocalActor, m->viewId, m->method, m->target, m->args, m->sentTime});
            }
            return;
        }
        case Op::RaiseEvent: {
            const auto m = Read<ops::RaiseEvent>(*frame);
            if (!m) return;
            // With one member, Others has no recipient; any other receiver value brings the event
            // back to the sender once.
            if (static_cast<Receivers>(m->receivers) != Receivers::Others) {
                Reply(ops::EventRaised{kLocalActor, m->code, m->payload});
            }
            return;
        }
        case Op::TransferOwnership: {
            const auto m = Read<ops::TransferOwnership>(*frame);
            if (!m) return;
            auto it = owners_.find(m->viewId);
            if (it == owners_.end()) return Reply(ops::Refusal{static_cast<std::int32_t>(op), "no such view"});
            // Copied before the entry is overwritten, because the reply names both owners: moving
            // a view from actor 1 to actor 2 answers with 2 as the new owner and 1 as the previous
            // one.
            const ActorNumber previous = it->second;
            it->second = m->actor;
            return Reply(ops::OwnershipChanged{m->viewId, m->actor, previous});
        }
        case Op::Kick:
        case Op::ChatSubscribe:
        case Op::ChatUnsubscribe:
        case Op::ChatPublish:
            return Reply(ops::Refusal{static_cast<std::int32_t>(op), "not available offline"});
        default:
            return;  // level loads, streams, groups and buffered-call removal need no answer with one member
    }
}

}  // namespace net::room
