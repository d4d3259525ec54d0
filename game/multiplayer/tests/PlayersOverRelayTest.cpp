// Player characters over the real room relay: the relay served over WebSocket on 127.0.0.1 in
// this process, game clients with the kit's humanoid character reaching it through real sockets.
// Real time passes on the sockets, so every wait is for a condition with a generous bound.
#include "SceneSession.h"
#include "KitPlayers.h"

#include <game/GameTypes.h>
#include <game/multiplayer/Core/SaveLogic.h>
#include <game/multiplayer/Player/PlayerRespawn.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <sf_test/SocketRelay.h>

#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/ThirdPersonInput.h>

#include <engine/content/Builtin.h>
#include <engine/core/Methods.h>
#include <engine/physics/Collider.h>
#include <engine/platform/InputSystem.h>
#include <net/HttpListener.h>
#include <net/IoThread.h>
#include <net/room/WebSocketTransport.h>
#include <netplay/TemplatePool.h>

#include <array>
#include <mutex>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr const char* kPlayerPath = "Templates/NetPlayer";

/// The least a count-down display needs: it keeps the seconds it was told to count.
class CountdownProbe final : public engine::Component {
public:
    float seconds = 0.0f;
    void StartCounting(float s) { seconds = s; }
    void Serialize(engine::Archive&) {}
};

/// The count-down displays started on the calling client.
std::size_t CountingDisplays() {
    std::size_t n = 0;
    for (const auto& probe : engine::FindObjectsOfType<CountdownProbe>(true)) {
        if (probe->seconds > 0.0f && !probe->Owner()->IsPendingDestroy()) ++n;
    }
    return n;
}

using sf_test::SocketRelay;

/// Clients of one room on the socket relay (room and chat), with a session core, on the level
/// floor, each with its own character.
struct RelayPlayers {
    explicit RelayPlayers(std::size_t count)
        : world(Registered(count), relay.Transports(), AddCharacterContent), session(world, relay.Transports()),
          views(count) {
        world.afterStep = [this] { relay.endpoint.Step(); };
        world.clients.RunOnEach([](engine::Client&, std::size_t) {
            netplay::Network::SetTemplatePool(SyncedKitPool(kPlayerPath));
            engine::Tags::Current().Define("RespawnPoint");
            Core().autoSpawnPlayer = false;
            SaveLogic::ClearCache();
        });
        EXPECT_TRUE(world.EnterOneGameRoom(count, "relay-room"));
        session.JoinDataChannels();
        SpawnPlayers(
            world, count, kPlayerPath, [](std::size_t i) { return glm::vec3(-15.0f + 3.0f * static_cast<float>(i), 0.1f, -15.0f); },
            views, [](std::size_t) {
                (void)AddLevelFloor();
                Core().playerPrefab = kPlayerPath;
            });
        // Every client has every character started and standing on the floor.
        EXPECT_TRUE(UntilEveryoneSeesEveryone(world, count, [&](std::size_t p) { return Sync(p) && Sync(p)->Started(); }));
        world.Step(20);
    }
    static std::size_t Registered(std::size_t count) {
        kit::RegisterCharacterTypes();
        RegisterGameTypes();
        static std::once_flag once;
        std::call_once(once, [] { engine::Methods::Register<CountdownProbe>("StartCounting", &CountdownProbe::StartCounting); });
        return count;
    }

    /// Player `p`'s character on the calling client.
    [[nodiscard]] Ref<SyncPlayer> Sync(std::size_t p) const {
        const Ref<netplay::NetView> view = netplay::Network::Find(views[p]);
        return view ? view->Get<SyncPlayer>() : nullptr;
    }
    [[nodiscard]] glm::vec3 PositionOn(std::size_t client, std::size_t p) {
        return world.On(client, [&] { return Sync(p)->Owner()->GetTransform().Position(); });
    }
    /// The started characters owned by `actor` on the calling client.
    static std::vector<Ref<SyncPlayer>> OwnedBy(std::int32_t actor) {
        std::vector<Ref<SyncPlayer>> out;
        for (const auto& s : engine::FindObjectsOfType<SyncPlayer>()) {
            if (s->Started() && !s->Owner()->IsPendingDestroy() && s->Get<netplay::NetView>()->OwnerActor() == actor) {
                out.push_back(s);
            }
        }
        return out;
    }
    std::int32_t Actor(std::size_t i) {
        return world.On(i, [] { return RoomWorld::Room().LocalPlayer().actorNumber; });
    }

