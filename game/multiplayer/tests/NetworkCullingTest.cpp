/*
 * Checks how NetworkCulling sorts the other characters into distance bands, sets their
 * interpolation rates and picks the group for its owner's next message. Three setups share the
 * work: Rotation drives the send pattern alone, CullingRoom spawns four players on four clients,
 * and BareOwnerPool gives an offline owner at exact distances. In the room, StreamTap numbers the
 * messages on the owner and collects the numbers on the copies, so what a client got can be
 * compared with the groups it subscribed to. The same players also show how EnableIfMine and
 * PlayerNameBar treat owner and copy differently.
 */
#include "KitPlayers.h"

#include <game/GameTypes.h>
#include <game/multiplayer/Player/EnableIfMine.h>
#include <game/multiplayer/Player/NetworkCulling.h>
#include <game/multiplayer/Player/PlayerNameBar.h>
#include <game/multiplayer/Player/SyncPlayer.h>
#include <game/multiplayer/Player/Voice/VoiceChat.h>

#include <character/CharacterTypes.h>

#include <engine/core/Client.h>
#include <engine/physics/Collider.h>
#include <engine/ui/Graphic.h>
#include <netplay/TemplatePool.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr const char* kPlayerPath = "Templates/CulledPlayer";

/// Observed last on the player's view: on the owner it numbers each message and notes the
/// group it goes to; on the others it notes which numbers arrived.
class StreamTap final : public engine::Component, public netplay::StreamObserver {
public:
    void OnSerializeView(netplay::Stream& stream, bool writing) override {
        if (writing) {
            const Ref<netplay::NetView> view = Get<netplay::NetView>();
            // The number written is the index just pushed: the first message gets 0. That lets a
            // test look up the group of message n as sentGroups[n].
            sentGroups.push_back(view->Group());
            stream.Write(static_cast<std::int32_t>(sentGroups.size() - 1));
            return;
        }
        std::int32_t seq = -1;
        if (stream.Read(seq)) received.insert(seq);
    }
    std::vector<std::uint8_t> sentGroups;
    std::set<std::int32_t> received;
};

/// The kit's humanoid with the player's networked parts: the sync, the culling and a tap in the
/// view's observed order, an owner-only HUD, a name bar and the voice slot.
std::shared_ptr<KitCharacterPool> CulledPlayerPool() {
    return SyncedKitPool(kPlayerPath, [](const Ref<SceneObject>& o) {
        const Ref<netplay::NetView> view = o->Get<netplay::NetView>();
        const Ref<NetworkCulling> culling = o->AddComponent<NetworkCulling>();
        const Ref<StreamTap> tap = o->AddComponent<StreamTap>();
        // Order matters: the culling sets the view's group and the tap then reads it for the same
        // message. With the tap first it would note the group left from the message before.
        view->observed.push_back(culling);
        view->observed.push_back(tap);
        const Ref<SceneObject> hud = SceneObject::Create("OwnerHud", o);
        // Starts switched off, so finding it on later proves that EnableIfMine did it.
        hud->SetActive(false);
        o->AddComponent<EnableIfMine>()->targets = {hud};
        const Ref<SceneObject> bar = SceneObject::Create("NameBar", o);
        const Ref<ui::Label> label = bar->AddComponent<ui::Label>();
        label->SetText("Player");
        const Ref<PlayerNameBar> nameBar = o->AddComponent<PlayerNameBar>();
        nameBar->playerName = label;
        nameBar->playerBar = bar;
        o->AddComponent<VoiceChat>();
    });
}

/// A bare networked owner with only the culling: distances stay exact without physics.
class BareOwnerPool final : public netplay::TemplatePool {
public:
    Ref<SceneObject> Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) override {
        Ref<SceneObject> o = SceneObject::Create(path);
        o->GetTransform().SetPosition(position);
        o->GetTransform().SetRotation(rotation);
        const Ref<netplay::NetView> view = o->AddComponent<netplay::NetView>();
        view->observed = {o->AddComponent<NetworkCulling>()};
        return o;
    }
    void Destroy(const Ref<SceneObject>& object) override { engine::DestroyNow(object); }
};

