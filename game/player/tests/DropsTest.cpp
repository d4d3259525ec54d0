// Dead players' drop boxes and dropped items over the loopback relay on the manual clock: the
// master makes the box and its items, the items join it on every client, and the master
// removes it by the mode's timings; a lost box's items are looked for four times.
#include <game/GameTypes.h>
#include <game/core/GameManager.h>
#include <game/multiplayer/Core/ItemWrapper.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/DropBox.h>
#include <game/player/DropItem.h>

#include <character/CharacterTypes.h>
#include <character/ItemManager.h>
#include <engine/render/RenderComponents.h>

#include "../../multiplayer/tests/KitPlayers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr const char* kBox = "PlayerDeathDropBox";
constexpr const char* kGrenadeDrop = "Drops/Grenade";
constexpr int kGrenade = 18;  // the item list's grenade, whose drop object is kGrenadeDrop
constexpr const char* kDropPlayer = "Templates/DropPlayer";

// Lays the drop templates from the source tree over the character content in the test's own root,
// so the rooms use the real box and item templates.
void AddDropContent(const std::filesystem::path& root) {
    AddCharacterContent(root);
    const std::filesystem::path source = std::filesystem::path(SF_SOURCE_DIR) / "content/Resources";
    // Without overwrite_existing the copy would fail on a file that is already in the target
    // folder.
    const auto copy = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy(source / "Drops", root / "Resources/Drops", copy);
    std::filesystem::copy(source / "PlayerDeathDropBox.template.json", root / "Resources/PlayerDeathDropBox.template.json", copy);
}

// Gives the JSON for a single stack, which is the first entry in a dropped item's instantiation
// data.
std::string Wrapper(int id, int amount) {
    kit::ItemReference item;
    item.id = id;
    item.amount = amount;
    return ItemWrapper({item}).ToJson();
}

// The world is a member with AddDropContent among its arguments, so it is built before the
// constructor body registers types and enters the room. Client 0 acts as the master and client 1
// as the one that only watches.
struct DropRoom {
    RoomWorld world{2, {}, AddDropContent};
    static constexpr std::size_t kMaster = 0;
    static constexpr std::size_t kOther = 1;

    explicit DropRoom(GameMode mode) {
        kit::RegisterCharacterTypes();
        RegisterGameTypes();
        // Adds the game's player controller to objects made from kDropPlayer. Only the last test
        // makes such a player.
        UseTemplatePool(world, [] {
            return SyncedKitPool(kDropPlayer, [](const Ref<SceneObject>& o) { (void)o->AddComponent<MyPlayerController>(); });
        });
        world.SettleRegionSearch();
        EXPECT_TRUE(world.EnterOneGameRoom(2, "drops-room"));
        // The test room is a team map; the mode that decides a box's life is set once inside.
        world.clients.RunOnEach([mode](engine::Client&, std::size_t) { GameManager::currentGameMode(mode); });
    }
    // The box registry is static, so boxes left in it would be found by the next test. The body of
    // a destructor runs before the members go, so the clients still exist here.
    ~DropRoom() {
        world.clients.RunOnEach([](engine::Client&, std::size_t) { DropBox::dropBoxes().clear(); });
    }

    /// On the master: the box, then its items out of sight.
    void MakeBox(const std::string& id, int items) {
        world.On(kMaster, [&] {
            // A box's data holds only its id, which is what its items use to find it.
            netplay::ObjectArray data{netplay::Value(id)};
            ASSERT_TRUE(netplay::Network::InstantiateRoomObject(kBox, {0, 0, 0}, glm::quat(1, 0, 0, 0), 0, netplay::Value(data)));
        });
        // The box gets ten steps before the first item is made, so that the items find it when
        // they look.
        world.Step(10);
        MakeItems(id, items);
    }
    void MakeItems(const std::string& id, int items) {
        for (int i = 0; i < items; ++i) {
            world.On(kMaster, [&] {
                // The data is the stack first and the box id second. Amounts count up from 1, so
                // two items hold 1 and 2 grenades. They are made at a height of 5000 and come into
                // place only by joining the box.
                netplay::ObjectArray data{netplay::Value(Wrapper(kGrenade, 1 + i)), netplay::Value(id)};
                ASSERT_TRUE(netplay::Network::InstantiateRoomObject(kGrenadeDrop, {0, 5000, 0}, glm::quat(1, 0, 0, 0), 0,
                                                                    netplay::Value(data)));
            });
            world.Step(2);
        }
    }
    // A missing box and an empty box both give 0, so a test that cares about the difference has to
    // ask BoxThere as well.
    [[nodiscard]] std::size_t ItemsIn(std::size_t client, const std::string& id) {
        return world.On(client, [&] {
            const Ref<DropBox> box = DropBox::GetById(id);
            return box ? box->items.size() : std::size_t{0};
        });
    }
    [[nodiscard]] bool BoxThere(std::size_t client, const std::string& id) {
        return world.On(client, [&] { return static_cast<bool>(DropBox::GetById(id)); });
    }
    /// Steps for `seconds` of game time.
    void Run(double seconds) { world.Step(static_cast<int>(seconds / RoomWorld::kFrame + 0.5)); }
};

