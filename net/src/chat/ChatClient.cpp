/*
 * Runs one chat link over a room::Connection, moved forward by the owner's calls to Service.
 * Connect obtains a transport and opens it, and Service then takes each queued report and passes
 * it to Handle. Handle answers the opened report with Hello, and the Welcome that follows makes
 * the state Connected, before which Subscribe, Unsubscribe and Publish return false. Replies
 * update the subscriber lists and reach the listener as callbacks. After the queue is empty,
 * Service applies the connect deadline, the silence limit and the ping interval. Endings reported
 * to the listener go through Drop.
 */
#include <net/chat/ChatClient.h>

#include <net/room/Ops.h>
#include <net/room/Protocol.h>

#include "room/Connection.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>

namespace net::chat {
namespace {

constexpr std::string_view kLog = "net.chat";
using room::Op;
using room::Value;
using room::Incoming;
using room::Time;

}  // namespace

std::string_view ChatStateName(ChatState state) noexcept {
    switch (state) {
        case ChatState::Uninitialized: return "Uninitialized";
        case ChatState::Connecting: return "Connecting";
        case ChatState::Connected: return "Connected";
        case ChatState::Disconnecting: return "Disconnecting";
        case ChatState::Disconnected: return "Disconnected";
    }
    // Reached by a value outside the enumerators, such as one cast from an integer.
    return "Unknown";
}

// Gives an empty map when the content is not a dictionary, as with a message published as plain
// text. Entries whose value is not text are left out, so {a: "x", n: 3} yields just a.
std::map<std::string, std::string> ChatMessage::Entries() const {
    std::map<std::string, std::string> out;
    if (const auto* d = content.As<room::Dictionary>()) {
        for (const auto& [k, v] : *d) {
            if (const auto* text = v.As<std::string>()) out[k] = *text;
        }
    }
    return out;
}

class ChatClient::Impl {
public:
    // Members are initialised in declaration order, so options must stay declared before
    // connection, which takes the clock that Defaulted has filled in.
    Impl(std::shared_ptr<ChatListener> l, ChatClientOptions o)
        : listener(std::move(l)), options(Defaulted(std::move(o))), connection(options.clock, kLog) {
        listeners.Add(listener);
    }

    static ChatClientOptions Defaulted(ChatClientOptions o) {
        if (!o.clock) o.clock = std::make_shared<base::SteadyMonotonicClock>();
        return o;
    }

    std::shared_ptr<ChatListener> listener;
    ChatClientOptions options;
    room::Connection connection;
    room::Fanout<ChatListener> listeners{kLog, "a chat listener threw: "};
    ChatState state = ChatState::Uninitialized;
    std::string appId, appVersion, region, userId, token;
    // Allows one OnDisconnected per connection. It starts true because there is nothing to report
    // before the first connect; Connect and Welcome clear it, and Drop sets it again.
    bool disconnectReported = true;
    // Set by Disconnect and consumed by the next Service, so OnDisconnected is not raised from
    // inside Disconnect itself.
    bool pendingDisconnectReport = false;
    // Users by channel name, built from the relay's replies and emptied by Drop.
    std::map<std::string, std::vector<std::string>> subscribers;

    [[nodiscard]] Time Now() const { return connection.Now(); }

    template <class F>
    void Tell(F&& f) {
        listeners.Fire(std::forward<F>(f));
    }

    // Setting the current state again is silent. The field changes before the listeners are told,
    // so a callback that asks for State() sees the new value.
    void SetState(ChatState s) {
        if (state == s) return;
        state = s;
        Tell([s](ChatListener& l) { l.OnChatStateChange(s); });
    }

    template <class R>
    void Send(const R& op) {
        connection.Send(op);
    }

    /// The record `frame` holds; a frame that does not fit is logged and dropped.
    template <class R>
    std::optional<R> Read(const room::Frame& frame) {
        // Each caller must test the result and return when it is empty; the link stays open after
        // a bad record.
        std::string error;
        std::optional<R> record = connection.Read<R>(frame, error);
        if (!record) Tell([&error](ChatListener& l) { l.OnDebugReturn(base::LogLevel::Error, "bad frame: " + error); });
        return record;
    }

