#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace gameserver {

/// The socket sessions that are bound right now, as user id -> the device that bound them.
/// The logic strand writes it as connections bind and unbind; other threads (the room relay)
/// read it, so every member takes the lock.
class ActiveSessions final {
public:
    void Bind(const std::string& userId, const std::string& deviceId);
    void Unbind(const std::string& userId);
    /// True when the user has a bound connection from exactly that device (constant-time
    /// comparison of the device id: it is the only per-user credential the client holds).
    [[nodiscard]] bool IsBound(std::string_view userId, std::string_view deviceId) const;
    [[nodiscard]] std::size_t Count() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> devices_;
};

}  // namespace gameserver