TEST(DropBox, TheItemsJoinTheBoxUnseenAndATeamModeBoxGoesFifteenSecondsAfterItCame) {
    DropRoom room(GameMode::DeathMatch);
    const std::string id = "DeathDrop_user1_1";
    room.MakeBox(id, 2);
    // Both clients are checked because parenting, hiding and the trigger are local state that each
    // client has to set for itself.
    for (const std::size_t c : {DropRoom::kMaster, DropRoom::kOther}) {
        EXPECT_TRUE(room.world.Until([&] { return room.ItemsIn(c, id) == 2; }, 60)) << "client " << c;
        room.world.On(c, [&] {
            const Ref<DropBox> box = DropBox::GetById(id);
            EXPECT_EQ(box->Owner()->Name(), id);
            for (const Ref<DropItem>& item : box->items) {
                EXPECT_EQ(item->Owner()->GetTransform().Parent(), box->Owner());
                // The offset from the box replaces the height of 5000 at which the item was made.
                EXPECT_EQ(item->Owner()->GetTransform().LocalPosition(), glm::vec3(0, 0.5f, 0));
                // The items stay hidden even though their triggers are on, so a player sees the
                // box alone but can still take what is in it.
                for (const auto& r : item->Owner()->FindAllInChildren<engine::Renderer>(true)) EXPECT_FALSE(r->IsEnabled());
                EXPECT_TRUE(item->trrigerCollider->IsEnabled()) << "the pile can be picked up";
            }
        });
    }
    // Still there 14 s after it came, with its items; gone (items first) by the check at 15 s.
    room.Run(13.0);
    // The 13 s come on top of the steps already spent on making the box and waiting for its items,
    // so the clock stands close to the limit but not past it.
    EXPECT_TRUE(room.BoxThere(DropRoom::kOther, id));
    EXPECT_TRUE(room.world.Until([&] { return !room.BoxThere(DropRoom::kOther, id) && !room.BoxThere(DropRoom::kMaster, id); },
                                 60));
}

TEST(DropBox, ASurvivalBoxStaysWhileItHoldsItemsAndGoesAtTheCheckAfterItEmpties) {
    DropRoom room(GameMode::SurvivalMode);
    const std::string id = "DeathDrop_user1_1";
    room.MakeBox(id, 1);
    ASSERT_TRUE(room.world.Until([&] { return room.ItemsIn(DropRoom::kOther, id) == 1; }, 60));
    // 25 s is well past the 15 s that end a box in a team mode, so it is the mode and the
    // remaining item that keep this one.
    room.Run(25.0);
    EXPECT_TRUE(room.BoxThere(DropRoom::kOther, id)) << "in survival a box stays until it is emptied";
    // The last item is picked up (the master removes it): the box goes at the next check.
    room.world.On(DropRoom::kMaster, [&] {
        const Ref<DropBox> box = DropBox::GetById(id);
        // Destroying the item over the network on the master stands for the pick-up, and the box
        // must notice the loss by itself.
        ASSERT_TRUE(netplay::Network::Destroy(box->items.front()->Owner()));
    });
    // One step is enough for the box to see that it is empty, but the removal waits for the
    // periodic check. The model is hidden in between, so players do not see an empty box.
    room.world.Step(1);
    room.world.On(DropRoom::kMaster, [&] {
        const Ref<DropBox> box = DropBox::GetById(id);
        ASSERT_TRUE(box) << "not before the next check";
        EXPECT_TRUE(box->items.empty());
        EXPECT_FALSE(box->model->IsActiveSelf()) << "an emptied box hides its model";
    });
    EXPECT_TRUE(room.world.Until([&] { return !room.BoxThere(DropRoom::kOther, id); }, 40));
}

