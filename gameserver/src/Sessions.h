#pragma once

#include <gameserver/ActiveSessions.h>
#include <gameserver/Clock.h>
#include <gameserver/GameServer.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gameserver {

/// A token bucket: `capacity` requests at once, refilled at `perSecond`.
class TokenBucket final {
public:
    TokenBucket() = default;
    TokenBucket(double capacity, double perSecond) : capacity_(capacity), perSecond_(perSecond), tokens_(capacity) {}
    /// Takes one token when available.
    bool Take(TimePoint now);
    /// True when a token is available now; takes none.
    [[nodiscard]] bool Available(TimePoint now) const;

private:
    double capacity_ = 1;
    double perSecond_ = 1;
    double tokens_ = 1;
    std::optional<TimePoint> last_;
};

/// Buckets by key (address, user, e-mail), created on first use, forgotten when full again.
class RateLimiter final {
public:
    RateLimiter(double capacity, double perSecond) : capacity_(capacity), perSecond_(perSecond) {}
    bool Allow(const std::string& key, TimePoint now);
    /// True when `key` has a token left now; takes none (an unseen key has a full bucket).
    [[nodiscard]] bool HasRoom(const std::string& key, TimePoint now) const;

private:
    double capacity_;
    double perSecond_;
    std::map<std::string, TokenBucket> buckets_;
};

/// Live socket state, owned by the logic strand: connections, which user each is bound
/// to (one bound connection per user) and presence with its grace period.
class Sessions final {
public:
    struct Connection {
        std::string address;
        std::optional<std::string> userId;
        std::string deviceId;
        TokenBucket requests;
        /// The login token the connection proved its user with at connect; every request on
        /// the connection is authenticated with it, so a revoked token stops the connection.
        std::string loginToken;
    };
    /// The connection that lost its binding when another one bound the same user.
    struct Displaced {
        ConnectionId connection;
        bool otherDevice;
    };

    void Open(ConnectionId connection, std::string address, TokenBucket requests);
    void Close(ConnectionId connection, TimePoint now);
    [[nodiscard]] Connection* Find(ConnectionId connection);
    [[nodiscard]] const Connection* Find(ConnectionId connection) const;
    /// Binds `connection` to the user; another connection of the same user is unbound.
    std::optional<Displaced> Bind(ConnectionId connection, const std::string& userId, const std::string& deviceId,
                                  std::string loginToken);
    void Unbind(ConnectionId connection, TimePoint now);
    [[nodiscard]] std::optional<ConnectionId> ConnectionOf(const std::string& userId) const;
    /// A fresh relay ticket for the session bound on `connection` (empty when unbound).
    [[nodiscard]] std::string IssueRelayTicket(ConnectionId connection);
    [[nodiscard]] std::vector<ConnectionId> BoundConnections() const;
    /// Offline once unbound for longer than the grace period; Hub while bound.
    [[nodiscard]] Presence PresenceOf(const std::string& userId, TimePoint now) const;
    void SetPresence(const std::string& userId, Presence presence);
    /// Drops grace entries that have run out.
    void Step(TimePoint now);

    /// The bound (user, device) pairs, kept in step with every bind and unbind, for readers on
    /// other threads.
    [[nodiscard]] std::shared_ptr<const ActiveSessions> Active() const noexcept { return active_; }

    static constexpr std::chrono::seconds OfflineGrace{10};

private:
    std::shared_ptr<ActiveSessions> active_ = std::make_shared<ActiveSessions>();
    std::map<ConnectionId, Connection> connections_;
    std::map<std::string, ConnectionId> byUser_;
    std::map<std::string, TimePoint> unboundSince_;
    std::map<std::string, Presence> presence_;
};

}  // namespace gameserver
