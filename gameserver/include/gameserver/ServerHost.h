#pragma once

#include <catalogue/Catalogue.h>
#include <base/Clock.h>
#include <gameserver/Settings.h>

#include <net/HttpListener.h>

#include <base/Executor.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace gameserver {

class GameServer;

/// Where the bundle store looks when the `bundles_dir` setting is empty: the folder the build
/// packs content bundles into.
[[nodiscard]] std::string DefaultBundlesDir();

/// The game server on the network: one listener for the web service (POST under "/api/"), the
/// Socket.IO endpoint ("/socket.io/"), the bundle store (GET under
/// "/bundles/asset-bundle-versions/download/"), a health route ("/health") and further WebSocket routes
/// (the room relay). It owns its I/O threads and the logic thread: every call into the game
/// server core runs on the logic thread, and each connection's events are handled one after
/// the other in arrival order, each acknowledged before the next starts.
class ServerHost final {
public:
    struct Options {
        ServerSettings settings;
        std::shared_ptr<const catalogue::Catalogue> catalogue;  ///< null: loaded from settings.contentDir
        std::shared_ptr<const base::WallClock> clock;           ///< null: the system clock
        /// The core's timer step (presence grace, document broadcasts).
        std::chrono::milliseconds tickInterval{1000};
        /// How long Stop waits for queued storage work before giving up on it.
        std::chrono::milliseconds drainTimeout{10000};
    };

    /// Opens storage, binds the listener and starts serving; logs "listening on HOST:PORT".
    /// Null with `error` set when storage or the listener cannot start.
    [[nodiscard]] static std::unique_ptr<ServerHost> Start(Options options, std::string& error);
    /// Stops (see Stop).
    ~ServerHost();
    ServerHost(const ServerHost&) = delete;
    ServerHost& operator=(const ServerHost&) = delete;

    [[nodiscard]] const std::string& Address() const noexcept;
    [[nodiscard]] std::uint16_t Port() const noexcept;

    /// Serves WebSocket upgrades whose path starts with `prefix` (the room relay mounts here).
    /// `onStop` runs during Stop, after the listener stopped accepting, so the route can close
    /// its own connections.
    void RouteWebSocket(std::string prefix, net::UpgradeHandler handler, std::function<void()> onStop = {});
    /// The logic thread's executor: the only place where the core may be used.
    [[nodiscard]] std::shared_ptr<base::Executor> Logic() const;
    /// The core; use it on the logic thread only.
    [[nodiscard]] GameServer& Core();

    /// Graceful stop: stops accepting, closes Socket.IO connections with "going away", lets
    /// queued storage work finish within drainTimeout, then stops both threads. Idempotent;
    /// call it from neither of the server's own threads. False when storage did not drain in
    /// time (its unfinished work is lost; what was committed stays).
    bool Stop();

    struct Impl;

private:
    explicit ServerHost(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace gameserver
