#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <vector>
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

    /// Called with the user id when a session ends for good: log-out, sign-in on another
    /// device, deletion (not when a connection merely drops). Runs on the thread that ended
    /// it, outside the lock; handlers must be quick and may not subscribe.
    using EndedHandler = std::function<void(const std::string& userId)>;
    /// Subscribing watches the sessions without changing them, hence const.
    void OnEnded(EndedHandler handler) const;
    /// Tells the subscribers that the user's session ended; bindings are changed apart (a
    /// sign-in elsewhere has already bound the new device).
    void End(const std::string& userId);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> devices_;
    mutable std::vector<EndedHandler> ended_;
};

}  // namespace gameserver
