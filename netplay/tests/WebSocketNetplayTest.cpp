/*
 * Runs two clients over a relay's socket transports: client 0 spawns an object and makes two
 * remote calls on it, then both clients' logs for that view id are compared entry by entry, order
 * included.
 */
#include "NetWorld.h"

#include <sf_test/SocketRelay.h>

using namespace nettest;
using netplay::Value;

using sf_test::SocketRelay;

TEST(NetplayOverWebSocket, ASpawnAndItsCallsReachTheOtherClientOverRealSockets) {
    // Declared before the world, so it is destroyed after the world that uses its transports.
    SocketRelay relay;
    NetWorld w(2, relay.Transports());
    w.Gather({0, 1});
    const std::int32_t id = w.On(0, [] {
        const Ref<SceneObject> o = Network::Instantiate("Templates/Unit", {1, 2, 3}, glm::quat(1, 0, 0, 0), 0,
                                                        Value(net::room::ObjectArray{Value("socket")}));
        o->Get<NetView>()->Rpc("SetTriggers", Target::OthersBuffered, net::room::TextArray{"Shoot"});
        o->Get<NetView>()->Rpc("Hit", Target::AllViaServer, 3);
        return o->Get<NetView>()->ViewId();
    });
    ASSERT_NE(id, 0);
    // Client 1 expects four entries but client 0 only three, because SetTriggers targets the
    // others and skips its sender. With >=, a surplus entry still ends the wait and then fails the
    // exact comparisons.
    ASSERT_TRUE(w.Until([&] { return w.Log(1, id).size() >= 4 && w.Log(0, id).size() >= 3; }));
    EXPECT_EQ(w.Log(1, id), (std::vector<std::string>{"created", "instantiated by 1 text \"socket\"",
                                                       "SetTriggers text[Shoot]", "Hit 3"}));
    EXPECT_EQ(w.Log(0, id), (std::vector<std::string>{"created", "instantiated by 1 text \"socket\"", "Hit 3"}));
    w.On(0, [] { Network::Room()->Disconnect(); });
    w.On(1, [] { Network::Room()->Disconnect(); });
    w.Step(2);
}
