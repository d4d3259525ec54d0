/*
 * Checks how a networked character's death leads to its replacement, and how a character's state
 * survives a trip through a save file. RespawnRoom sets the stage: clients in one game room,
 * joined to the chat, with one character each that every client can see. The tests then run
 * lambdas on a chosen client with `world.On` and step the world until the effect shows on the
 * clients that matter. Respawn requests go through the scene's PlayerRespawn on the client that
 * owns the character, while the save test drives SaveLogic and PlayerData directly and finally
 * applies the loaded record to a newly made character.
 */
#include "SceneSession.h"
#include "KitPlayers.h"

#include <game/GameTypes.h>
#include <game/multiplayer/Core/SaveLogic.h>
#include <game/multiplayer/Player/PlayerData.h>
#include <game/multiplayer/Player/PlayerRespawn.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/Inventory.h>
#include <character/Item.h>
#include <character/ItemManager.h>

#include <engine/content/Builtin.h>
#include <engine/physics/Collider.h>
#include <netplay/TemplatePool.h>

#include <fstream>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// The template pool, the first spawn and the core's `playerPrefab` all take this one path, so the
// replacement is made from the same template as the first character.
constexpr const char* kPlayerPath = "Templates/NetPlayer";

// Creates the object in the scene of the calling client, so call it inside `world.On`. Other
// clients get no copy of it.
Ref<SceneObject> Point(const std::string& name, const char* tag, glm::vec3 at) {
    const Ref<SceneObject> o = SceneObject::Create(name);
    o->SetTag(tag);
    o->GetTransform().SetPosition(at);
    return o;
}

/// Clients of one room with a session core, chat on the data channel and a character each.
struct RespawnRoom {
    // Registered(count) is evaluated as an argument, so the component types are registered before
    // the world that loads them is built. A constructor cannot use ASSERT, so failures here are
    // only recorded, and each test checks HasFailure before it goes on.
    explicit RespawnRoom(std::size_t count) : world(Registered(count), {}, AddCharacterContent), session(world) {
        // This has to happen before the room is entered. Automatic spawning is off because the
        // wait below wants exactly `count` characters on each client, and one extra would keep it
        // from ever being met.
        world.clients.RunOnEach([](engine::Client&, std::size_t) {
            netplay::Network::SetTemplatePool(SyncedKitPool(kPlayerPath));
            engine::Tags::Current().Define("RespawnPoint");
            Core().autoSpawnPlayer = false;
            SaveLogic::ClearCache();
        });
        EXPECT_TRUE(world.EnterOneGameRoom(count, "resp_1"));
        session.JoinDataChannels();
        world.Step(5);
        for (std::size_t i = 0; i < count; ++i) {
            world.On(i, [i] {
                (void)AddLevelFloor();
                Core().playerPrefab = kPlayerPath;
                // Characters stand in a row 3 apart along x: client 0 at x = -15, client 1 at x =
                // -12, both at z = -15. The tests choose their respawn points relative to these
                // places.
                EXPECT_TRUE(netplay::Network::Instantiate(kPlayerPath, glm::vec3(-15.0f + 3.0f * static_cast<float>(i), 0.1f, -15.0f),
                                                          glm::quat(1, 0, 0, 0)));
            });
        }
        // Every client must see every character started, not just its own: with two clients, two
        // characters on each.
        EXPECT_TRUE(world.Until([&] {
            for (std::size_t c = 0; c < count; ++c) {
                if (world.On(c, [] { return Started().size(); }) != count) return false;
            }
            return true;
        }));
        world.Step(20);
    }
    // Static, so that it can run in the initializer list before any member exists. It hands
    // `count` back unchanged only to fit into the argument of `world`.
    static std::size_t Registered(std::size_t count) {
        kit::RegisterCharacterTypes();
        RegisterGameTypes();
        return count;
    }
    /// The started characters on the calling client.
    static std::vector<Ref<SyncPlayer>> Started() {
        std::vector<Ref<SyncPlayer>> out;
        for (const auto& s : engine::FindObjectsOfType<SyncPlayer>()) {
            // A character already marked for destruction is left out; otherwise the dead one and
            // its replacement could both be counted for a moment.
            if (s->Started() && !s->Owner()->IsPendingDestroy()) out.push_back(s);
        }
        return out;
    }
    /// The characters owned by `actor` on the calling client.
    static std::vector<Ref<SyncPlayer>> OwnedBy(std::int32_t actor) {
        std::vector<Ref<SyncPlayer>> out;
        for (const auto& s : Started()) {
            // Compares the room's actor number, not the client's index. Use Actor(i) to get from
            // one to the other.
            if (s->Get<netplay::NetView>()->OwnerActor() == actor) out.push_back(s);
        }
        return out;
    }
    std::int32_t Actor(std::size_t i) {
        return world.On(i, [] { return RoomWorld::Room().LocalPlayer().actorNumber; });
    }