    // The link is closed, the lists emptied and the state changed before the report, so
    // OnDisconnected runs with the client already in its final condition.
    void Drop(bool report) {
        connection.Close();
        subscribers.clear();
        SetState(ChatState::Disconnected);
        if (report && !disconnectReported) {
            // Set before the callback: if the listener calls Connect from OnDisconnected, the flag
            // Connect clears must stay cleared.
            disconnectReported = true;
            Tell([](ChatListener& l) { l.OnDisconnected(); });
        }
    }

    void Handle(Incoming item) {
        if (item.kind == Incoming::Kind::Opened) {
            connection.Heard();
            // The state stays Connecting after this; it is Welcome that completes the connect. The
            // user id fills both of the last two fields.
            Send(room::ops::Hello{appId, appVersion, region, token, userId, userId});
            return;
        }
        if (item.kind == Incoming::Kind::Closed) {
            // The cause goes out as a debug message first, so the listener has the reason before
            // OnDisconnected arrives.
            const std::string detail = std::string(room::DisconnectCauseName(item.cause)) + " " + item.detail;
            Tell([&detail](ChatListener& l) { l.OnDebugReturn(base::LogLevel::Warning, "connection closed: " + detail); });
            return Drop(true);
        }
        // Noted before decoding, so even a frame that turns out to be malformed counts as hearing
        // from the relay.
        connection.Heard();
        std::string error;
        std::optional<room::Frame> frame = connection.ReadFrame(item.bytes, options.limits, error);
        // An undecodable frame costs that frame alone; the connection carries on.
        if (!frame) {
            Tell([&error](ChatListener& l) { l.OnDebugReturn(base::LogLevel::Error, "bad frame: " + error); });
            return;
        }
        switch (static_cast<Op>(frame->op)) {
            case Op::Welcome:
                // The state is set before OnConnected is raised, so a listener can subscribe or
                // publish from within that callback.
                SetState(ChatState::Connected);
                disconnectReported = false;
                connection.ClearConnectDeadline();
                connection.PingNow();
                Tell([](ChatListener& l) { l.OnConnected(); });
                return;
            case Op::Rejected: {
                const auto m = Read<room::ops::Rejected>(*frame);
                if (!m) return;
                const std::string& why = m->message;
                base::Log::Error(kLog, "the relay rejected the chat connection: " + why);
                Tell([&why](ChatListener& l) { l.OnDebugReturn(base::LogLevel::Error, "rejected: " + why); });
                // Cleared so that the Drop below does report the end of this attempt to the
                // listener.
                disconnectReported = false;
                return Drop(true);
            }
            // Needs no work of its own, since Heard has already been called above.
            case Op::Pong: return;
            case Op::Refusal: {
                const auto m = Read<room::ops::Refusal>(*frame);
                if (!m) return;
                // The record carries the code of the refused operation, which is turned into its
                // name for the message. A refusal does not end the connection.
                const std::string why = std::string(room::OpName(static_cast<Op>(m->op))) + ": " + m->reason;
                base::Log::Error(kLog, "the relay refused " + why);
                Tell([&why](ChatListener& l) { l.OnDebugReturn(base::LogLevel::Error, "refused " + why); });
                return;
            }
            case Op::ChatSubscribed: {
                const auto m = Read<room::ops::ChatSubscribed>(*frame);
                if (!m) return;
                const auto& channels = m->channels;
                const auto& results = m->results;
                const auto& lists = m->subscribers;
                std::vector<bool> ok;
                for (std::size_t i = 0; i < channels.size(); ++i) {
                    // The reply holds parallel arrays that may differ in length. A missing or
                    // non-boolean result counts as refused: three channels with results [true,
                    // false] give ok = {true, false, false}.
                    const bool accepted = i < results.size() && results[i].Or<bool>(false);
                    ok.push_back(accepted);
                    if (accepted && i < lists.size()) {
                        // Replaces any list kept from an earlier subscription; an entry that is
                        // not a text array leaves the channel with an empty list.
                        subscribers[channels[i]] = lists[i].Or<room::TextArray>({});
                    }
                }
                std::vector<std::string> names(channels.begin(), channels.end());
                Tell([&names, &ok](ChatListener& l) { l.OnSubscribed(names, ok); });
                return;
            }
            case Op::ChatUnsubscribed: {
                const auto m = Read<room::ops::ChatUnsubscribed>(*frame);
                if (!m) return;
                // Erasing a channel that is not in the map does nothing, and the listener is told
                // of it all the same.
                for (const auto& c : m->channels) subscribers.erase(c);
                std::vector<std::string> names(m->channels.begin(), m->channels.end());
                Tell([&names](ChatListener& l) { l.OnUnsubscribed(names); });
                return;
            }
            case Op::ChatMessages: {
                const auto m = Read<room::ops::ChatMessages>(*frame);
                if (!m) return;
                const std::string& channel = m->channel;
                const auto& contents = m->messages;
                const auto& users = m->userIds;
                std::vector<std::string> from(m->senders.begin(), m->senders.end());
                std::vector<ChatMessage> messages;
                for (std::size_t i = 0; i < contents.size(); ++i) {
                    // The index check keeps a short user id array from being read past its end;
                    // the size comparison after the loop then rejects such a batch.
                    messages.push_back({contents[i], m->history, i < users.size() ? users[i] : std::string()});
                }
                // Senders, user ids and messages are matched by position, so a mismatch discards
                // the whole batch: three messages with two senders deliver none.
                if (from.size() != messages.size() || users.size() != messages.size()) {
                    base::Log::Error(kLog, "dropped messages whose senders do not match them");
                    return;
                }
                Tell([&](ChatListener& l) { l.OnGetMessages(channel, from, messages); });
                return;
            }
            case Op::ChatUserSubscribed: {
                const auto m = Read<room::ops::ChatUserSubscribed>(*frame);
                if (!m) return;
                const std::string& channel = m->channel;
                const std::string& user = m->user;
                auto& list = subscribers[channel];
                // A user already in the list is not added twice, though the listener still gets
                // the event.
                if (std::find(list.begin(), list.end(), user) == list.end()) list.push_back(user);
                Tell([&](ChatListener& l) { l.OnUserSubscribed(channel, user); });
                return;
            }
            case Op::ChatUserUnsubscribed: {
                const auto m = Read<room::ops::ChatUserUnsubscribed>(*frame);
                if (!m) return;
                const std::string& channel = m->channel;
                const std::string& user = m->user;
                auto& list = subscribers[channel];
                // Does nothing when the user is not in the list.
                std::erase(list, user);
                Tell([&](ChatListener& l) { l.OnUserUnsubscribed(channel, user); });
                return;
            }
            default:
                return;  // room traffic is not for a chat connection
        }
    }
};

ChatClient::ChatClient(std::shared_ptr<ChatListener> listener, ChatClientOptions options)
    : impl_(std::make_shared<Impl>(std::move(listener), std::move(options))) {}

// Closes the link without going through Drop, so no OnDisconnected is raised here.
ChatClient::~ChatClient() { impl_->connection.Close(); }

// True means an attempt has started, not that the client is connected. It returns false, with the
// state unchanged, for an empty app id, an attempt or link already active, no transport factory,
// or a factory that returns null.
bool ChatClient::Connect(const std::string& appId, const std::string& appVersion, const std::string& region,
                         const std::string& userId, const std::string& token) {
    Impl& d = *impl_;
    if (appId.empty()) {
        base::Log::Error(kLog, "no chat app id; chat stays off");
        return false;
    }
    if (d.state == ChatState::Connecting || d.state == ChatState::Connected) return false;
    if (!d.options.transports) return false;
    // Kept because Hello is sent later, from Handle, once the transport reports that it is open.
    d.appId = appId;
    d.appVersion = appVersion;
    d.region = region;
    d.userId = userId;
    d.token = token;
    std::shared_ptr<room::Transport> transport = d.options.transports(region);
    if (!transport) return false;
    // State, report flag and deadline are in place before Open, so the reports it leads to meet a
    // prepared client. With the clock at 100 s and a timeout of 10 s, the deadline is 110 s.
    d.SetState(ChatState::Connecting);
    d.disconnectReported = false;
    d.connection.SetConnectDeadline(d.Now() + d.options.timeout);
    d.connection.Open(std::move(transport));
    return true;
}

void ChatClient::Disconnect() {
    Impl& d = *impl_;
    if (!d.connection.IsOpen()) return;
    d.SetState(ChatState::Disconnecting);
    d.connection.Close();
    // The state is Disconnecting until the next Service call, which completes the move to
    // Disconnected and raises OnDisconnected.
    d.pendingDisconnectReport = true;
}

// Must be called regularly: messages, timeouts and pings are handled here.
void ChatClient::Service() {
    Impl& d = *impl_;
    if (d.pendingDisconnectReport) {
        // Cleared before Drop, so a callback that calls Disconnect can ask for another report.
        d.pendingDisconnectReport = false;
        d.Drop(true);
    }
    // everything that arrived: the chat link has no injected delays
    while (std::optional<Incoming> item = d.connection.Reports()->Take(Time::max())) {
        // Skips reports left over from an earlier connection, whose Closed would otherwise drop
        // the current one. It is tested for each item because a callback may reconnect in the
        // middle of the loop.
        if (item->generation != d.connection.Generation()) continue;
        d.Handle(std::move(*item));
    }
    // Read after the queue is drained, so messages that were already waiting count before the link
    // is judged silent.
    const Time now = d.Now();
    if (d.state == ChatState::Connecting && d.connection.ConnectDeadlinePassed(now)) {
        base::Log::Error(kLog, "no answer from the chat service; giving up the connect");
        d.disconnectReported = false;
        d.Drop(true);
    } else if (d.state == ChatState::Connected) {
        if (d.connection.SilentLongerThan(now, d.options.timeout)) {
            base::Log::Error(kLog, "the chat service went silent");
            d.Drop(true);
        } else if (d.connection.PingDue(now, d.options.pingInterval)) {
            // Sends the clock reading in seconds, so 1500 ms goes out as 1.5.
            d.Send(room::ops::Ping{std::chrono::duration<double>(now).count()});
        }
    }
}

// True means the request was sent; acceptance of each channel comes later through OnSubscribed.
// The last message id is not used.
bool ChatClient::Subscribe(const std::vector<std::string>& channels, int /*lastMessageId*/, int historyCount,
                           bool publishSubscribers) {
    if (!IsConnected() || channels.empty()) return false;
    impl_->Send(room::ops::ChatSubscribe{room::TextArray(channels.begin(), channels.end()),
                                         static_cast<std::int32_t>(historyCount), publishSubscribers});
    return true;
}

bool ChatClient::Unsubscribe(const std::vector<std::string>& channels) {
    if (!IsConnected() || channels.empty()) return false;
    // The subscriber lists stay as they are until the relay confirms with ChatUnsubscribed.
    impl_->Send(room::ops::ChatUnsubscribe{room::TextArray(channels.begin(), channels.end())});
    return true;
}

bool ChatClient::Publish(const std::string& channel, const std::string& text) {
    if (!IsConnected()) return false;
    impl_->Send(room::ops::ChatPublish{channel, Value(text)});
    return true;
}

bool ChatClient::Publish(const std::string& channel, const std::map<std::string, std::string>& entries) {
    if (!IsConnected()) return false;
    room::Dictionary d;
    // Sends the form that ChatMessage::Entries reads back. The map's unique keys matter, since the
    // decoder refuses a dictionary with duplicates.
    for (const auto& [k, v] : entries) d.emplace_back(k, Value(v));
    impl_->Send(room::ops::ChatPublish{channel, Value(std::move(d))});
    return true;
}

// Returns a copy, empty for an unknown channel; find is used so that asking does not create an
// entry.
std::vector<std::string> ChatClient::Subscribers(const std::string& channel) const {
    auto it = impl_->subscribers.find(channel);
    return it != impl_->subscribers.end() ? it->second : std::vector<std::string>{};
}

bool ChatClient::IsConnected() const noexcept { return impl_->state == ChatState::Connected; }
ChatState ChatClient::State() const noexcept { return impl_->state; }
std::string ChatClient::StateName() const { return std::string(ChatStateName(impl_->state)); }
// Empty before the first Connect; the referenced string changes when a later Connect stores a new
// id.
const std::string& ChatClient::UserId() const noexcept { return impl_->userId; }

}  // namespace net::chat
