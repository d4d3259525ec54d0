#pragma once

#include <base/MonotonicClock.h>
#include <net/room/Transport.h>
#include <net/room/Value.h>

#include <base/Log.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace net::chat {

enum class ChatState { Uninitialized, Connecting, Connected, Disconnecting, Disconnected };
[[nodiscard]] std::string_view ChatStateName(ChatState state) noexcept;

/// One published message: a text or a dictionary of texts.
struct ChatMessage {
    room::Value content;
    /// Published before this client subscribed and replayed from the channel's history.
    bool fromHistory = false;
    /// The publisher's signed-in user id as the relay stamped it; the only sender a receiver
    /// may trust (the chat id is the publisher's own choice).
    std::string senderUserId;
    [[nodiscard]] const std::string* Text() const noexcept { return content.As<std::string>(); }
    /// The dictionary's entries; empty for a text message.
    [[nodiscard]] std::map<std::string, std::string> Entries() const;
};

/// The chat client's reports, in this order of declaration. Every call runs inside
/// `ChatClient::Service()` on the owner's thread.
class ChatListener {
public:
    virtual ~ChatListener() = default;
    virtual void OnDebugReturn(base::LogLevel, const std::string&) {}
    virtual void OnDisconnected() {}
    virtual void OnConnected() {}
    virtual void OnChatStateChange(ChatState) {}
    virtual void OnGetMessages(const std::string& /*channel*/, const std::vector<std::string>& /*senders*/,
                               const std::vector<ChatMessage>& /*messages*/) {}
    virtual void OnPrivateMessage(const std::string& /*sender*/, const ChatMessage&, const std::string& /*channel*/) {}
    virtual void OnSubscribed(const std::vector<std::string>& /*channels*/, const std::vector<bool>& /*results*/) {}
    virtual void OnStatusUpdate(const std::string& /*user*/, int /*status*/, bool /*gotMessage*/, const ChatMessage&) {}
    virtual void OnUnsubscribed(const std::vector<std::string>& /*channels*/) {}
    virtual void OnUserSubscribed(const std::string& /*channel*/, const std::string& /*user*/) {}
    virtual void OnUserUnsubscribed(const std::string& /*channel*/, const std::string& /*user*/) {}
};

struct ChatClientOptions {
    room::TransportFactory transports;
    std::shared_ptr<const base::MonotonicClock> clock;  // default: the steady clock
    std::chrono::milliseconds pingInterval{1000};
    /// Connecting or silence from the relay for this long ends the connection.
    std::chrono::milliseconds timeout{10'000};
    room::DecodeLimits limits{};
};

/// Publish/subscribe channels on the room relay. One owner thread calls everything and
/// `Service()` once a frame; operations return false when they cannot be sent now.
class ChatClient final {
public:
    ChatClient(std::shared_ptr<ChatListener> listener, ChatClientOptions options);
    ~ChatClient();
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    /// `userId` is the sender id of every message this client publishes; `token` is the game
    /// server's session ("<UserId>:<DeviceId>", as for the room client), which the relay checks.
    bool Connect(const std::string& appId, const std::string& appVersion, const std::string& region,
                 const std::string& userId, const std::string& token);
    /// Ends with OnDisconnected (cause: client logic) in the next Service.
    void Disconnect();
    void Service();

    /// `historyCount` -1: the relay's default (all it keeps); 0: none. `lastMessageId` is accepted
    /// for callers that pass it; the relay replays by count.
    bool Subscribe(const std::vector<std::string>& channels, int lastMessageId = 0, int historyCount = -1,
                   bool publishSubscribers = true);
    bool Unsubscribe(const std::vector<std::string>& channels);
    /// Reaches every subscriber of the channel, this client included, in order.
    bool Publish(const std::string& channel, const std::string& text);
    bool Publish(const std::string& channel, const std::map<std::string, std::string>& entries);
    /// User ids subscribed to a channel this client has joined, in the relay's order.
    [[nodiscard]] std::vector<std::string> Subscribers(const std::string& channel) const;
    [[nodiscard]] bool IsConnected() const noexcept;
    [[nodiscard]] ChatState State() const noexcept;
    [[nodiscard]] std::string StateName() const;
    [[nodiscard]] const std::string& UserId() const noexcept;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net::chat