TEST(DropItem, AnItemWhoseBoxNeverComesIsLookedForFourTimesThenTheMasterRemovesIt) {
    DropRoom room(GameMode::SurvivalMode);
    // No box with this id is ever made, so each search by the item has to fail.
    room.MakeItems("DeathDrop_nobody_1", 1);
    const auto items = [&](std::size_t c) {
        return room.world.On(c, [] { return engine::FindObjectsOfType<DropItem>(true).size(); });
    };
    ASSERT_TRUE(room.world.Until([&] { return items(DropRoom::kOther) == 1; }, 40));
    room.Run(6.0);
    EXPECT_EQ(items(DropRoom::kOther), 1u);
    // Three searches end in "Try Again" and the fourth gives up, so the count stays at 3 while the
    // item still exists. The final failure logs a different text, which is counted on the master
    // below.
    EXPECT_EQ(room.world.LogCount(DropRoom::kOther, "Error Drop box not found Try Again: DeathDrop_nobody_1"), 3);
    EXPECT_TRUE(room.world.Until([&] { return items(DropRoom::kOther) == 0 && items(DropRoom::kMaster) == 0; }, 60));
    EXPECT_EQ(room.world.LogCount(DropRoom::kMaster, "Error Drop box not found item destoryDeathDrop_nobody_1"), 1);
}

TEST(DropItem, ADroppedStackSettlesAndTheMastersFinalPoseReachesEveryClient) {
    DropRoom room(GameMode::DeathMatch);
    room.world.clients.RunOnEach([](engine::Client&, std::size_t) {
        const Ref<SceneObject> ground = SceneObject::Create("Ground");
        // The box is 1 high and centred at -0.5, so its top face lies at y = 0. Each client needs
        // its own ground because each has its own scene.
        ground->GetTransform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<engine::BoxCollider>()->SetSize({40, 1, 40});
    });
    room.world.On(DropRoom::kMaster, [&] {
        // There is no second entry with a box id, so this is a loose stack that falls and settles
        // where it was dropped.
        netplay::ObjectArray data{netplay::Value(Wrapper(kGrenade, 2))};
        // The ground reaches 20 to each side of the origin, so the start at -15, -15 is above it.
        ASSERT_TRUE(netplay::Network::InstantiateRoomObject(kGrenadeDrop, {-15, 3, -15}, glm::quat(1, 0, 0, 0), 0, netplay::Value(data)));
    });
    // Looks the item up afresh on whichever client is running, and gives an empty Ref until it has
    // arrived. Taking the first match works because this room holds a single item.
    const auto item = [] {
        const auto found = engine::FindObjectsOfType<DropItem>(true);
        return found.empty() ? Ref<DropItem>() : found.front();
    };
    ASSERT_TRUE(room.world.Until([&] { return room.world.On(DropRoom::kOther, [&] { return static_cast<bool>(item()); }); }, 40));
    room.world.Step(2);  // started
    EXPECT_FALSE(room.world.On(DropRoom::kOther, [&] { return item()->trrigerCollider->IsEnabled(); }))
        << "no pick-up while it falls";
    // 2 s at rest and 2 s more make 4 s before the fall is even counted, so after 3 s the item
    // cannot be finished.
    room.Run(3.0);
    EXPECT_FALSE(room.world.On(DropRoom::kOther, [&] { return item()->isSetupDone; })) << "at rest for 2 s first, then 2 s more";
    ASSERT_TRUE(room.world.Until([&] { return room.world.On(DropRoom::kOther, [&] { return item()->isSetupDone; }); }, 200));
    // The position is copied out as a plain value, so the master's pose can be compared inside the
    // other client's call.
    const glm::vec3 there = room.world.On(DropRoom::kMaster, [&] { return item()->Owner()->GetTransform().Position(); });
    room.world.On(DropRoom::kOther, [&] {
        EXPECT_LT(glm::distance(item()->Owner()->GetTransform().Position(), there), 1e-4f);
        EXPECT_LT(there.y, 1.0f) << "it fell to the floor";
        EXPECT_GT(there.y, -1.0f);
        // Once settled, the item swaps roles: the pick-up trigger comes on, while the solid
        // collider is off and the rigid body is gone, so physics no longer moves it away from the
        // agreed pose.
        EXPECT_TRUE(item()->trrigerCollider->IsEnabled());
        EXPECT_FALSE(item()->boxCollider->IsEnabled());
        EXPECT_FALSE(item()->Get<engine::RigidBody>());
        EXPECT_EQ(item()->Get<kit::ItemCollection>()->items.front().amount, 2);
    });
}