    // Must stay declared before `session`, which is constructed from it; members are built in
    // declaration order and destroyed in reverse.
    RoomWorld world;
    Session session;
};

Ref<PlayerRespawn> AddRespawn() { return SceneObject::Create("Respawn")->AddComponent<PlayerRespawn>(); }
// Finds the component on the calling client only, and is null there until AddRespawn has run.
Ref<PlayerRespawn> TheRespawn() { return engine::FindObjectOfType<PlayerRespawn>(); }

}  // namespace

TEST(PlayerRespawn, DeathIsAnnouncedThenTheCharacterComesBackAtTheNearestPointWithItsHealth) {
    RespawnRoom room(2);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the room is set up";
    const std::int32_t a0 = room.Actor(0), a1 = room.Actor(1);
    // The points exist on client 0 alone, since the owner picks the place. Its character starts
    // near (-15, -15), so Near is about 5.1 away and Far about 35.4.
    room.world.On(0, [] {
        (void)Point("Far", "RespawnPoint", {10, 0, 10});
        (void)Point("Near", "RespawnPoint", {-10, 0, -14});
        AddRespawn()->broadcastDeathMessage = true;
    });
    room.world.On(1, [] { (void)AddRespawn(); });

    // Another player's respawn of 0's character does nothing: a character is replaced by its owner only.
    room.world.On(1, [&] {
        TheRespawn()->Respawn(RespawnRoom::OwnedBy(a0).front()->Get<netplay::NetView>(), true, nullptr, "");
        EXPECT_FALSE(TheRespawn()->isRespawning);
    });

    // 0 dies by 1's hand; a second request while the first runs is ignored.
    room.world.On(0, [&] {
        const Ref<kit::CharacterController> c = RespawnRoom::OwnedBy(a0).front()->Get<kit::CharacterController>();
        c->maxHealth = 150;
        // ChangeHealth takes the new value and not a difference, so 0 kills whatever the health
        // was before.
        c->ChangeHealth(0);
        ASSERT_TRUE(c->IsDead());
        // This is client 0's copy of the other player's character; the message still names its
        // owner, user1.
        const Ref<SceneObject> killer = RespawnRoom::OwnedBy(a1).front()->Owner();
        TheRespawn()->Respawn(true, killer, "Rifle");
        TheRespawn()->Respawn(true, killer, "Grenade");
    });
    const auto now = [&] { return room.world.On(0, [] { return engine::Clock::Current().Time(); }); };
    const double died = now();
    ASSERT_TRUE(room.world.Until([&] { return !room.session.Lines(1).empty(); }));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(room.session.Lines(i), std::vector<std::string>{"user0 has been killed by user1 by using Rifle."}) << i;
    }
    // Remember the view id now. Once the replacement exists, OwnedBy(a0) returns the new character
    // and the old id can no longer be looked up this way.
    const std::int32_t deadView = room.world.On(0, [&] { return RespawnRoom::OwnedBy(a0).front()->Get<netplay::NetView>()->ViewId(); });
    while (now() < died + 4.5) room.world.Step();
    EXPECT_TRUE(room.world.On(1, [&] { return static_cast<bool>(netplay::Network::Find(deadView)); })) << "still waiting";

    // After the delay: the dead character is gone everywhere and one new one stands at the near point.
    ASSERT_TRUE(room.world.Until([&] {
        for (std::size_t c = 0; c < 2; ++c) {
            const bool done = room.world.On(c, [&] {
                const auto owned = RespawnRoom::OwnedBy(a0);
                // The count alone proves nothing, as there is one character before and one after.
                // The changed view id is what shows the replacement.
                return !netplay::Network::Find(deadView) && owned.size() == 1 &&
                       owned.front()->Get<netplay::NetView>()->ViewId() != deadView;
            });
            if (!done) return false;
        }
        return true;
    }));
    room.world.Step(10);
    for (std::size_t c = 0; c < 2; ++c) {
        room.world.On(c, [&] {
            const auto owned = RespawnRoom::OwnedBy(a0);
            ASSERT_EQ(owned.size(), 1u) << c;
            const glm::vec3 at = owned.front()->Owner()->GetTransform().Position();
            // Only x and z are compared, because the height depends on how the character stands on
            // the floor.
            EXPECT_NEAR(at.x, -10.0f, 0.5f) << c;
            EXPECT_NEAR(at.z, -14.0f, 0.5f) << c;
        });
    }
    room.world.On(0, [&] {
        const Ref<kit::CharacterController> c = RespawnRoom::OwnedBy(a0).front()->Get<kit::CharacterController>();
        EXPECT_FALSE(c->IsDead());
        EXPECT_EQ(c->maxHealth, 150) << "carried over";
        EXPECT_FLOAT_EQ(c->currentHealth, 150.0f) << "starts at the carried maximum";
        EXPECT_FALSE(TheRespawn()->isRespawning) << "the new character's start ends the respawn";
    });
    EXPECT_EQ(room.session.Lines(1).size(), 1u) << "the ignored second request announced nothing";
}

