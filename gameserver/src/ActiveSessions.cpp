/*
 * Tracks the one device each user is signed in on, plus at most one ticket per user, all behind a
 * single mutex. Binding or unbinding drops the user's ticket under the same lock as the device
 * change, then tells the listeners once the lock is free. Two maps mirror each other, user to
 * ticket hash and hash to user, and must change together.
 */
#include <gameserver/ActiveSessions.h>

#include "accounts/Passwords.h"

#include <base/Log.h>

#include <utility>
#include <vector>

namespace gameserver {

ActiveSessions::ListenerId ActiveSessions::OnSessionEnded(EndedListener listener) const {
    std::lock_guard lock(mutex_);
    const ListenerId id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

// A TellEnded already under way has its own copies, so a removed listener may still be called
// after this returns.
void ActiveSessions::RemoveListener(ListenerId id) const {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

void ActiveSessions::Bind(const std::string& userId, const std::string& deviceId) {
    std::string ended;
    {
        std::lock_guard lock(mutex_);
        auto [it, fresh] = devices_.try_emplace(userId, deviceId);
        // Device A replaced by B leaves ended as A; binding B again leaves it empty, so no notice
        // goes out, though the ticket is still revoked.
        if (!fresh && it->second != deviceId) ended = std::exchange(it->second, deviceId);
        RevokeTicketLocked(userId);
    }
    if (!ended.empty()) TellEnded(userId, ended);
}

void ActiveSessions::Unbind(const std::string& userId) {
    std::string ended;
    {
        std::lock_guard lock(mutex_);
        const auto it = devices_.find(userId);
        if (it == devices_.end()) return;
        ended = std::move(it->second);
        devices_.erase(it);
        RevokeTicketLocked(userId);
    }
    TellEnded(userId, ended);
}

// Needs mutex_ held by the caller, so both maps change in the same step as the device entry.
void ActiveSessions::RevokeTicketLocked(const std::string& userId) {
    const auto it = userTickets_.find(userId);
    if (it == userTickets_.end()) return;
    ticketUsers_.erase(it->second);
    userTickets_.erase(it);
}

std::string ActiveSessions::IssueTicket(const std::string& userId) {
    std::lock_guard lock(mutex_);
    // An empty result means the user has no bound device.
    if (!devices_.contains(userId)) return {};
    RevokeTicketLocked(userId);
    std::string ticket = accounts::RandomDigits(48);  // about 159 bits
    std::string hash = accounts::Sha256Hex(ticket);
    // Only the hash is kept, so the plain ticket leaves just as the return value.
    ticketUsers_[hash] = userId;
    userTickets_[userId] = std::move(hash);
    return ticket;
}

std::optional<std::string> ActiveSessions::UserOfTicket(std::string_view ticket) const {
    if (ticket.empty()) return std::nullopt;
    const std::string hash = accounts::Sha256Hex(ticket);
    std::lock_guard lock(mutex_);
    const auto it = ticketUsers_.find(hash);
    if (it == ticketUsers_.end()) return std::nullopt;
    return it->second;
}

void ActiveSessions::TellEnded(const std::string& userId, const std::string& deviceId) const {
    std::vector<EndedListener> listeners;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
    }
    // Called without the lock, so a listener may call back into this object.
    for (const EndedListener& listener : listeners) {
        try {
            listener(userId, deviceId);
        } catch (const std::exception& error) {
            base::Log::Error("gameserver.sessions", std::string("a session-ended listener failed: ") + error.what());
        }
    }
}

bool ActiveSessions::IsBound(std::string_view userId, std::string_view deviceId) const {
    if (userId.empty() || deviceId.empty()) return false;
    std::lock_guard lock(mutex_);
    auto it = devices_.find(userId);
    return it != devices_.end() && accounts::SecretEquals(it->second, deviceId);
}

std::size_t ActiveSessions::Count() const {
    std::lock_guard lock(mutex_);
    return devices_.size();
}

}  // namespace gameserver
