#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace gameserver {

/// The socket sessions that are bound right now, as user id -> the device that bound them.
/// The logic strand writes it as connections bind and unbind; other threads (the room relay)
/// read it, so every member takes the lock.
class ActiveSessions final {
public:
    /// Told that the session of `userId` on `deviceId` ended: it unbound (log-out, deletion,
    /// disconnect past the grace time, a 401) or another device took the account. Runs on the
    /// writer's thread (the logic strand), after the change and outside the lock, so it may call
    /// back in; a listener that serves another thread posts the work there.
    using EndedListener = std::function<void(const std::string& userId, const std::string& deviceId)>;
    using ListenerId = std::uint64_t;
    /// Registering is allowed through a const view: the relay holds one.
    ListenerId OnSessionEnded(EndedListener listener) const;
    void RemoveListener(ListenerId id) const;

    /// Binds the user to the device; a binding of another device ends (its listeners hear it).
    /// Any relay ticket of the user's earlier session is revoked.
    void Bind(const std::string& userId, const std::string& deviceId);
    void Unbind(const std::string& userId);
    /// A fresh relay ticket for the user's bound session, replacing (revoking) the one before;
    /// empty when the user is not bound. It stays valid until the session ends or is renewed.
    [[nodiscard]] std::string IssueTicket(const std::string& userId);
    /// The user whose live session holds `ticket`, if any.
    [[nodiscard]] std::optional<std::string> UserOfTicket(std::string_view ticket) const;
    /// True when the user has a bound connection from exactly that device (constant-time
    /// comparison of the device id: it is the only per-user credential the client holds).
    [[nodiscard]] bool IsBound(std::string_view userId, std::string_view deviceId) const;
    [[nodiscard]] std::size_t Count() const;

private:
    void TellEnded(const std::string& userId, const std::string& deviceId) const;
    /// Drops the user's ticket; the caller holds the lock.
    void RevokeTicketLocked(const std::string& userId);

    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> devices_;
    /// The hash of each live ticket -> its user, and each user's ticket hash: the lookup keys
    /// on the hash, so its timing tells nothing of the secret.
    std::map<std::string, std::string, std::less<>> ticketUsers_;
    std::map<std::string, std::string, std::less<>> userTickets_;
    mutable std::map<ListenerId, EndedListener> listeners_;
    mutable ListenerId nextListener_ = 1;
};

}  // namespace gameserver