TEST(PlayerRespawn, WithNoPointToPickTheCharacterComesBackAtASpawnPoint) {
    RespawnRoom room(1);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the room is set up";
    const std::int32_t a0 = room.Actor(0);
    // Each row says which points the scene holds and where the character must land. In the two
    // team rows a RespawnPoint at (-14, 0, -14) is present but must not be used; the last row has
    // neither kind of point, which leaves the core's default at (-6, 0, 7).
    struct Case {
        RespawnType type;
        bool respawnPoints;
        bool spawnPoint;
        glm::vec3 expected;
    };
    // A scene spawn point, else the core's default point.
    const Case cases[] = {{RespawnType::TeamStatic, true, true, {4, 0, 4}},
                          {RespawnType::TeamDynamic, true, true, {4, 0, 4}},
                          {RespawnType::ClosestPoint, false, true, {4, 0, 4}},
                          {RespawnType::Random, false, false, {-6, 0, 7}}};
    for (const Case& c : cases) {
        room.world.On(0, [&] {
            for (const auto& tag : {"RespawnPoint", "SpawnPoint"}) {
                // Destroyed at once, so the previous row's points are gone before this row places
                // its own and asks for a respawn.
                for (const auto& o : engine::FindAllWithTag(tag)) engine::DestroyNow(o);
            }
            if (c.respawnPoints) (void)Point("R", "RespawnPoint", {-14, 0, -14});
            if (c.spawnPoint) (void)Point("S", "SpawnPoint", {4, 0, 4});
            Core().defaultSpawnPoint = Point("Default", "Untagged", {-6, 0, 7});
            if (!TheRespawn()) (void)AddRespawn();
            TheRespawn()->respawnDelay = 1.0f;
            TheRespawn()->respawnType = c.type;
            TheRespawn()->Respawn(false, nullptr, "");
            // The first three rows expect the same spot, so the previous row's character would
            // already pass the position test below. The flag being set here is what makes the wait
            // hold until the new character has started.
            EXPECT_TRUE(TheRespawn()->isRespawning);
        });
        ASSERT_TRUE(room.world.Until([&] {
            return room.world.On(0, [&] {
                const auto owned = RespawnRoom::OwnedBy(a0);
                // Multiplying by (1, 0, 1) drops the height: a character at (4, 0.1, 4) counts as
                // (4, 0, 4), at distance 0 from the expected point.
                return !TheRespawn()->isRespawning && owned.size() == 1 &&
                       glm::distance(owned.front()->Owner()->GetTransform().Position() * glm::vec3(1, 0, 1), c.expected) < 0.5f;
            });
        })) << static_cast<int>(c.type);
    }
}

