/*
 * Pins down helpers that pick from lists, read enums out of JSON, rank match results, build curved
 * paths and act on the scene. The list, score and arc tests feed in hand-made values and compare
 * the results directly. Where the outcome of a random pick matters, a fixed seed makes it repeat.
 * The two scene tests build an engine::Client on a thread of their own and join it, so the client
 * is gone before the test returns.
 */
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/AssetItemInfo.h>

#include <base/Log.h>
#include <engine/core/Client.h>
#include <engine/navigation/NavMesh.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

using game::ExtentionMethods;

TEST(ListHelpers, GetClampAndRandomIndexOfEmptyLists) {
    const std::vector<int> list{10, 20, 30};
    // An index outside the list is pulled to the nearest end: -5 reads element 0 and 99 reads
    // element 2.
    EXPECT_EQ(ExtentionMethods::GetClamp(list, -5), 10);
    EXPECT_EQ(ExtentionMethods::GetClamp(list, 1), 20);
    EXPECT_EQ(ExtentionMethods::GetClamp(list, 99), 30);
    // The value is 4294967297, so clamping it in 64 bits would give the last element, 30. Getting
    // 20 shows that the index is narrowed before it is clamped.
    EXPECT_EQ(ExtentionMethods::GetClamp(list, std::int64_t{0x1'0000'0001}), 20);  // low 32 bits: 1
    // An empty list has no end to clamp to, so the element type's default value comes back.
    EXPECT_EQ(ExtentionMethods::GetClamp(std::vector<int>{}, 0), 0);
    EXPECT_EQ(ExtentionMethods::GetClamp(std::vector<std::string>{}, 0), "");
    // The index of an empty list is -1, which a caller must test for before indexing.
    EXPECT_EQ(ExtentionMethods::GetRandomIndex(std::vector<int>{}), -1);
    EXPECT_EQ(ExtentionMethods::GetRandom(std::vector<int>{}), 0);
    // A filter that lets nothing through gives the same 0 as an empty list, so for int the result
    // cannot be told from a stored zero.
    EXPECT_EQ(ExtentionMethods::GetRandomWithFilter(list, [](int v) { return v > 100; }), 0);
    EXPECT_EQ(ExtentionMethods::GetRandomWithFilter(list, [](int v) { return v == 20; }), 20);
}

TEST(ListHelpers, SeededPicksAndShufflesRepeat) {
    std::vector<int> list(50);
    for (int i = 0; i < 50; ++i) list[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(ExtentionMethods::GetRandom(list, 123), ExtentionMethods::GetRandom(list, 123));
    EXPECT_EQ(ExtentionMethods::GetRandomIndex(list, 777), ExtentionMethods::GetRandomIndex(list, 777));
    std::vector<int> a = list;
    std::vector<int> b = list;
    ExtentionMethods::Shuffle(a, 42);
    ExtentionMethods::Shuffle(b, 42);
    EXPECT_EQ(a, b);
    // Guards against a shuffle that does nothing, which would pass the equality check above.
    // Sorting afterwards proves that no element was lost or doubled.
    EXPECT_NE(a, list);
    std::sort(a.begin(), a.end());
    EXPECT_EQ(a, list);
    std::vector<int> one{5};
    ExtentionMethods::Shuffle(one);
    EXPECT_EQ(one, std::vector<int>{5});
}

TEST(ListHelpers, WeightedPickFollowsPriorities) {
    engine::Random random(99);
    // Each entry is a list of items followed by its priority, and the first number of an item is
    // its itemId. With weights 100 and 0 the second entry must never come up.
    const std::vector<game::CollectableItemCollectionInfo> firstOnly{{{{1, 1}}, 100}, {{{2, 1}}, 0}};
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ExtentionMethods::GetRandomWithPriority(firstOnly, random)->items[0].itemId, 1);
    // Without a positive priority there is nothing to draw from, so the result is an empty
    // optional, just as for an empty list.
    EXPECT_FALSE(ExtentionMethods::GetRandomWithPriority({{{}, 0}, {{}, -5}}, random).has_value());
    EXPECT_FALSE(ExtentionMethods::GetRandomWithPriority({}, random).has_value());
    // The weights add up to 400, so the first entry should win 100 / 400 = 0.25 of the draws.
    const std::vector<game::CollectableItemCollectionInfo> quarter{{{{1, 1}}, 100}, {{{2, 1}}, 300}};
    int first = 0;
    constexpr int draws = 40000;
    for (int i = 0; i < draws; ++i) first += ExtentionMethods::GetRandomWithPriority(quarter, random)->items[0].itemId == 1;
    // The standard deviation of the share is about sqrt(0.25 * 0.75 / 40000) = 0.002, so the
    // tolerance of 0.02 leaves ample room for chance.
    EXPECT_NEAR(static_cast<double>(first) / draws, 0.25, 0.02);
}

