// The local player across a level travel and in front of a newcomer: real kit characters in
// rooms on the relay.
#include "KitPlayers.h"
#include "SceneSession.h"

#include <game/GameTypes.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/match/LevelScript/Level.h>
#include <game/multiplayer/Core/SaveLogic.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/Inventory.h>
#include <character/ItemManager.h>
#include <engine/content/Builtin.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr const char* kPlayerPath = "Templates/NetPlayer";

// The base for the team, story and survival writers below: they call it first and then replace
// scenes/index.json with a list that adds their own map.
void WriteTravelContent(const std::filesystem::path& root) {
    AddCharacterContent(root);
    WriteLevel(root);
}

// Hands `count` back unchanged, so the type registration can sit in the argument of the RoomWorld
// constructor and is done before that constructor's body runs.
std::size_t Registered(std::size_t count) {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
    return count;
}

// Looks the character up afresh on the calling client and gives null while there is none. Call it
// again after a travel instead of keeping the result, because the travel puts a new object in the
// level.
Ref<kit::CharacterController> MyCharacter() {
    const Ref<SceneObject> me = Core().GetYourPlayer();
    return me ? me->Get<kit::CharacterController>() : nullptr;
}

// Prefers the manager's own `inventory` field and falls back to the component on the same object.
// A missing inventory or an index past the end gives null. In these tests index 0 holds the weapon
// slots and index 1 the item slots.
Ref<kit::EquipArea> Area(const Ref<kit::ItemManager>& items, std::size_t index) {
    const Ref<kit::Inventory> inventory = items->inventory ? items->inventory : items->Get<kit::Inventory>();
    return inventory && index < inventory->areas.size() ? inventory->areas[index] : nullptr;
}

/// Client 0 opens `room`; its join loads the room's level, which is then given a floor.
void OpenRoom(RoomWorld& world, Session& s, const std::string& room) {
    s.Gather(1, room);
    // A failed ASSERT returns from this helper only, so the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(world.Until([&] { return world.ActiveScene(0) == "Arena"; }));
    world.On(0, [] { (void)AddLevelFloor(); });
}

}  // namespace