// Calls the text and the point selection directly, without starting a respawn, so no waiting is
// needed.
TEST(PlayerRespawn, DeathTextNamesTheDamagerAndClosestTiesGoToTheFirstPoint) {
    RespawnRoom room(1);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the room is set up";
    const std::int32_t a0 = room.Actor(0);
    room.world.On(0, [&] {
        const Ref<PlayerRespawn> r = AddRespawn();
        const Ref<netplay::NetView> view = RespawnRoom::OwnedBy(a0).front()->Get<netplay::NetView>();
        // Not part of the character's object, yet tagged as the player, and the text must say
        // "themself".
        const Ref<SceneObject> self = SceneObject::Create("Me");
        self->SetTag("Player");
        const Ref<SceneObject> barrel = SceneObject::Create("Barrel");
        // Shard is named by its own name without "(Clone)", not by its parent Barrel. Muzzle is
        // also a child, but of a player's character, and there the owner's name user0 wins.
        const Ref<SceneObject> shard = SceneObject::Create("Shard(Clone)", barrel);
        const Ref<SceneObject> gun = SceneObject::Create("Muzzle", view->Owner());
        struct Case {
            Ref<SceneObject> damager;
            std::string type;
            std::string text;
        };
        const Case cases[] = {
            {nullptr, "", "user0 has been killed by a unknown damager by using a unknown damage type."},
            {self, "Fall", "user0 has been killed by themself by using Fall."},
            {shard, "Blast", "user0 has been killed by Shard by using Blast."},
            {gun, "Rifle", "user0 has been killed by user0 by using Rifle."},
        };
        for (const Case& c : cases) EXPECT_EQ(r->FillDeathMessage(view, c.damager, c.type), c.text);

        // Both points lie exactly 3 from the character, so only their order can decide.
        const glm::vec3 at = view->Owner()->GetTransform().Position();
        (void)Point("First", "RespawnPoint", at + glm::vec3(3, 0, 0));
        (void)Point("Second", "RespawnPoint", at + glm::vec3(-3, 0, 0));
        EXPECT_EQ(r->SelectRespawnPoint(view)->Name(), "First");
        // The points are still there, but this type selects none of them. An empty result is what
        // sends the character to a spawn point in the test before.
        r->respawnType = RespawnType::TeamStatic;
        EXPECT_FALSE(r->SelectRespawnPoint(view));
    });
}