TEST(EnumHelpers, ToEnumReadsNamesAndNumbers) {
    EXPECT_EQ(ExtentionMethods::ToEnum<game::AssetType>(base::Json("WeaponSkin")), game::AssetType::WeaponSkin);
    // A number, its text form and the member name all lead to the same member.
    EXPECT_EQ(ExtentionMethods::ToEnum<game::AssetType>(base::Json(3)), game::AssetType::WeaponSkin);
    EXPECT_EQ(ExtentionMethods::ToEnum<game::AssetType>(base::Json("3")), game::AssetType::WeaponSkin);
    EXPECT_EQ(ExtentionMethods::ToEnum<game::WeaponIdName>(base::Json(-1)), game::WeaponIdName::None);
    // With a second argument, text that matches no member gives that fallback instead of an empty
    // result.
    EXPECT_EQ(ExtentionMethods::ToEnum(base::Json("Nope"), game::AssetType::Weapon), game::AssetType::Weapon);
    EXPECT_EQ(ExtentionMethods::ToEnum(base::Json("4"), game::WeaponIdName::Pistol), game::WeaponIdName::Pistol);  // a gap
    // 26 is a member, so the fallback must not be used here.
    EXPECT_EQ(ExtentionMethods::ToEnum(base::Json("26"), game::WeaponIdName::Pistol), game::WeaponIdName::SPSMG9);
    base::LogCapture capture;
    // Without a fallback the caller gets an empty optional, and the failure is also logged as an
    // error.
    EXPECT_FALSE(ExtentionMethods::ToEnum<game::GameMode>(base::Json("Arena")).has_value());
    EXPECT_TRUE(capture.Contains("names no member", base::LogLevel::Error));

    base::Json object = base::Json::object();
    ExtentionMethods::AddEnum(object, "mode", game::GameMode::MineralHuntMode);
    ExtentionMethods::AddEnum(object, "status", game::MatchMatchingStatus::None);
    // Text that reads as a number is stored as the bare number 42, without quotes, like the enum
    // values.
    ExtentionMethods::AddEnum(object, "text", "42");
    EXPECT_EQ(base::json::Dump(object), R"({"mode":3,"status":-1,"text":42})");
}

TEST(ScoreOrders, DeathMatchAndMineralHunt) {
    const auto record = [](int kills, int deaths) { return base::Json{{"EnemyKill", kills}, {"DeathCount", deaths}}; };
    std::vector<base::Json> players{record(5, 4), record(6, 9), record(5, 3)};
    std::sort(players.begin(), players.end(), [](const base::Json& a, const base::Json& b) {
        // The comparison is three-way, with a negative result meaning that a ranks ahead.
        // std::sort wants a yes or no, hence the test against zero.
        return ExtentionMethods::ComparisonDeathMatchData(a, b) < 0;
    });
    // More kills rank first whatever the deaths, so 6 kills with 9 deaths lead. Equal kills are
    // settled by fewer deaths, which puts 5/3 before 5/4.
    EXPECT_EQ(players, (std::vector<base::Json>{record(6, 9), record(5, 3), record(5, 4)}));
    EXPECT_EQ(ExtentionMethods::ComparisonDeathMatchData(record(5, 3), record(5, 3)), 0);

    const auto withIds = [](int minerals, int kills) {
        // Here the mineral score is the length of the id list; the ids themselves are all 1 and
        // play no part.
        return base::Json{{"MineralPointIds", std::vector<int>(static_cast<std::size_t>(minerals), 1)},
                          {"EnemyKill", kills}, {"DeathCount", 0}};
    };
    // Minerals outweigh kills: 3 minerals without a kill beat 2 minerals with 9. The next check
    // has equal minerals, so the kills decide.
    EXPECT_LT(ExtentionMethods::ComparisonMineralHuntData(withIds(3, 0), withIds(2, 9)), 0);
    EXPECT_LT(ExtentionMethods::ComparisonMineralHuntData(withIds(2, 9), withIds(2, 1)), 0);
    const auto withCount = [](int minerals, int deaths) {
        // This record has no id list, so the score has to come from the count nested under Extra.
        return base::Json{{"Extra", {{"MineralPointCount", minerals}}}, {"EnemyKill", 1}, {"DeathCount", deaths}};
    };
    EXPECT_GT(ExtentionMethods::ComparisonMineralHuntData(withCount(1, 0), withCount(4, 0)), 0);
    EXPECT_LT(ExtentionMethods::ComparisonMineralHuntData(withCount(4, 1), withCount(4, 2)), 0);
}