TEST(PlayerTravel, ACharacterArrivesInTheLevelWithItsHealthTuningAndInventory) {
    RoomWorld world(Registered(1), {}, WriteTravelContent);
    Session s(world);
    UseTemplatePool(world, [] { return SyncedKitPool(kPlayerPath); });
    world.On(0, [] { SaveLogic::ClearCache(); });
    ASSERT_NO_FATAL_FAILURE(OpenRoom(world, s, "trip_1"));
    world.On(0, [] {
        // The same template as the one instantiated below. This call makes the first character;
        // the one in the next level is not instantiated by the test.
        Core().playerPrefab = kPlayerPath;
        EXPECT_TRUE(netplay::Network::Instantiate(kPlayerPath, glm::vec3(-5, 0.1f, -5), glm::quat(1, 0, 0, 0)));
    });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return static_cast<bool>(MyCharacter()); }); }));
    world.Step(5);

    // Kept to tell the old character from the new one after the travel.
    const Ref<SceneObject> before = world.On(0, [] { return Core().GetYourPlayer(); });
    // Read before the travel, from the object's name without its clone suffix: the saved file is
    // looked up under this name at the end.
    const std::string fileName = world.On(0, [&] { return StripCloneName(before->Name()); });
    world.On(0, [] {
        const Ref<kit::CharacterController> c = MyCharacter();
        c->maxHealth = 100;
        // A whole number below the maximum, so the rounding on load, which the next test covers,
        // leaves it at 37.
        c->ChangeHealth(37);
        c->jumpHeight = 2.5f;
        c->maxStamina = 150.0f;
        c->fallDamage = 4.0f;
        c->slideEnterTime = 0.4f;
        const Ref<kit::ItemManager> items = c->Get<kit::ItemManager>();
        // Starts from an empty list, so that the count of 3 awaited after the travel can only mean
        // the three items added here.
        items->DestroyAllItems();
        const Ref<kit::Item> rifle = items->AddItem(kit::ItemReference{1, "", 1, {}, 0, false, false});
        // Never put in a slot: it shows that an unplaced item travels too, with its amount of 45.
        ASSERT_TRUE(items->AddItem(kit::ItemReference{102, "", 45, {}, 0, false, false}));
        const Ref<kit::Item> grenades = items->AddItem(kit::ItemReference{201, "", 2, {}, 1, false, false});
        // Inside the lambda a failed ASSERT leaves the lambda only. The travel is then not
        // started, and the wait for the new room is what ends the test.
        ASSERT_TRUE(rifle && grenades);
        // Second weapon slot, first item slot: the arrival must keep the very slots.
        ASSERT_TRUE(Area(items, 0)->AddItemToSlot(rifle, 1));
        ASSERT_TRUE(Area(items, 1)->AddItemToSlot(grenades, 0));
        Core().NetworkLoadLevel("Level", "Door2", false);
    });
    // The travel also changes the room: "trip_1" becomes "trip_Level", with the level's name after
    // the underscore.
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0, "trip_Level") && world.ActiveScene(0) == "Level"; }));
    // The character can be there before its items are, so the wait covers all of it: the
    // character, its three items and a cached snapshot with an inventory. The null check comes
    // first because the rest dereferences `c`.
    ASSERT_TRUE(world.Until([&] {
        return world.On(0, [] {
            const Ref<kit::CharacterController> c = MyCharacter();
            return c && c->Get<kit::ItemManager>()->Items().size() == 3 && !Core().GetCachedPlayerData()->inventory.items.empty();
        });
    }));
    world.Step(5);  // the placements follow the items by a frame
    world.On(0, [&] {
        const Ref<kit::CharacterController> c = MyCharacter();
        ASSERT_TRUE(c);
        EXPECT_NE(c->Owner(), before) << "a new character stands in the level";
        const glm::vec3 at = c->Owner()->GetTransform().Position();
        EXPECT_NEAR(at.x, 9.0f, 0.5f) << "at the entrance it travelled to";
        EXPECT_NEAR(at.z, 9.0f, 0.5f);
        EXPECT_FLOAT_EQ(c->currentHealth, 37.0f);
        EXPECT_EQ(c->maxHealth, 100);
        EXPECT_FLOAT_EQ(c->jumpHeight, 2.5f);
        EXPECT_FLOAT_EQ(c->maxStamina, 150.0f);
        EXPECT_FLOAT_EQ(c->fallDamage, 4.0f);
        EXPECT_FLOAT_EQ(c->slideEnterTime, 0.4f);
        const Ref<kit::ItemManager> items = c->Get<kit::ItemManager>();
        // Fatal, since the lines below dereference these items.
        ASSERT_TRUE(items->GetItem(1) && items->GetItem(102) && items->GetItem(201));
        EXPECT_EQ(items->GetItem(102)->amount, 45);
        EXPECT_EQ(items->GetItem(201)->amount, 2);
        // Compares the objects themselves: the slot must hold the very item in the manager's list,
        // not a second one of the same id.
        EXPECT_EQ(Area(items, 0)->slots[1].item, items->GetItem(1));
        // An item simply put in the first free slot would land here.
        EXPECT_FALSE(Area(items, 0)->slots[0].item);
        EXPECT_EQ(Area(items, 1)->slots[0].item, items->GetItem(201));
        // The snapshot rode along in memory and in the character's file.
        EXPECT_FLOAT_EQ(Core().GetCachedPlayerData()->health.current, 37.0f);
        const std::optional<PlayerData> saved = SaveLogic::LoadPlayerData(fileName);
        ASSERT_TRUE(saved) << "the travel wrote the player's file";
        EXPECT_FLOAT_EQ(saved->health.current, 37.0f);
        // Three again, so the item without a slot is in the file as well.
        EXPECT_EQ(PlayerData::ConvertBackToWrapper(saved->inventory.items).wrapper.items.size(), 3u);
    });
}