TEST(SaveLogic, PlayerDataKeepsItemIdsAndAmountsAcrossTheFile) {
    RespawnRoom room(1);
    // Lives outside the lambdas because several separate turns of client 0 use it.
    Ref<SceneObject> fresh;
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the room is set up";
    const std::int32_t a0 = room.Actor(0);
    room.world.On(0, [&] {
        const Ref<SyncPlayer> sync = RespawnRoom::OwnedBy(a0).front();
        const Ref<kit::CharacterController> c = sync->Get<kit::CharacterController>();
        const Ref<kit::ItemManager> items = sync->Get<kit::ItemManager>();
        // The order of adding matters below: id 1 becomes index 0 and id 102 becomes index 1 in
        // the loaded list.
        ASSERT_TRUE(items->AddItem(kit::ItemReference{1, "", 1, {}, 0, true, true}));
        ASSERT_TRUE(items->AddItem(kit::ItemReference{102, "", 45, {}, 0, false, false}));
        c->maxHealth = 120;
        c->ChangeHealth(73);
        c->jumpHeight = 2.5f;

        // The file name drops "(Clone)" and "Instance" but keeps the blanks; the record is trimmed.
        sync->Owner()->SetName(" HeroInstance(Clone)");
        // " HeroInstance(Clone)" becomes " Hero" for the file, giving "player. Hero", while the
        // record's `character` is "Hero".
        const PlayerData saved = SaveLogic::SavePlayerData(*c);
        EXPECT_EQ(saved.character, "Hero");
        EXPECT_EQ(saved.characterName, "user0");
        EXPECT_TRUE(std::filesystem::exists(engine::App::DataFolder() / "player. Hero"));
        // The leading blank is needed, since the name must match the file's and not the trimmed
        // one in the record.
        const std::optional<PlayerData> loaded = SaveLogic::LoadPlayerData(" Hero");
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->health.max, 120);
        EXPECT_FLOAT_EQ(loaded->health.current, 73.0f);
        EXPECT_FLOAT_EQ(loaded->jump.height, 2.5f);
        EXPECT_FLOAT_EQ(loaded->stamina.max, 200.0f) << "what the controller has not keeps its default";
        const InventoryWrapper w = PlayerData::ConvertBackToWrapper(loaded->inventory.items);
        ASSERT_EQ(w.wrapper.items.size(), 2u);
        EXPECT_EQ(w.wrapper.items[0].id, 1);
        EXPECT_EQ(w.wrapper.items[1].id, 102);
        EXPECT_EQ(w.wrapper.items[1].amount, 45);
        bool rifleInSlot = false;
        // Placements refer to items by index, so index 0 means the item with id 1. One match in
        // any slot is enough.
        for (const auto& p : w.wrapper.placement) rifleInSlot |= p.itemIndex == 0;
        EXPECT_TRUE(rifleInSlot);

        // No file, or a file that holds something else, restores nothing.
        EXPECT_FALSE(SaveLogic::LoadPlayerData("Nobody"));
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is loaded.
        std::ofstream(engine::App::DataFolder() / "player.Other") << R"({"type": "Wallet", "coins": 3})";
        EXPECT_FALSE(SaveLogic::LoadPlayerData("Other"));
        // Makes the load further down read the file again, as a later run would.
        SaveLogic::ClearCache();
    });
    // The data folder is asked for on client 0, because the path in the message is that client's.
    EXPECT_TRUE(room.world.Logged(0, "PlayerData file not found at: " + (room.world.On(0, [] {
        return (engine::App::DataFolder() / "player.Nobody").string();
    }))));

    // A character made in a later run gets the same items back from the file.
    room.world.On(0, [&] {
        // Comes straight from the built-in pool and not through the network, so it starts with
        // none of the saved values.
        fresh = netplay::BuiltinTemplatePool().Instantiate("Templates/Character/HumanoidCharacter", glm::vec3(5, 0.1f, 5),
                                                           glm::quat(1, 0, 0, 0));
        if (fresh) fresh->SetActive(true);  // the pool hands out copies inactive
    });
    // An ASSERT inside a lambda leaves only that lambda, so the check stands out here to stop the
    // test itself before `fresh` is used.
    ASSERT_TRUE(room.world.On(0, [&] { return static_cast<bool>(fresh); }));
    room.world.Step(3);
    room.world.On(0, [&] {
        const std::optional<PlayerData> loaded = SaveLogic::LoadPlayerData(" Hero");
        ASSERT_TRUE(loaded);
        loaded->ApplyTo(*fresh->Get<kit::CharacterController>(), false, true);
        const Ref<kit::ItemManager> freshItems = fresh->Get<kit::ItemManager>();
        ASSERT_TRUE(freshItems->GetItem(1));
        ASSERT_TRUE(freshItems->GetItem(102));
        EXPECT_EQ(freshItems->GetItem(102)->amount, 45);
        EXPECT_FLOAT_EQ(fresh->Get<kit::CharacterController>()->currentHealth, 73.0f);
        EXPECT_EQ(fresh->Get<kit::CharacterController>()->maxHealth, 120);
        // Drops the reference during client 0's turn, before the room is torn down.
        fresh = nullptr;
    });
}

}  // namespace game::test
