#include <game/server/ServerManager/NetworkServices.h>

#include <net/HttpClient.h>
#include <net/IoThread.h>

namespace game {

net::HttpClient& SharedHttpClient() {
    static net::HttpClient client;
    return client;
}

net::IoThread& SharedIoThread() {
    static net::IoThread io;
    return io;
}

}  // namespace game