    SocketRelay relay;
    RoomWorld world;
    Session session;
    std::vector<std::int32_t> views;
};

}  // namespace

TEST(PlayersOverRelay, OwnersControlTheirCharactersAndCopiesGlideOrSnapOverRealSockets) {
    constexpr std::size_t kClients = 3;
    RelayPlayers room(kClients);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the room is set up";
    RoomWorld& world = room.world;

    // Set-up: the own character is controlled here, every other one is a puppet.
    for (std::size_t c = 0; c < kClients; ++c) {
        for (std::size_t p = 0; p < kClients; ++p) {
            world.On(c, [&] {
                const Ref<SyncPlayer> sync = room.Sync(p);
                const Ref<SceneObject> o = sync->Owner();
                EXPECT_EQ(sync->IsOwner(), c == p) << c << "/" << p;
                EXPECT_EQ(o->Tag() == "Enemy", c != p) << c << "/" << p;
                EXPECT_EQ(o->Layer() == 9, c != p) << c << "/" << p;
                EXPECT_EQ(o->Get<kit::CharacterController>()->isImmortal, c != p) << c << "/" << p;
                EXPECT_EQ(o->Get<kit::ThirdPersonInput>()->IsEnabled(), c == p) << c << "/" << p;
            });
        }
    }

    // Player 1 walks on its own client; the others see it arrive where it stopped.
    const glm::vec3 start = room.PositionOn(1, 1);
    world.On(1, [] { engine::Input::Current().SetAxis("Vertical", 1.0f); });
    world.Step(40);
    world.On(1, [] { engine::Input::Current().SetAxis("Vertical", 0.0f); });
    world.Step(20);
    const glm::vec3 walked = room.PositionOn(1, 1);
    EXPECT_GT(glm::distance(walked, start), 1.0f);
    for (std::size_t c : {0u, 2u}) {
        EXPECT_TRUE(world.Until([&] { return glm::distance(room.PositionOn(c, 1), room.PositionOn(1, 1)) < 0.05f; })) << c;
    }

    // A short move glides over several frames; a long one snaps at once, on every copy.
    struct Move {
        float distance;
        bool snaps;
    };
    for (const Move move : {Move{1.5f, false}, Move{5.0f, true}}) {
        SCOPED_TRACE(move.distance);
        const glm::vec3 from = room.PositionOn(2, 0);
        const glm::vec3 to = room.PositionOn(0, 0) + glm::vec3(move.distance, 0.0f, 0.0f);
        // Checked on the frame after the one in which client 2 read the new target.
        world.On(0, [&] { room.Sync(0)->Owner()->GetTransform().SetPosition(to); });
        ASSERT_TRUE(world.Until([&] { return world.On(2, [&] { return glm::distance(room.Sync(0)->realPos, to) < 0.05f; }); }));
        world.Step(1);
        const float left = glm::distance(room.PositionOn(2, 0), to);
        if (move.snaps) {
            EXPECT_LT(left, 0.01f);
        } else {
            EXPECT_GT(left, 0.2f);
            EXPECT_LT(left, glm::distance(from, to) - 0.2f);
        }
        for (std::size_t c : {1u, 2u}) {
            EXPECT_TRUE(world.Until([&] { return glm::distance(room.PositionOn(c, 0), to) < 0.02f; })) << c;
        }
    }
}

