#include <gameserver/ActiveSessions.h>

#include "accounts/Passwords.h"

namespace gameserver {

void ActiveSessions::Bind(const std::string& userId, const std::string& deviceId) {
    std::lock_guard lock(mutex_);
    devices_[userId] = deviceId;
}

void ActiveSessions::Unbind(const std::string& userId) {
    std::lock_guard lock(mutex_);
    devices_.erase(userId);
}

bool ActiveSessions::IsBound(std::string_view userId, std::string_view deviceId) const {
    if (userId.empty() || deviceId.empty()) return false;
    std::lock_guard lock(mutex_);
    auto it = devices_.find(userId);
    return it != devices_.end() && accounts::SecretEquals(it->second, deviceId);
}

void ActiveSessions::OnEnded(EndedHandler handler) const {
    std::lock_guard lock(mutex_);
    ended_.push_back(std::move(handler));
}

void ActiveSessions::End(const std::string& userId) {
    std::vector<EndedHandler> handlers;
    {
        std::lock_guard lock(mutex_);
        handlers = ended_;
    }
    for (const auto& handler : handlers) handler(userId);
}

std::size_t ActiveSessions::Count() const {
    std::lock_guard lock(mutex_);
    return devices_.size();
}

}  // namespace gameserver
