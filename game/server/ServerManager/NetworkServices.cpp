#include <game/server/ServerManager/NetworkServices.h>

#include <base/Log.h>
#include <net/HttpClient.h>
#include <net/IoThread.h>

#include <memory>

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

}  // namespace game