TEST(MyPlayerController, TheMasterMakesADeadPlayersBoxOnceFromWhatItSentAndRefusesOtherIds) {
    // In this mode a box that holds items is not removed by time, so the waits below cannot lose
    // it.
    DropRoom room(GameMode::SurvivalMode);
    constexpr std::size_t kDead = DropRoom::kOther;
    // The view id is shared by all clients and is how each one finds its own copy of the player.
    // It is filled in by the call below, before anything reads it.
    netplay::ViewId view;
    room.world.On(kDead, [&] {
        (void)AddLevelFloor();
        netplay::ObjectArray data{netplay::Value(std::string("user1"))};
        const Ref<SceneObject> player =
            netplay::Network::Instantiate(kDropPlayer, {0, 0.1f, 0}, glm::quat(1, 0, 0, 0), 0, netplay::Value(data));
        ASSERT_TRUE(player);
        view = player->Get<netplay::NetView>()->ViewId();
    });
    room.world.On(DropRoom::kMaster, [] { (void)AddLevelFloor(); });
    // Resolves the player on the running client at each call, and gives an empty Ref while that
    // client has no such view.
    const auto player = [&] {
        const Ref<netplay::NetView> v = netplay::Network::Find(view);
        return v ? v->Get<MyPlayerController>() : Ref<MyPlayerController>();
    };
    ASSERT_TRUE(room.world.Until([&] { return room.world.On(DropRoom::kMaster, [&] { return player() && player()->userId == "user1"; }); }));
    room.world.Step(10);

    // A forged id (another player's box) and a made-up amount are refused by the master.
    room.world.On(kDead, [&] {
        const Ref<netplay::NetView> v = netplay::Network::Find(view);
        // The sender is user1, so an id naming user0 is refused whatever the items are.
        ASSERT_TRUE(v->Rpc("RPC_CreateDeathDropBox", net::room::Target::MasterClient, std::string("DeathDrop_user0_1"),
                           net::room::IntArray{kGrenade}, net::room::IntArray{1}));
        // The id is the right one here and only the amount of 1000000 is wrong. The refusal must
        // not use up the id, because the genuine box below is still made as DeathDrop_user1_1.
        ASSERT_TRUE(v->Rpc("RPC_CreateDeathDropBox", net::room::Target::MasterClient, std::string("DeathDrop_user1_1"),
                           net::room::IntArray{kGrenade}, net::room::IntArray{1000000}));
    });
    room.world.Step(20);
    // One line of each kind shows that the two calls failed for different reasons.
    EXPECT_EQ(room.world.LogCount(DropRoom::kMaster, "is not this player's next box"), 1);
    EXPECT_EQ(room.world.LogCount(DropRoom::kMaster, "cannot be carried"), 1);
    EXPECT_FALSE(room.BoxThere(DropRoom::kOther, "DeathDrop_user1_1"));

    // The dead player's own box: its two stacks follow the box and join it everywhere.
    room.world.On(kDead, [&] {
        const Ref<kit::ItemManager> items = player()->Get<kit::ItemManager>();
        kit::ItemReference grenades;
        grenades.id = kGrenade;
        // This is one entry with an amount of 2, so the box receives one item holding two grenades
        // and not two items.
        grenades.amount = 2;
        ASSERT_TRUE(items->AddItem(grenades));
        // The inventory is emptied and the counter raised within this call, before the master has
        // answered. The count of 1 matches the number at the end of the box id.
        player()->CreateDeathDropBox();
        EXPECT_TRUE(items->Items().empty()) << "the owner's items went into the box";
        EXPECT_EQ(player()->dropboxCount, 1);
    });
    EXPECT_TRUE(room.world.Until([&] { return room.ItemsIn(DropRoom::kOther, "DeathDrop_user1_1") == 1; }, 80));
    EXPECT_TRUE(room.world.On(DropRoom::kMaster, [] {
        const Ref<DropBox> box = DropBox::GetById("DeathDrop_user1_1");
        return box && box->items.size() == 1 && box->items.front()->Get<kit::ItemCollection>()->items.front().amount == 2;
    }));
    // The same box again is not this player's next one.
    room.world.On(kDead, [&] {
        // The arrays are empty, so there is no amount to object to and the repeated id is the only
        // ground for refusal.
        ASSERT_TRUE(netplay::Network::Find(view)->Rpc("RPC_CreateDeathDropBox", net::room::Target::MasterClient,
                                                      std::string("DeathDrop_user1_1"), net::room::IntArray{}, net::room::IntArray{}));
    });
    room.world.Step(20);
    // One refusal came from the forged id earlier and one from this repeat.
    EXPECT_EQ(room.world.LogCount(DropRoom::kMaster, "is not this player's next box"), 2);
}

}  // namespace
}  // namespace game::test
