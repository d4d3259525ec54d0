/*
 * Tracks which live connection speaks for which user, and meters requests with token buckets. A
 * connection must be opened before it can be bound; binding then updates the connection record,
 * the user index and the ActiveSessions object together, so that they name the same user.
 * Unbinding a user's current connection starts a grace clock, which the presence query reads, a
 * new bind stops and the periodic step clears away.
 */
#include "Sessions.h"

#include <algorithm>

namespace gameserver {

bool TokenBucket::Take(TimePoint now) {
    if (last_) {
        // Refill is worked out on demand, with no timer: with capacity 5, 2 per second and 1 token
        // left, a call 1.5 seconds later finds min(5, 1 + 3) = 4.
        const double elapsed = std::chrono::duration<double>(now - *last_).count();
        if (elapsed > 0) tokens_ = std::min(capacity_, tokens_ + elapsed * perSecond_);
    }
    // Moved on even when the request is refused, since the time up to now has already been
    // credited and would otherwise count twice.
    last_ = now;
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

bool TokenBucket::Available(TimePoint now) const {
    double tokens = tokens_;
    if (last_) {
        const double elapsed = std::chrono::duration<double>(now - *last_).count();
        if (elapsed > 0) tokens = std::min(capacity_, tokens + elapsed * perSecond_);
    }
    return tokens >= 1.0;
}

bool RateLimiter::HasRoom(const std::string& key, TimePoint now) const {
    // Looks the key up without creating it, so that asking does not grow the map.
    const auto it = buckets_.find(key);
    return it == buckets_.end() || it->second.Available(now);
}

bool RateLimiter::Allow(const std::string& key, TimePoint now) {
    if (buckets_.size() > 100000) buckets_.clear();  // bound memory against address floods
    auto [it, inserted] = buckets_.try_emplace(key, capacity_, perSecond_);
    return it->second.Take(now);
}

void Sessions::Open(ConnectionId connection, std::string address, TokenBucket requests) {
    connections_[connection] = Connection{std::move(address), std::nullopt, {}, requests, {}};
}

void Sessions::Close(ConnectionId connection, TimePoint now) {
    // Must come before the erase: Unbind reads the user from the connection's record.
    Unbind(connection, now);
    connections_.erase(connection);
}

Sessions::Connection* Sessions::Find(ConnectionId connection) {
    auto it = connections_.find(connection);
    return it == connections_.end() ? nullptr : &it->second;
}

const Sessions::Connection* Sessions::Find(ConnectionId connection) const {
    auto it = connections_.find(connection);
    return it == connections_.end() ? nullptr : &it->second;
}

std::optional<Sessions::Displaced> Sessions::Bind(ConnectionId connection, const std::string& userId,
                                                  const std::string& deviceId, std::string loginToken) {
    Connection* own = Find(connection);
    if (own == nullptr) return std::nullopt;
    std::optional<Displaced> displaced;
    if (own->userId && *own->userId != userId) {
        // the connection speaks for another user now: the old binding must not linger
        if (auto old = byUser_.find(*own->userId); old != byUser_.end() && old->second == connection) {
            // The key inside the map entry is read here, so the entry may be erased only
            // afterwards.
            active_->Unbind(old->first);
            byUser_.erase(old);
        }
    }
    if (auto it = byUser_.find(userId); it != byUser_.end() && it->second != connection) {
        // The other connection stays open but loses its user, so its later Unbind or Close returns
        // early and leaves the new binding alone. The device comparison has to precede the
        // clearing of its device id.
        if (Connection* other = Find(it->second)) {
            displaced = Displaced{it->second, other->deviceId != deviceId};
            other->userId.reset();
            other->deviceId.clear();
            other->loginToken.clear();
        }
    }
    own->userId = userId;
    own->deviceId = deviceId;
    own->loginToken = std::move(loginToken);
    byUser_[userId] = connection;
    active_->Bind(userId, deviceId);
    unboundSince_.erase(userId);
    // A presence other than Offline survives a reconnect within the grace period.
    if (!presence_.contains(userId) || presence_[userId] == Presence::Offline) presence_[userId] = Presence::Hub;
    return displaced;
}

void Sessions::Unbind(ConnectionId connection, TimePoint now) {
    Connection* own = Find(connection);
    if (own == nullptr || !own->userId) return;
    // A copy, because the reset below destroys the original string.
    const std::string userId = *own->userId;
    own->userId.reset();
    own->deviceId.clear();
    own->loginToken.clear();
    if (auto it = byUser_.find(userId); it != byUser_.end() && it->second == connection) {
        byUser_.erase(it);
        active_->Unbind(userId);
        unboundSince_[userId] = now;
    }
}

std::optional<ConnectionId> Sessions::ConnectionOf(const std::string& userId) const {
    auto it = byUser_.find(userId);
    if (it == byUser_.end()) return std::nullopt;
    return it->second;
}

std::string Sessions::IssueRelayTicket(ConnectionId connection) {
    const Connection* own = Find(connection);
    if (own == nullptr || !own->userId) return {};
    return active_->IssueTicket(*own->userId);
}

std::vector<ConnectionId> Sessions::BoundConnections() const {
    std::vector<ConnectionId> out;
    out.reserve(byUser_.size());
    for (const auto& [user, connection] : byUser_) out.push_back(connection);
    // The index is ordered by user id; sorting gives the result connection order instead.
    std::sort(out.begin(), out.end());
    return out;
}

Presence Sessions::PresenceOf(const std::string& userId, TimePoint now) const {
    const bool bound = byUser_.contains(userId);
    if (!bound) {
        auto since = unboundSince_.find(userId);
        // The comparison is strict: exactly 10 seconds after unbinding the user still counts as
        // present.
        if (since == unboundSince_.end() || now - since->second > OfflineGrace) return Presence::Offline;
    }
    auto it = presence_.find(userId);
    return it == presence_.end() || it->second == Presence::Offline ? Presence::Hub : it->second;
}

void Sessions::SetPresence(const std::string& userId, Presence presence) { presence_[userId] = presence; }

void Sessions::Step(TimePoint now) {
    for (auto it = unboundSince_.begin(); it != unboundSince_.end();) {
        if (now - it->second > OfflineGrace) {
            presence_.erase(it->first);
            it = unboundSince_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace gameserver