TEST(PlayerTravel, LoadingPlayerDataRoundsHealthOverridesToTheMaximumAndStopsWithoutASnapshot) {
    RoomWorld world(Registered(1), {}, WriteTravelContent);
    Session s(world);
    UseTemplatePool(world, [] { return SyncedKitPool(kPlayerPath); });
    // The first load below expects to find no snapshot, so one cached earlier must not be left
    // over.
    world.On(0, [] { SaveLogic::ClearCache(); });
    ASSERT_NO_FATAL_FAILURE(OpenRoom(world, s, "load_1"));
    world.On(0, [] { EXPECT_TRUE(netplay::Network::Instantiate(kPlayerPath, glm::vec3(-5, 0.1f, -5), glm::quat(1, 0, 0, 0))); });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return static_cast<bool>(MyCharacter()); }); }))
        << "found without any player template set";
    world.Step(5);
    world.On(0, [] {
        const Ref<kit::CharacterController> c = MyCharacter();
        // Nothing saved yet: nothing changes.
        c->ChangeHealth(80);
        // There is no snapshot to apply, so the health just set, 80, has to stay.
        Core().LoadPlayerData("NetPlayer", c, false, true, false);
        EXPECT_FLOAT_EQ(c->currentHealth, 80.0f);

        struct Case {
            float saved;
            bool overrideMax;
            float expected;
        };
        // Halves go to the even neighbour: 36.5 becomes 36 and 37.5 becomes 38, where rounding
        // halves up would give 37 for the first. With the override the saved 12.2 is ignored and
        // the health becomes the maximum of 100.
        const Case cases[] = {{36.5f, false, 36.0f}, {37.5f, false, 38.0f}, {12.2f, true, 100.0f}};
        for (const Case& k : cases) {
            c->maxHealth = 100;
            // Written to the field directly, so the snapshot is taken from exactly this fraction.
            c->currentHealth = k.saved;
            Core().SavePlayer(c->Owner());
            // 90 is none of the expected results, so a load that changed nothing would show.
            c->ChangeHealth(90);
            Core().LoadPlayerData("NetPlayer", c, false, true, k.overrideMax);
            EXPECT_FLOAT_EQ(c->currentHealth, k.expected) << k.saved;
            // The load also updates the snapshot: after the first case it holds 36, not the 36.5
            // that was saved.
            EXPECT_FLOAT_EQ(Core().GetCachedPlayerData()->health.current, k.expected) << "stored back";
        }
    });
}

TEST(PlayerTravel, ANewcomerSeesAPlayerWhosePoseIsNotStreamedWhereItStands) {
    RoomWorld world(Registered(2), {}, WriteTravelContent);
    Session s(world);
    UseTemplatePool(world, [] { return SyncedKitPool(kPlayerPath); });
    ASSERT_NO_FATAL_FAILURE(OpenRoom(world, s, "pose_1"));
    // Taken on client 0 and used on client 1, where the same view id finds the copy of this
    // character.
    netplay::ViewId mine{};
    world.On(0, [&] {
        const Ref<SceneObject> me = netplay::Network::Instantiate(kPlayerPath, glm::vec3(-5, 0.1f, -5), glm::quat(1, 0, 0, 0));
        ASSERT_TRUE(me);
        mine = me->Get<netplay::NetView>()->ViewId();
    });
    world.Step(10);
    // Flying over the map: the pose is not streamed, and the character moved after it was made.
    world.On(0, [] {
        const Ref<SceneObject> me = Core().GetYourPlayer();
        me->Get<SyncPlayer>()->EnableSendingPosRot(false);
        // Without gravity the character stays up at height 3 while the steps below pass.
        me->Get<kit::CharacterController>()->useGravity = false;
        me->GetTransform().SetPosition({6, 3, 7});
    });
    world.Step(5);
    // Joins only after the move, with streaming already off, so the place where the character was
    // made, (-5, -5), is the wrong answer here.
    world.On(1, [] { Core().JoinRoom("pose_1"); });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(1, "pose_1"); }));
    ASSERT_TRUE(world.Until([&] {
        return world.On(1, [&] {
            // Null until the copy exists on client 1; the wait then goes on.
            const Ref<netplay::NetView> copy = netplay::Network::Find(mine);
            if (!copy) return false;
            const glm::vec3 at = copy->Owner()->GetTransform().Position();
            return std::abs(at.x - 6.0f) < 0.5f && std::abs(at.z - 7.0f) < 0.5f;
        });
    })) << "the newcomer's copy stands where the player is, not where it was made";
    EXPECT_FALSE(world.On(1, [] { return static_cast<bool>(Core().GetYourPlayer()); })) << "another's character is not one's own";
}

}  // namespace game::test

namespace game::test {
namespace {

/// The travel content with a team map: two points for team 0, one for team 1, and a tagged
/// spawn point the team lists win over.
void WriteTeamTravelContent(const std::filesystem::path& root) {
    WriteTravelContent(root);
    // Opening the file again truncates it, so the list names the base scenes once more along with
    // the new map.
    std::ofstream(root / "scenes/index.json") << R"({"scenes": ["Home", "Arena", "Level", "TeamMap"]})";
    // The "#" entries refer to objects by their id. Blue0 and Blue1 differ in z only, 3 against 6,
    // and the teams lie on opposite sides in x, so a position tells which point was taken.
    std::ofstream(root / "scenes/TeamMap.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "s", "name": "Spawn", "tag": "SpawnPoint", "position": [0, 0, -8]},
        {"id": "a0", "name": "Blue0", "position": [-9, 0, 3]},
        {"id": "a1", "name": "Blue1", "position": [-9, 0, 6]},
        {"id": "b0", "name": "Red0", "position": [9, 0, 3]},
        {"id": "map", "name": "MapSceneDetails", "components": [{"type": "MapSceneDetails",
            "fields": {"team0SpawnPoints": ["#a0", "#a1"], "team1SpawnPoints": ["#b0"]}}]}]})";
}

}  // namespace

