// The relay's chat channels: subscriptions, messages and their history, chat ids.
#include "RelayCore.h"

namespace relay {

// The name shown in chat: the peer's chat id if it has one, otherwise its signed-in user id.
std::string Relay::State::ChatUser(const Peer& peer) const {
    return peer.chatUserId.empty() ? peer.identity.userId : peer.chatUserId;
}

// Has three outcomes. A room means the user is an active member; null with `exists` false means an
// ordinary channel; null with `exists` true means the room lives but the user is not in it, which
// the subscriber is refused for.
Room* Relay::State::DataChannelRoom(const Peer& peer, std::string_view name, bool& exists) {
    constexpr std::string_view suffix = "_data";
    exists = false;
    // "arena_data" leads to room "arena". The bare "_data" would leave an empty room name, so it
    // counts as an ordinary channel.
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) return nullptr;
    const std::string_view roomName = name.substr(0, name.size() - suffix.size());
    for (auto& [key, room] : rooms) {
        // The search goes on after a room without this user, because rooms in other scopes may
        // carry the same name.
        if (room->name != roomName) continue;
        exists = true;
        for (const auto& [actor, p] : room->players) {
            if (!p.inactive && p.identity.userId == peer.identity.userId) return room.get();
        }
    }
    return nullptr;
}

// Handles each name on its own: a bad one gets false in `results` while the others are still
// joined. Only a list of more than 32 names is refused as a whole. The result and subscriber lists
// keep the order of the request, one entry per name.
void Relay::State::OnChatSubscribe(Peer& peer, const ops::ChatSubscribe& m) {
    const auto& names = m.channels;
    const std::int32_t historyCount = m.historyCount;
    const bool publish = m.publishSubscribers;
    if (names.size() > 32) return Refuse(peer, m.kOp, "too many channels at once");
    ObjectArray results, subscriberLists;
    // The pointers stay valid while later names add channels, because a std::map does not move its
    // elements.
    std::vector<Channel*> joined(names.size(), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        bool ok = !name.empty() && name.size() <= 128;
        // The limit applies to new subscriptions only; a peer at its limit may still name a
        // channel it is already in.
        if (ok && peer.channels.size() >= settings.maxChannelsPerPeer && !peer.channels.contains(peer.scope + '\n' + name)) {
            ok = false;
            Refuse(peer, m.kOp, "subscribed to too many channels");
        }
        bool roomExists = false;
        Room* room = ok ? DataChannelRoom(peer, name, roomExists) : nullptr;
        if (ok && room == nullptr && roomExists) {
            // a room's data channel is for that room's members only
            ok = false;
            Refuse(peer, m.kOp, "not a member of the room of channel " + name);
        }
        net::room::TextArray users;
        if (ok) {
            const std::string key = peer.scope + '\n' + name;
            Channel& c = channels[key];
            // An empty key marks an entry just created by the lookup. Whoever creates the channel
            // decides whether subscribers are announced; the flag of later requests is not used.
            if (c.key.empty()) {
                c.key = key;
                c.name = name;
                c.publishSubscribers = publish;
            }
            // A different session means the room was made anew under an old name. The history is
            // cleared so that its members do not read what an earlier room wrote.
            if (room != nullptr && c.roomSession != room->session) {
                c.history.clear();
                c.roomSession = room->session;
            }
            const std::string user = ChatUser(peer);
            // emplace leaves an existing entry alone, so subscribing again neither changes the
            // stored name nor announces the user twice.
            const bool fresh = c.subscribers.emplace(peer.id, user).second;
            peer.channels.insert(key);
            if (fresh && c.publishSubscribers) {
                const auto bytes = Encode(ops::ChatUserSubscribed{name, user});
                for (auto& [pid, u] : c.subscribers) {
                    // `at` relies on every subscriber being a live peer. DropPeer keeps that true
                    // by unsubscribing before it erases the peer.
                    if (pid != peer.id) SendBytes(peers.at(pid), bytes);
                }
            }
            for (const auto& [pid, u] : c.subscribers) users.push_back(u);
            joined[i] = &c;
        }
        results.push_back(Value(ok));
        subscriberLists.push_back(Value(std::move(users)));
    }
    Send(peer, ops::ChatSubscribed{m.channels, std::move(results), std::move(subscriberLists)});
    // History follows the ChatSubscribed reply, so the client knows the channel before its old
    // messages arrive.
    for (Channel* c : joined) {
        if (c == nullptr || c->history.empty() || historyCount == 0) continue;
        // A negative count asks for everything. With 20 messages stored, -1 gives 20, 50 gives 20,
        // and 5 gives the last five, indexes 15 to 19, oldest first.
        const std::size_t count = historyCount < 0 ? c->history.size()
                                                   : std::min<std::size_t>(historyCount, c->history.size());
        net::room::TextArray senders, users;
        ObjectArray messages;
        for (std::size_t k = c->history.size() - count; k < c->history.size(); ++k) {
            senders.push_back(c->history[k].sender);
            messages.push_back(c->history[k].message);
            users.push_back(c->history[k].userId);
        }
        // `true` marks the messages as history; OnChatPublish sends false for live ones.
        Send(peer, ops::ChatMessages{c->name, std::move(senders), std::move(messages), true, std::move(users)});
    }
}