TEST(Geometry, ArcPathRunsFromStartToEndAndBowsSideways) {
    const glm::vec3 start(0, 0, 0);
    const glm::vec3 end(10, 0, 0);
    // The third argument is how far the path bows and the fourth how many points it has. Two
    // points leave room for just the ends.
    const auto two = ExtentionMethods::GetArcPath(start, end, 3, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], start);
    EXPECT_EQ(two[1], end);
    const auto five = ExtentionMethods::GetArcPath(start, end, 4, 5);
    ASSERT_EQ(five.size(), 5u);
    // side = normalise(cross((5,0,0) - (10,0,0), (0,0,1))) = (0,1,0); control = (5,4,0); the
    // middle point of the curve is halfway to the control point.
    EXPECT_NEAR(five[2].x, 5.0f, 1e-5f);
    // At the middle of the curve y is a quarter of 0, half of the control point's 4 and a quarter
    // of 0, which makes 2.
    EXPECT_NEAR(five[2].y, 2.0f, 1e-5f);
    // Along the forward axis there is no side: a straight line.
    const auto straight = ExtentionMethods::GetArcPath(glm::vec3(0), glm::vec3(0, 0, 8), 5, 3);
    EXPECT_EQ(straight[1], glm::vec3(0, 0, 4));
}

TEST(SceneHelpers, NearestPointOnNavMeshIsOnTheWalkableAreaOrThePointItselfWithALogLine) {
    std::thread thread([] {
        engine::Client client;
        base::LogCapture log;
        const glm::vec3 anywhere{1, 2, 3};
        EXPECT_EQ(ExtentionMethods::GetNearestPointOnNavMesh(anywhere, 5), anywhere);  // no mesh yet
        EXPECT_TRUE(log.Contains("No NavMesh found near (1.00, 2.00, 3.00). Consider increasing the maxDistance."));

        engine::NavGeometry level;
        level.AddQuad({-10, 0, -10}, {10, 0, 10});      // walkable
        level.AddQuad({30, 0, -5}, {40, 0, 5}, 1);      // another area, not in mask 1
        std::string error;
        const std::optional<engine::NavMeshData> data = engine::NavMeshData::Bake(level, {}, error);
        // A failed ASSERT returns from the lambda alone, so the thread still ends and can be
        // joined.
        ASSERT_TRUE(data) << error;
        ASSERT_TRUE(engine::NavMesh::Load(*data));
        struct Case {
            const char* what;
            glm::vec3 position;
            float maxDistance;
            bool found;
            glm::vec3 expected;
        };
        // The second case expects x = 9.4 although the quad ends at 10, because the baked area
        // stops short of the edge. The third point lies 6 units from that edge, beyond its reach
        // of 5. The last one hovers half a unit above a surface that the search must skip.
        const Case cases[] = {
            {"above the floor", {2, 3, -4}, 5, true, {2, 0, -4}},
            {"beside the floor, within reach", {12, 0, 0}, 5, true, {9.4f, 0, 0}},
            {"beside the floor, out of reach", {16, 0, 0}, 5, false, {}},
            {"on the other area only", {35, 0.5f, 0}, 3, false, {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Lines from the previous case would otherwise satisfy or break the log checks of this
            // one.
            log.Clear();
            const glm::vec3 got = ExtentionMethods::GetNearestPointOnNavMesh(c.position, c.maxDistance);
            if (c.found) {
                EXPECT_LE(glm::distance(got, c.expected), 0.3f);
                EXPECT_FALSE(log.Contains("No NavMesh found"));
            } else {
                // A miss hands back the input position, so the return value alone does not tell
                // the caller that nothing was found.
                EXPECT_EQ(got, c.position);
                EXPECT_TRUE(log.Contains("No NavMesh found near"));
            }
        }
    });
    thread.join();
}

TEST(SceneHelpers, DestroyAllChildAtTheEndOfTheFrameOrAtOnce) {
    std::thread thread([] {
        engine::Client client;
        // A null transform must be accepted without a crash.
        ExtentionMethods::DestroyAllChild(nullptr);
        auto parent = engine::SceneObject::Create("List");
        ExtentionMethods::DestroyAllChild(&parent->GetTransform());  // no children: nothing
        // The returned reference is dropped on purpose; the parent keeps the rows alive, as the
        // count of 3 below shows.
        for (int i = 0; i < 3; ++i) (void)engine::SceneObject::Create("Row" + std::to_string(i), parent);
        ExtentionMethods::DestroyAllChild(&parent->GetTransform());
        EXPECT_EQ(parent->GetTransform().ChildCount(), 3u);  // still there until the frame ends
        client.Advance(0.016);
        EXPECT_EQ(parent->GetTransform().ChildCount(), 0u);
        for (int i = 0; i < 2; ++i) (void)engine::SceneObject::Create("Row" + std::to_string(i), parent);
        // No frame is advanced after this call, so the count of zero proves that the children went
        // at once.
        ExtentionMethods::DestroyImidateAllChild(&parent->GetTransform());
        EXPECT_EQ(parent->GetTransform().ChildCount(), 0u);
        EXPECT_TRUE(parent);
    });
    thread.join();
}
