#include "OfflineTransport.h"

#include <base/Log.h>

namespace net::room {
namespace {

constexpr std::int32_t kLocalActor = 1;

double Seconds(const Clock& clock) { return std::chrono::duration<double>(clock.Now()).count(); }

}  // namespace

void OfflineTransport::Open(std::shared_ptr<TransportListener> listener) {
    listener_ = std::move(listener);
    listener_->OnOpened();
}

void OfflineTransport::Close() { listener_.reset(); }

void OfflineTransport::Reply(Op op, ObjectArray fields) {
    if (listener_) listener_->OnFrame(WriteFrame(op, std::move(fields)));
}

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
    Dictionary props;
    for (const auto& entry : playerProps) {
        if (!entry.second.IsNull()) props.push_back(entry);
    }
    inRoom_ = true;
    owners_.clear();
    if (created) Reply(Op::RoomCreated, {});
    ObjectArray me{Value(kLocalActor), Value(nickname_), Value("offline"), Value(std::move(props)), Value(false)};
    ObjectArray snapshot{Value(name.empty() ? std::string("offline room") : name), Value(maxPlayers), Value(open_),
                         Value(visible_), Value(std::move(roomProps)), Value(ObjectArray{Value(std::move(me))}),
                         Value(kLocalActor), Value(""), Value(true), Value(0)};
    Reply(Op::Joined, {Value(std::move(snapshot)), Value(kLocalActor)});
}

void OfflineTransport::Send(base::Bytes bytes) {
    std::string error;
    std::optional<Frame> frame = ReadFrame(bytes, {}, &error);
    if (!frame) {
        base::Log::Error("net.room", "offline room: dropped a bad frame: " + error);
        return;
    }
    const ObjectArray& f = frame->fields;
    switch (static_cast<Op>(frame->op)) {
        case Op::Hello:
            nickname_ = *f[4].As<std::string>();
            return Reply(Op::Welcome, {Value("offline"), Value(Seconds(*clock_)), Value("offline")});
        case Op::Ping: return Reply(Op::Pong, {f[0], Value(Seconds(*clock_))});
        case Op::JoinLobby:
            Reply(Op::LobbyJoined, {});
            return Reply(Op::RoomList, {Value(ObjectArray{})});
        case Op::LeaveLobby: return Reply(Op::LobbyLeft, {});
        case Op::CreateRoom:
        case Op::JoinOrCreateRoom:
            if (inRoom_) return Reply(Op::CreateFailed, {Value(ReturnCode::Busy), Value("already in a room")});
            nickname_ = f[4].Or<std::string>(nickname_);
            return EnterRoom(*f[0].As<std::string>(), f[1].As<Dictionary>(), *f[3].As<Dictionary>(), true);
        case Op::JoinRoom:
            // with no server, joining a room makes it, as creating would
            if (inRoom_) return Reply(Op::JoinFailed, {Value(ReturnCode::Busy), Value("already in a room")});
            return EnterRoom(*f[0].As<std::string>(), nullptr, *f[2].As<Dictionary>(), false);
        case Op::JoinRandomRoom:
            if (inRoom_) return Reply(Op::RandomJoinFailed, {Value(ReturnCode::Busy), Value("already in a room")});
            return EnterRoom({}, nullptr, *f[2].As<Dictionary>(), false);
        case Op::LeaveRoom:
            inRoom_ = false;
            return Reply(Op::Left, {Value("left")});
        case Op::SetRoomProperties: return Reply(Op::RoomPropertiesChanged, {f[0], Value(kLocalActor)});
        case Op::SetPlayerProperties: return Reply(Op::PlayerPropertiesChanged, {Value(kLocalActor), f[0], Value(nickname_)});
        case Op::SetNickname:
            nickname_ = *f[0].As<std::string>();
            if (inRoom_) Reply(Op::PlayerPropertiesChanged, {Value(kLocalActor), Value(Dictionary{}), Value(nickname_)});
            return;
        case Op::SetRoomFlags:
            if (const bool* o = f[0].As<bool>()) open_ = *o;
            if (const bool* v = f[1].As<bool>()) visible_ = *v;
            return Reply(Op::RoomFlagsChanged, {Value(open_), Value(visible_)});
        case Op::Instantiate:
            owners_[*f[0].As<std::int32_t>()] = *f[6].As<bool>() ? 0 : kLocalActor;
            return;
        case Op::Destroy: owners_.erase(*f[0].As<std::int32_t>()); return;
        case Op::Rpc: {
            const auto target = static_cast<Target>(*f[2].As<std::uint8_t>());
            // All ran in the sender already and Others reaches nobody; the rest come back
            if (target == Target::MasterClient || target == Target::AllViaServer ||
                target == Target::AllBufferedViaServer) {
                Reply(Op::RpcCall, {Value(kLocalActor), f[0], f[1], f[2], f[3], f[4]});
            }
            return;
        }
        case Op::RaiseEvent: {
            const auto receivers = static_cast<Receivers>(*f[2].As<std::uint8_t>());
            if (receivers != Receivers::Others) Reply(Op::EventRaised, {Value(kLocalActor), f[0], f[1]});
            return;
        }
        case Op::TransferOwnership: {
            const std::int32_t view = *f[0].As<std::int32_t>();
            auto it = owners_.find(view);
            if (it == owners_.end()) return Reply(Op::Refusal, {Value(static_cast<std::int32_t>(frame->op)), Value("no such view")});
            const std::int32_t previous = it->second;
            it->second = *f[1].As<std::int32_t>();
            return Reply(Op::OwnershipChanged, {f[0], f[1], Value(previous)});
        }
        case Op::Kick:
        case Op::ChatSubscribe:
        case Op::ChatUnsubscribe:
        case Op::ChatPublish:
            return Reply(Op::Refusal, {Value(static_cast<std::int32_t>(frame->op)), Value("not available offline")});
        default:
            return;  // level loads, streams, groups and buffered-call removal need no answer with one member
    }
}

}  // namespace net::room