TEST(PlayerTravel, OnATeamMapThePlayerArrivesAtItsTeamsSpawnPoint) {
    // Both teams run in a fresh world, so the second pass does not start from the first one's room
    // or character.
    for (const std::int64_t team : {0, 1}) {
        SCOPED_TRACE(team);
        RoomWorld world(Registered(1), {}, WriteTeamTravelContent);
        Session s(world);
        UseTemplatePool(world, [] { return SyncedKitPool(kPlayerPath); });
        ASSERT_NO_FATAL_FAILURE(OpenRoom(world, s, "team_1"));
        world.On(0, [team] {
            // Set before the travel, since the arrival point depends on it.
            GameManager::MyTeamId = team;
            Core().playerPrefab = kPlayerPath;
            EXPECT_TRUE(netplay::Network::Instantiate(kPlayerPath, glm::vec3(-5, 0.1f, -5), glm::quat(1, 0, 0, 0)));
        });
        ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return static_cast<bool>(MyCharacter()); }); }));
        const Ref<SceneObject> before = world.On(0, [] { return Core().GetYourPlayer(); });
        world.On(0, [] { Core().NetworkLoadLevel("TeamMap", "", false); });
        // The scene alone is not enough: the character must also be another object than `before`,
        // or the position read below could be the old one's.
        ASSERT_TRUE(world.Until([&] {
            return world.ActiveScene(0) == "TeamMap" &&
                   world.On(0, [&] { return MyCharacter() && MyCharacter()->Owner() != before; });
        }));
        world.On(0, [team] {
            const glm::vec3 at = MyCharacter()->Owner()->GetTransform().Position();
            // The only player of its team takes the first point of its team's list.
            EXPECT_NEAR(at.x, team == 0 ? -9.0f : 9.0f, 0.5f);
            // For team 0 this rules out its second point, at z 6; for both teams it rules out the
            // tagged point, at z -8.
            EXPECT_NEAR(at.z, 3.0f, 0.5f);
        });
    }
}

}  // namespace game::test

namespace game::test {
namespace {

/// The travel content with a story scene: one story level record, played in "StoryMap" with
/// two spawn points, and a tagged spawn point the level's list wins over.
void WriteStoryTravelContent(const std::filesystem::path& root) {
    WriteTravelContent(root);
    // An ofstream does not create missing directories, so the folder has to exist before the
    // record is written.
    std::filesystem::create_directories(root / "Resources/Levels");
    std::ofstream(root / "Resources/Levels/Story.asset.json")
        << R"({"format": "asset/1", "type": "Level", "fields": {"levelName": "Story", "levelScene": "StoryMap"}})";
    std::ofstream(root / "scenes/index.json") << R"({"scenes": ["Home", "Arena", "Level", "StoryMap"]})";
    // The entry's levelObjectPath names the record written above, which ties the two spawn points
    // to that level. The points share z 4 and differ only in x, 7 against -7.
    std::ofstream(root / "scenes/StoryMap.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "s", "name": "Spawn", "tag": "SpawnPoint", "position": [0, 0, -8]},
        {"id": "p0", "name": "Story0", "position": [7, 0, 4]},
        {"id": "p1", "name": "Story1", "position": [-7, 0, 4]},
        {"id": "details", "name": "LevelSceneDetails", "components": [{"type": "LevelSceneDetails",
            "fields": {"humanLevels": [{"levelObjectPath": "Levels/Story", "spawnPoints": ["#p0", "#p1"]}]}}]}]})";
}

}  // namespace