/// Four clients in one room on a wide ground: player 0 at the origin, the others 10 m, 25 m
/// and 50 m away from it (and at least 35 m from each other).
class CullingRoom {
public:
    static constexpr std::size_t kClients = 4;
    // Between the others the distances are 35 m (1 and 2), about 51 m (1 and 3) and about 56 m (2
    // and 3). With bands ending at 15, 30 and 45 m, the first pair falls in the third band and the
    // other two beyond all bands.
    static constexpr std::array<glm::vec3, kClients> kSpots{glm::vec3(0, 0.1f, 0), glm::vec3(10, 0.1f, 0),
                                                           glm::vec3(-25, 0.1f, 0), glm::vec3(0, 0.1f, 50)};

    CullingRoom() : world(kClients, {}, AddCharacterContent) {
        UseTemplatePool(world, [] { return CulledPlayerPool(); });
        world.SettleRegionSearch();
        EXPECT_TRUE(world.EnterOneGameRoom(kClients, "culling-room"));
        SpawnPlayers(world, kClients, kPlayerPath, [](std::size_t i) { return kSpots[i]; }, views, [](std::size_t) {
            const Ref<SceneObject> ground = SceneObject::Create("Ground");
            // The box is 1 m high and centred at -0.5, so its top lies at 0, just under the spawn
            // height of 0.1. It reaches 100 m from the origin each way, past the farthest spot at
            // 50 m.
            ground->GetTransform().SetPosition({0.0f, -0.5f, 0.0f});
            ground->AddComponent<engine::BoxCollider>()->SetSize({200.0f, 1.0f, 200.0f});
        });
        EXPECT_TRUE(UntilEveryoneSeesEveryone(world, kClients, [&](std::size_t p) { return Sync(p) && Sync(p)->Started(); }));
        world.Step(40);
    }

    // Finds the player's object by its view id on the client that is current, so call it inside
    // world.On. The same id gives the owner's object on one client and a copy on the others, and
    // null where the view is not found.
    [[nodiscard]] Ref<SceneObject> Player(std::size_t p) const {
        const Ref<netplay::NetView> view = netplay::Network::Find(views[p]);
        return view ? view->Owner() : nullptr;
    }
    [[nodiscard]] Ref<SyncPlayer> Sync(std::size_t p) const {
        const Ref<SceneObject> o = Player(p);
        return o ? o->Get<SyncPlayer>() : nullptr;
    }
    template <class T>
    [[nodiscard]] Ref<T> On(std::size_t p) const {
        const Ref<SceneObject> o = Player(p);
        return o ? o->Get<T>() : nullptr;
    }

    RoomWorld world;
    std::array<std::int32_t, kClients> views{};
};

/// Runs the sending rotation `steps` times with the given groups in use.
std::vector<std::optional<std::uint8_t>> Rotation(std::vector<std::uint8_t> inUse, int steps) {
    engine::Client client;
    const Ref<NetworkCulling> culling = SceneObject::Create("Owner")->AddComponent<NetworkCulling>();
    culling->_subToGroups = std::move(inUse);
    std::vector<std::optional<std::uint8_t>> out;
    for (int i = 0; i < steps; ++i) out.push_back(culling->NextSendGroup());
    return out;
}