// `key` must not refer to an element of peer.channels: the first line erases that element, and the
// key is still needed afterwards. A channel the peer is not in is ignored.
void Relay::State::Unsubscribe(Peer& peer, const std::string& key) {
    peer.channels.erase(key);
    auto it = channels.find(key);
    if (it == channels.end()) return;
    Channel& c = it->second;
    auto sub = c.subscribers.find(peer.id);
    if (sub == c.subscribers.end()) return;
    // Copied before the erase, as the announcement to the remaining subscribers still needs the
    // name.
    const std::string user = sub->second;
    c.subscribers.erase(sub);
    if (c.publishSubscribers) {
        const auto bytes = Encode(ops::ChatUserUnsubscribed{c.name, user});
        for (auto& [pid, u] : c.subscribers) SendBytes(peers.at(pid), bytes);
    }
    // An ordinary channel goes away with its last subscriber, history included. One tied to a room
    // session stays, so members who come back still find its messages.
    if (c.subscribers.empty() && c.roomSession == 0) channels.erase(it);
}

// The reply repeats all the names asked for, whether or not the peer was subscribed to them.
void Relay::State::OnChatUnsubscribe(Peer& peer, const ops::ChatUnsubscribe& m) {
    const auto& names = m.channels;
    for (const std::string& name : names) Unsubscribe(peer, peer.scope + '\n' + name);
    Send(peer, ops::ChatUnsubscribed{m.channels});
}

// Only a subscriber may publish. The message is stored, the oldest ones beyond chatHistory are
// dropped, and one shared encoding goes to everyone in the channel.
void Relay::State::OnChatPublish(Peer& peer, const ops::ChatPublish& m) {
    const std::string& name = m.channel;
    const Value& message = m.message;
    auto it = channels.find(peer.scope + '\n' + name);
    if (it == channels.end() || !it->second.subscribers.contains(peer.id)) {
        return Refuse(peer, m.kOp, "not subscribed to channel " + name);
    }
    bool ok = message.Is<std::string>();
    if (const Dictionary* d = message.As<Dictionary>()) {
        // Nested values fail this check, while an empty dictionary passes it.
        ok = std::all_of(d->begin(), d->end(), [](const auto& e) { return e.second.template Is<std::string>(); });
    }
    if (!ok) return Refuse(peer, m.kOp, "a chat message is text or a dictionary of texts");
    Channel& c = it->second;
    const std::string user = ChatUser(peer);
    // Receivers learn who published from the relay alone: the signed-in user, whatever the
    // message or the chat id claims.
    c.history.push_back({user, message, peer.identity.userId});
    while (c.history.size() > settings.chatHistory) c.history.pop_front();
    const auto bytes = Encode(ops::ChatMessages{name, net::room::TextArray{user}, ObjectArray{message}, false,
                                                net::room::TextArray{peer.identity.userId}});
    // The publisher is a subscriber too and gets its own message back.
    for (auto& [pid, u] : c.subscribers) SendBytes(peers.at(pid), bytes);
}