TEST(PlayerTravel, InAStoryLevelThePlayerArrivesAtTheLevelsSpawnPoint) {
    RoomWorld world(Registered(1), {}, WriteStoryTravelContent);
    Session s(world);
    UseTemplatePool(world, [] { return SyncedKitPool(kPlayerPath); });
    ASSERT_NO_FATAL_FAILURE(OpenRoom(world, s, "story_1"));
    world.On(0, [] {
        auto catalogue = std::make_shared<GameData>();
        // One level only, so index 0 below picks the record "Levels/Story", the one the scene's
        // entry names.
        catalogue->humanLevels = {engine::Builtin::Load<Level>("Levels/Story")};
        // If the record did not load, the lambda ends here, before the catalogue is registered and
        // the character made.
        ASSERT_TRUE(catalogue->humanLevels.front());
        GameData::Register(catalogue);
        // Set with the catalogue before the travel: the index means nothing without the list it
        // points into.
        GameManager::StoryModeHumanLevelIndex = 0;
        Core().playerPrefab = kPlayerPath;
        EXPECT_TRUE(netplay::Network::Instantiate(kPlayerPath, glm::vec3(-5, 0.1f, -5), glm::quat(1, 0, 0, 0)));
    });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return static_cast<bool>(MyCharacter()); }); }));
    const Ref<SceneObject> before = world.On(0, [] { return Core().GetYourPlayer(); });
    world.On(0, [] { Core().NetworkLoadLevel("StoryMap", "", false); });
    ASSERT_TRUE(world.Until([&] {
        return world.ActiveScene(0) == "StoryMap" && world.On(0, [&] { return MyCharacter() && MyCharacter()->Owner() != before; });
    }));
    world.On(0, [] {
        const glm::vec3 at = MyCharacter()->Owner()->GetTransform().Position();
        // The first player of the room takes the level's first point, not the tagged one.
        EXPECT_NEAR(at.x, 7.0f, 0.5f);
        // Both listed points have z 4, so this only rules out the tagged point at z -8; the x
        // above tells the first from the second.
        EXPECT_NEAR(at.z, 4.0f, 0.5f);
    });
}

}  // namespace game::test

namespace game::test {
namespace {

/// The travel content with a survival map: its own spawn list of two points, and a tagged
/// spawn point the list wins over.
void WriteSurvivalTravelContent(const std::filesystem::path& root) {
    WriteTravelContent(root);
    std::ofstream(root / "scenes/index.json") << R"({"scenes": ["Home", "Arena", "Level", "SurvivalMap"]})";
    // The two listed points differ in x and in z, and neither shares a coordinate with the tagged
    // point, so either check below would notice a wrong choice.
    std::ofstream(root / "scenes/SurvivalMap.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "s", "name": "Spawn", "tag": "SpawnPoint", "position": [0, 0, -8]},
        {"id": "p0", "name": "Drop0", "position": [12, 0, -4]},
        {"id": "p1", "name": "Drop1", "position": [-12, 0, 4]},
        {"id": "map", "name": "SurvivalMapSceneDetails", "components": [{"type": "SurvivalMapSceneDetails",
            "fields": {"spawnPoints": ["#p0", "#p1"]}}]}]})";
}

}  // namespace

TEST(PlayerTravel, OnASurvivalMapThePlayerArrivesAtItsPlaceOfTheMapsSpawnList) {
    RoomWorld world(Registered(1), {}, WriteSurvivalTravelContent);
    Session s(world);
    UseTemplatePool(world, [] { return SyncedKitPool(kPlayerPath); });
    ASSERT_NO_FATAL_FAILURE(OpenRoom(world, s, "survival_1"));
    // Unlike the team and story tests, this one picks no team or level index: the list in the
    // scene and the player's place in the room are enough.
    world.On(0, [] {
        Core().playerPrefab = kPlayerPath;
        EXPECT_TRUE(netplay::Network::Instantiate(kPlayerPath, glm::vec3(-5, 0.1f, -5), glm::quat(1, 0, 0, 0)));
    });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return static_cast<bool>(MyCharacter()); }); }));
    const Ref<SceneObject> before = world.On(0, [] { return Core().GetYourPlayer(); });
    world.On(0, [] { Core().NetworkLoadLevel("SurvivalMap", "", false); });
    // Waits for the new object as well as the scene, so the position is not read from the
    // character that was left behind.
    ASSERT_TRUE(world.Until([&] {
        return world.ActiveScene(0) == "SurvivalMap" && world.On(0, [&] { return MyCharacter() && MyCharacter()->Owner() != before; });
    }));
    world.On(0, [] {
        // The room's first player takes the list's first point, not the tagged one.
        const glm::vec3 at = MyCharacter()->Owner()->GetTransform().Position();
        EXPECT_NEAR(at.x, 12.0f, 0.5f);
        EXPECT_NEAR(at.z, -4.0f, 0.5f);
    });
}

}  // namespace game::test