TEST(NetworkCulling, RotationFavoursNearBandsAndSkipsEmptyOnes) {
    RegisterGameTypes();
    constexpr std::nullopt_t none = std::nullopt;
    struct Case {
        std::vector<std::uint8_t> inUse;
        std::vector<std::optional<std::uint8_t>> start;
        std::map<std::optional<std::uint8_t>, int> per40;
    };
    // With three bands, 40 turns split into 4 for group 0, 16 for group 1, 12 for group 2 and 8
    // for group 3. A turn of an unused group is lost, not handed on: with group 1 alone, the 12 +
    // 8 turns of groups 2 and 3 come out as 20 times none, in the very places where the first row
    // has 2 or 3.
    const std::vector<Case> cases = {
        {{1, 2, 3},
         {0, 2, 3, 1, 1, 2, 3, 1, 2, 1, 1, 2, 3, 1},
         {{std::uint8_t{0}, 4}, {std::uint8_t{1}, 16}, {std::uint8_t{2}, 12}, {std::uint8_t{3}, 8}}},
        {{1}, {0, none, none, 1, 1, none, none, 1, none, 1}, {{std::uint8_t{0}, 4}, {std::uint8_t{1}, 16}, {none, 20}}},
        // Characters beyond every band are reached through group 0 only.
        {{1, 255}, {0, none, none, 1, 1, none, none, 1, none, 1}, {{std::uint8_t{0}, 4}, {std::uint8_t{1}, 16}, {none, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.inUse));
        // 120 turns are just enough for the last window, 80 to 119. The window from 17 starts
        // mid-pattern and must still hold the same counts.
        const auto groups = Rotation(c.inUse, 120);
        EXPECT_EQ(std::vector(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(c.start.size())), c.start);
        // Every run of 40 callbacks has the same mix: the pattern repeats every 40.
        for (std::size_t from : {0u, 17u, 40u, 80u}) {
            std::map<std::optional<std::uint8_t>, int> counts;
            for (std::size_t i = from; i < from + 40; ++i) ++counts[groups[i]];
            EXPECT_EQ(counts, c.per40) << from;
        }
    }
}

TEST(NetworkCulling, BandsRouteTheOwnersUpdatesAndOwnerOnlyPartsFollowTheView) {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
    CullingRoom room;
    RoomWorld& world = room.world;

    // On player 0's client: 10 m is the first band, 25 m the second, 50 m beyond every band.
    struct Band {
        std::size_t player;
        std::uint8_t group;
        float speed;
    };
    // A band brings both a group and a rate: 6 for the first, 5 for the second, and 3 for
    // characters beyond the last, which get group 255. The values sit on this client's copies, so
    // other clients may hold different ones for the same player.
    world.On(0, [&] {
        for (const Band b : {Band{1, 1, 6.0f}, Band{2, 2, 5.0f}, Band{3, 255, 3.0f}}) {
            const Ref<SyncPlayer> sync = room.Sync(b.player);
            EXPECT_EQ(room.On<netplay::NetView>(b.player)->Group(), b.group) << b.player;
            EXPECT_EQ(sync->_positionLerpRate, b.speed) << b.player;
            EXPECT_EQ(sync->_rotationLerpRate, b.speed) << b.player;
        }
        EXPECT_EQ(room.Sync(0)->_positionLerpRate, 6.0f) << "the own character is in the first band";
    });
    // Each client subscribes to the groups its own bands use; its own character is always in band 0.
    const std::array<std::vector<std::uint8_t>, CullingRoom::kClients> subscribed{
        std::vector<std::uint8_t>{1, 2, 255}, std::vector<std::uint8_t>{1, 3, 255},
        std::vector<std::uint8_t>{1, 2, 3, 255}, std::vector<std::uint8_t>{1, 255}};
    // Client 1, for example, has itself and player 0 at 10 m in group 1, player 2 at 35 m in group
    // 3 and player 3 at 51 m in group 255. Client 3 has nobody else within 45 m, which leaves its
    // own group 1 and 255.
    for (std::size_t c = 0; c < CullingRoom::kClients; ++c) {
        EXPECT_EQ(world.On(c, [&] { return room.On<NetworkCulling>(c)->_subToGroups; }), subscribed[c]) << c;
        // A copy's culling switched itself off and never regroups.
        for (std::size_t p = 0; p < CullingRoom::kClients; ++p) {
            if (p == c) continue;
            EXPECT_FALSE(world.On(c, [&] { return room.On<NetworkCulling>(p)->IsEnabled(); })) << c << "/" << p;
            EXPECT_TRUE(world.On(c, [&] { return room.On<NetworkCulling>(p)->_subToGroups.empty(); })) << c << "/" << p;
        }
    }

    // Player 0's next 40 messages go out by the rotation, its empty third band skipped (the
    // view keeps band 0's group then), and each client gets those of group 0 and its groups.
    const std::size_t first = world.On(0, [&] { return room.On<StreamTap>(0)->sentGroups.size(); });
    // More than 40 messages may have gone out by then, so the counts below take exactly the
    // numbers from `first` to `first + 39`.
    ASSERT_TRUE(world.Until([&] { return world.On(0, [&] { return room.On<StreamTap>(0)->sentGroups.size(); }) >= first + 40; }));
    const std::vector<std::uint8_t> sent = world.On(0, [&] { return room.On<StreamTap>(0)->sentGroups; });
    std::map<std::uint8_t, int> counts;
    for (std::size_t i = first; i < first + 40; ++i) ++counts[sent[i]];
    // Group 1 has 24 because its own 16 turns are joined by the 8 turns of the unused third band.
    EXPECT_EQ(counts, (std::map<std::uint8_t, int>{{0, 4}, {1, 24}, {2, 12}}));
    const auto last = static_cast<std::int32_t>(first + 39);
    // Client 2 is the one to wait for: it subscribes to groups 1, 2 and 3, so it gets the last
    // message whatever its group. Client 1 would miss one sent to group 2.
    ASSERT_TRUE(world.Until([&] { return world.On(2, [&] { return room.On<StreamTap>(0)->received.contains(last); }); }));
    world.Step(4);
    for (std::size_t c = 1; c < CullingRoom::kClients; ++c) {
        const std::set<std::int32_t> got = world.On(c, [&] { return room.On<StreamTap>(0)->received; });
        std::vector<std::int32_t> expected;
        std::vector<std::int32_t> actual;
        for (std::size_t i = first; i < first + 40; ++i) {
            const auto seq = static_cast<std::int32_t>(i);
            // Client 2 should thus have all 40, and clients 1 and 3 the 28 of groups 0 and 1
            // without the 12 of group 2.
            if (sent[i] == 0 || std::count(subscribed[c].begin(), subscribed[c].end(), sent[i]) > 0) expected.push_back(seq);
            if (got.contains(seq)) actual.push_back(seq);
        }
        EXPECT_EQ(actual, expected) << "client " << c;
    }

    // The first band of the list that reaches a character claims it, even a wider one.
    world.On(0, [&] {
        // The list now begins with the 45 m band, which reaches 10 m and 25 m alike. Group and
        // rate move with their entry: players 1 and 2 get group 3 and rate 4, and the own
        // character joins group 3 as well, which leaves {3, 255}.
        auto& bands = room.On<NetworkCulling>(0)->cullDistances;
        std::reverse(bands.begin(), bands.end());
    });
    const std::size_t before = world.On(0, [&] { return room.On<StreamTap>(0)->sentGroups.size(); });
    // The change takes effect through a later send, so the checks wait for two more messages.
    ASSERT_TRUE(world.Until([&] { return world.On(0, [&] { return room.On<StreamTap>(0)->sentGroups.size(); }) >= before + 2; }));
    world.On(0, [&] {
        EXPECT_EQ(room.On<NetworkCulling>(0)->_subToGroups, (std::vector<std::uint8_t>{3, 255}));
        for (const Band b : {Band{1, 3, 4.0f}, Band{2, 3, 4.0f}, Band{3, 255, 3.0f}}) {
            EXPECT_EQ(room.On<netplay::NetView>(b.player)->Group(), b.group) << b.player;
            EXPECT_EQ(room.Sync(b.player)->_positionLerpRate, b.speed) << b.player;
        }
    });

    // Owner-only parts: the HUD is on and the name bar gone on the own character; a copy shows
    // its owner's nickname.
    for (std::size_t c = 0; c < CullingRoom::kClients; ++c) {
        for (std::size_t p = 0; p < CullingRoom::kClients; ++p) {
            world.On(c, [&] {
                const Ref<SceneObject> o = room.Player(p);
                const Ref<SceneObject> hud = o->GetTransform().FindChild("OwnerHud");
                ASSERT_TRUE(hud);
                EXPECT_EQ(hud->IsActiveSelf(), c == p) << c << "/" << p;
                const Ref<SceneObject> bar = o->GetTransform().FindChild("NameBar");
                if (c == p) {
                    EXPECT_FALSE(bar) << c;
                } else {
                    ASSERT_TRUE(bar) << c << "/" << p;
                    EXPECT_EQ(bar->Get<ui::Label>()->Text(), "user" + std::to_string(p)) << c << "/" << p;
                }
            });
        }
    }
}

// The object has no NetView, so neither part can tell owner from copy; the target must stay on and
// the bar must stay with its placeholder text.
TEST(NetworkCulling, OwnerOnlyPartsWithoutAViewChangeNothing) {
    RegisterGameTypes();
    engine::Client client;
    const Ref<SceneObject> o = SceneObject::Create("Loose");
    const Ref<SceneObject> target = SceneObject::Create("Target", o);
    const Ref<SceneObject> bar = SceneObject::Create("Bar", o);
    const Ref<ui::Label> label = bar->AddComponent<ui::Label>();
    label->SetText("Player");
    o->AddComponent<EnableIfMine>()->targets = {target, nullptr};
    const Ref<PlayerNameBar> nameBar = o->AddComponent<PlayerNameBar>();
    nameBar->playerName = label;
    nameBar->playerBar = bar;
    for (int i = 0; i < 3; ++i) client.Advance(0.05);
    EXPECT_TRUE(target->IsActiveSelf());
    EXPECT_TRUE(bar);
    EXPECT_EQ(label->Text(), "Player");
}

TEST(NetworkCulling, ABandReachesExactlyItsDistance) {
    RegisterGameTypes();
    RoomWorld world(1);
    world.On(0, [] {
        netplay::Network::SetTemplatePool(std::make_shared<BareOwnerPool>());
        ASSERT_TRUE(RoomWorld::Room().SetOfflineMode(true));
        RoomWorld::Room().CreateRoom("edges", {});
    });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return RoomWorld::Room().InRoom(); }); }));
    world.On(0, [] {
        const Ref<SceneObject> owner = netplay::Network::Instantiate("Owner", glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
        ASSERT_TRUE(owner);
        struct Edge {
            float distance;
            float speed;
        };
        // The far edge belongs to the band: 15.0 m still has rate 6 and 15.01 m has 5; 45.0 m has
        // 4 and 45.01 m falls out of the last band to 3.
        const std::vector<Edge> edges = {{15.0f, 6.0f}, {15.01f, 5.0f}, {30.0f, 5.0f}, {45.0f, 4.0f}, {45.01f, 3.0f}, {50.0f, 3.0f}};
        std::vector<Ref<SyncPlayer>> players;
        base::LogCapture quiet;  // bare characters warn about their missing kit parts
        for (const Edge& e : edges) {
            const Ref<SceneObject> o = SceneObject::Create("At " + std::to_string(e.distance));
            // With the owner at the origin and the character on the x axis, the distance is the
            // coordinate itself.
            o->GetTransform().SetPosition({e.distance, 0.0f, 0.0f});
            players.push_back(o->AddComponent<SyncPlayer>());
        }
        netplay::Stream stream;
        const Ref<NetworkCulling> culling = owner->Get<NetworkCulling>();
        // One direct call with writing set does a whole pass: it groups the characters, sets their
        // rates and picks the first group, with no wait for a send.
        culling->OnSerializeView(stream, true);
        EXPECT_EQ(stream.Count(), 0u) << "the culling streams no values";
        for (std::size_t i = 0; i < edges.size(); ++i) {
            EXPECT_EQ(players[i]->_positionLerpRate, edges[i].speed) << edges[i].distance;
            EXPECT_EQ(players[i]->_rotationLerpRate, edges[i].speed) << edges[i].distance;
        }
        EXPECT_EQ(culling->_subToGroups, (std::vector<std::uint8_t>{1, 2, 3, 255}));
        EXPECT_EQ(owner->Get<netplay::NetView>()->Group(), 0) << "the first send of a rotation reaches everyone";
    });
}

}  // namespace
}  // namespace game::test
