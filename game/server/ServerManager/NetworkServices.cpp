#include <game/server/ServerManager/NetworkServices.h>

#include <game/server/ServerManager/ServerManager.h>

#include <base/Log.h>
#include <base/MonotonicClock.h>
#include <net/HttpClient.h>
#include <net/IoThread.h>
#include <net/room/WebSocketTransport.h>
#include <netplay/Network.h>

#include <memory>
#include <string_view>
#include <utility>

namespace game {

namespace {

/// Made with this thread's sink set aside: the network threads outlive the client thread that
/// happened to make them, so they must log to the process sink, never to that thread's.
template <class T>
T& MakeShared() {
    static const std::unique_ptr<T> made = [] {
        base::ScopedLogSink processSinkOnly{base::LogSink()};
        return std::make_unique<T>();
    }();
    return *made;
}

}  // namespace

net::HttpClient& SharedHttpClient() { return MakeShared<net::HttpClient>(); }

net::IoThread& SharedIoThread() { return MakeShared<net::IoThread>(); }

std::string RelayUrl() {
    std::string url = ServerManager::serverManager().currentServer().socketServerURL;
    for (const auto& [from, to] : {std::pair{"https://", "wss://"}, std::pair{"http://", "ws://"}}) {
        if (url.starts_with(from)) {
            url = to + url.substr(std::string_view(from).size());
            if (!url.ends_with('/')) url += '/';
            return url + "relay";
        }
    }
    base::Log::Error("game.server", "the socket address \"" + url + "\" is not an http(s) address; no room relay");
    return {};
}

net::room::RoomClientOptions RoomServiceOptions(const std::string& relayUrl) {
    net::room::RoomClientOptions options;
    // One relay serves every region the server names.
    options.transports = net::room::WebSocketTransports(SharedIoThread(), [relayUrl](const std::string&) { return relayUrl; });
    // The relay keeps real time: its rates, pings and time-outs must not follow a game clock
    // that may run ahead of it (a scripted player's fast frames) or stand still.
    options.clock = std::make_shared<base::SteadyMonotonicClock>();
    return options;
}

void InstallRoomService() {
    if (netplay::Network::Room() != nullptr) return;
    const std::string url = RelayUrl();
    if (url.empty()) return;
    (void)netplay::Network::Install(RoomServiceOptions(url));
}

}  // namespace game