TEST(PlayersOverRelay, DeathCountDownNetworkDestroyAndRespawnAtTheNearestPointOverRealSockets) {
    RelayPlayers room(2);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the room is set up";
    RoomWorld& world = room.world;
    const std::int32_t a0 = room.Actor(0), a1 = room.Actor(1);
    world.On(0, [] {
        for (const auto& [name, at] : {std::pair{"Far", glm::vec3(10, 0, 10)}, std::pair{"Near", glm::vec3(-10, 0, -14)}}) {
            const Ref<SceneObject> point = SceneObject::Create(name);
            point->SetTag("RespawnPoint");
            point->GetTransform().SetPosition(at);
        }
        const Ref<PlayerRespawn> respawn = SceneObject::Create("Respawn")->AddComponent<PlayerRespawn>();
        respawn->broadcastDeathMessage = true;
        respawn->visualCountdown = SceneObject::Create("Countdown");
        (void)respawn->visualCountdown->AddComponent<CountdownProbe>();
    });
    world.On(1, [] { (void)SceneObject::Create("Respawn")->AddComponent<PlayerRespawn>(); });

    // 0 dies by 1's hand with a raised maximum health.
    const std::int32_t deadView = room.views[0];
    world.On(0, [&] {
        const Ref<kit::CharacterController> c = RelayPlayers::OwnedBy(a0).front()->Get<kit::CharacterController>();
        c->maxHealth = 150;
        c->ChangeHealth(0);
        ASSERT_TRUE(c->IsDead());
        engine::FindObjectOfType<PlayerRespawn>()->Respawn(true, RelayPlayers::OwnedBy(a1).front()->Owner(), "Rifle");
    });
    const auto now = [&] { return world.On(0, [] { return engine::Clock::Current().Time(); }); };
    const double died = now();
    ASSERT_TRUE(world.Until([&] { return !room.session.Lines(0).empty() && !room.session.Lines(1).empty(); }));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(room.session.Lines(i), std::vector<std::string>{"user0 has been killed by user1 by using Rifle."}) << i;
    }

    // The count-down: shown on the dying player's client only, counting the delay; the dead
    // character stays on both clients until the delay is over.
    while (now() < died + 4.5) world.Step();
    EXPECT_EQ(world.On(0, [] { return CountingDisplays(); }), 1u);
    EXPECT_EQ(world.On(0, [] {
                  for (const auto& probe : engine::FindObjectsOfType<CountdownProbe>(true)) {
                      if (probe->seconds > 0.0f) return probe->seconds;
                  }
                  return 0.0f;
              }),
              5.0f);
    EXPECT_EQ(world.On(1, [] { return CountingDisplays(); }), 0u);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(world.On(c, [&] { return static_cast<bool>(netplay::Network::Find(deadView)); })) << c;
    }

    // Then the dead character is gone everywhere and one new one stands at the near point.
    ASSERT_TRUE(world.Until([&] {
        for (std::size_t c = 0; c < 2; ++c) {
            const bool done = world.On(c, [&] {
                const auto owned = RelayPlayers::OwnedBy(a0);
                return !netplay::Network::Find(deadView) && owned.size() == 1 &&
                       owned.front()->Get<netplay::NetView>()->ViewId() != deadView;
            });
            if (!done) return false;
        }
        return true;
    }));
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(world.Until([&] {
            return world.On(c, [&] {
                const auto owned = RelayPlayers::OwnedBy(a0);
                if (owned.size() != 1) return false;
                const glm::vec3 at = owned.front()->Owner()->GetTransform().Position();
                return std::abs(at.x + 10.0f) < 0.5f && std::abs(at.z + 14.0f) < 0.5f;
            });
        })) << c;
    }
    world.On(0, [&] {
        const Ref<SyncPlayer> sync = RelayPlayers::OwnedBy(a0).front();
        EXPECT_TRUE(sync->IsOwner());
        const Ref<kit::CharacterController> c = sync->Get<kit::CharacterController>();
        EXPECT_FALSE(c->IsDead());
        EXPECT_EQ(c->maxHealth, 150) << "carried over";
        EXPECT_FLOAT_EQ(c->currentHealth, 150.0f) << "starts at the carried maximum";
        EXPECT_FALSE(engine::FindObjectOfType<PlayerRespawn>()->isRespawning);
        EXPECT_EQ(CountingDisplays(), 0u) << "the count-down ends with the wait";
    });
    world.On(1, [&] {
        const Ref<SyncPlayer> copy = RelayPlayers::OwnedBy(a0).front();
        EXPECT_FALSE(copy->IsOwner());
        EXPECT_TRUE(copy->Get<kit::CharacterController>()->isImmortal) << "the new character is a copy here";
    });
    EXPECT_EQ(room.session.Lines(1).size(), 1u);
}

}  // namespace game::test