void Relay::State::Dispatch(Peer& peer, const Frame& f) {
    const auto op = static_cast<Op>(f.op);
    // Checked once ahead of the switch, so the handlers can rely on a known identity.
    if (!peer.greeted && op != Op::Hello) return Refuse(peer, f.op, "say hello first");
    switch (op) {
        case Op::Hello: return Handle(peer, f, &State::OnHello);
        case Op::Ping: return Handle(peer, f, &State::OnPing);
        case Op::JoinLobby:
            if (!peer.roomKey.empty()) return Refuse(peer, f.op, "in a room");
            peer.inLobby = true;
            Send(peer, ops::LobbyJoined{});
            return SendFullList(peer);
        case Op::LeaveLobby:
            peer.inLobby = false;
            return Send(peer, ops::LobbyLeft{});
        case Op::CreateRoom: return Handle(peer, f, &State::OnCreateRoom);
        case Op::JoinRoom: return Handle(peer, f, &State::OnJoinRoom);
        case Op::JoinRandomRoom: return Handle(peer, f, &State::OnJoinRandom);
        case Op::JoinOrCreateRoom: return Handle(peer, f, &State::OnJoinOrCreateRoom);
        case Op::LeaveRoom: return Handle(peer, f, &State::OnLeaveRoom);
        case Op::SetRoomProperties: return Handle(peer, f, &State::OnSetRoomProperties);
        case Op::SetPlayerProperties: return Handle(peer, f, &State::OnSetPlayerProperties);
        case Op::SetNickname: return Handle(peer, f, &State::OnSetNickname);
        case Op::SetRoomFlags: return Handle(peer, f, &State::OnSetRoomFlags);
        case Op::Kick: return Handle(peer, f, &State::OnKick);
        case Op::LoadLevel: return Handle(peer, f, &State::OnLoadLevel);
        case Op::Instantiate: return Handle(peer, f, &State::OnInstantiate);
        case Op::Destroy: return Handle(peer, f, &State::OnDestroy);
        case Op::Rpc: return Handle(peer, f, &State::OnRpc);
        case Op::RemoveBufferedCalls: return Handle(peer, f, &State::OnRemoveBufferedCalls);
        case Op::RaiseEvent: return Handle(peer, f, &State::OnRaiseEvent);
        case Op::Stream: return Handle(peer, f, &State::OnStream);
        case Op::TransferOwnership: return Handle(peer, f, &State::OnTransferOwnership);
        case Op::SetInterestGroups: return Handle(peer, f, &State::OnSetInterestGroups);
        case Op::ChatSubscribe: return Handle(peer, f, &State::OnChatSubscribe);
        case Op::ChatUnsubscribe: return Handle(peer, f, &State::OnChatUnsubscribe);
        case Op::ChatPublish: return Handle(peer, f, &State::OnChatPublish);
        default: return Refuse(peer, f.op, "not an operation clients send");
    }
}

void Relay::State::DropPeer(PeerId id, bool closeLink) {
    auto it = peers.find(id);
    if (it == peers.end()) return;
    Peer& peer = it->second;
    // Leave and Unsubscribe both work on the peer's own entry, so they must run before the erase
    // below. The room may keep the player as inactive.
    if (!peer.roomKey.empty()) Leave(peer, true, "disconnected");
    const std::set<std::string> subscribed = peer.channels;
    for (const std::string& c : subscribed) Unsubscribe(peer, c);
    std::shared_ptr<PeerLink> link = std::move(peer.link);
    peers.erase(it);
    if (closeLink && link) link->Close();
}

void Relay::State::Step() {
    const Time now = clock->Now();
    std::vector<PeerId> stale;
    for (auto& [id, peer] : peers) {
        if (!peer.greeted && now - peer.attachedAt > settings.helloTimeout) stale.push_back(id);
        else if (now - peer.lastSeen > settings.idleTimeout) stale.push_back(id);
    }
    for (PeerId id : stale) {
        base::Log::Warning(kLog, "closing silent peer " + ToText(id));
        DropPeer(id, true);
    }
    for (auto& [id, peer] : peers) PumpReplay(peer);
    for (auto& [id, peer] : peers) {
        // A replaying peer is skipped: SendBytes would only move its streams into the queue held
        // behind the replay.
        if (peer.waitingStreams.empty() || peer.replaying || peer.link->Backlog() >= settings.streamBacklogBytes) continue;
        auto waiting = std::move(peer.waitingStreams);
        peer.waitingStreams.clear();
        for (auto& [view, bytes] : waiting) SendBytes(peer, bytes);
    }
    std::vector<std::string> closing;
    for (auto& [key, room] : rooms) {
        // Gathered apart because erasing a player inside the loop over the players would
        // invalidate its iterator.
        std::vector<Actor> expired;
        for (const auto& [actor, p] : room->players) {
            if (p.inactive && now - p.inactiveSince >= std::chrono::milliseconds(room->playerTtlMs)) {
                expired.push_back(actor);
            }
        }
        for (Actor actor : expired) {
            room->players.erase(actor);
            if (room->cleanupOnLeave) CleanUp(*room, actor);
            Broadcast(*room, Encode(ops::PlayerLeft{actor, false}));
        }
        // inactive players keep the room until their own time to live ends
        if (room->players.empty() && room->emptySince &&
            now - *room->emptySince >= std::chrono::milliseconds(room->emptyTtlMs)) {
            closing.push_back(key);
        }
    }
    // Rooms emptied by the expiry above can be closed in this same step, if their own empty time
    // has run out.
    for (const std::string& key : closing) CloseRoom(key);
}

}  // namespace relay
