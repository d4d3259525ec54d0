/*
 * Checks how navigation meshes belong to scenes: activating a scene picks up the .nav file beside
 * it, the content check reads those files, and a bake builds one from a scene's box colliders and
 * navigation.json. Each test writes its scenes and meshes into the fixture's content folder first,
 * then loads, checks or bakes. After Scenes::Load a call to Frame comes before the mesh is looked
 * at. The bake test closes the circle by loading the scene it has just baked and querying the
 * result.
 */
#include <engine/navigation/NavAgent.h>
#include <engine/navigation/NavSceneBake.h>

#include <base/Log.h>
#include <engine/content/CheckContent.h>
#include <engine/content/Scenes.h>
#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/core/Transform.h>

#include "../ContentTestSupport.h"
#include "NavTestLevel.h"

namespace engine {
namespace {

using SceneNavMesh = contenttest::ContentTest;

// The three field values are read back from the component after loading, so they must stay in step
// with the expectations in the first test.
constexpr const char* kLevel = R"({"format": "scene/1", "objects": [
    {"id": "bot", "name": "Bot", "position": [-10, 0, 15],
     "components": [{"type": "NavAgent", "fields": {"speed": 5, "stoppingDistance": 1.5, "radius": 0.4}}]}]})";
constexpr const char* kPlain = R"({"format": "scene/1", "objects": [{"id": "p", "components": [{"type": "Probe"}]}]})";

// The size is passed along explicitly because the mesh is binary, and a zero byte would otherwise
// end the string early.
void WriteMesh(const contenttest::ContentFolder& folder, const std::string& relative, std::span<const std::byte> bytes) {
    folder.Write(relative, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST_F(SceneNavMesh, ActivatingASceneUsesTheMeshBesideItAndOnlyThat) {
    ASSERT_TRUE(test::WalledLevel().has_value());
    folder.Scene("Level", kLevel);
    folder.Scene("Plain", kPlain);
    folder.Scene("Broken", kPlain);
    WriteMesh(folder, "scenes/Level.nav", test::WalledLevel()->Bytes());
    std::vector<std::byte> damaged(test::WalledLevel()->Bytes().begin(), test::WalledLevel()->Bytes().end());
    // Half the file keeps its header but loses tile data, so it is refused as truncated rather
    // than as an unknown format.
    damaged.resize(damaged.size() / 2);
    WriteMesh(folder, "scenes/Broken.nav", damaged);

    ASSERT_TRUE(Scenes::Load("Level"));
    Frame();
    ASSERT_TRUE(NavMesh::IsLoaded());
    const Ref<SceneObject> bot = FindObject("Bot");
    ASSERT_TRUE(bot);
    const Ref<NavAgent> agent = bot->Get<NavAgent>();
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->Speed(), 5.0f);
    EXPECT_EQ(agent->StoppingDistance(), 1.5f);
    EXPECT_EQ(agent->Radius(), 0.4f);
    ASSERT_TRUE(agent->SetDestination({10, 0, 15}));
    // The bot stops 1.5 m short of a point 20 m away, so it walks about 18.5 m, or 3.7 s at its
    // speed of 5. The limit of 300 frames keeps a stuck agent from hanging the test.
    for (int i = 0; i < 300 && agent->HasPath(); ++i) Frame();
    EXPECT_FALSE(agent->HasPath());
    EXPECT_NEAR(glm::distance(bot->GetTransform().Position(), glm::vec3(10, 0, 15)), 1.5f, 0.3f);

    ASSERT_TRUE(Scenes::Load("Plain"));
    Frame();
    // Plain has no .nav file, so activating it has to drop the mesh that Level brought in.
    EXPECT_FALSE(NavMesh::IsLoaded()) << "the last level's mesh stayed";

    base::LogCapture log;
    ASSERT_TRUE(Scenes::Load("Broken"));
    Frame();
    // A damaged mesh does not stop the scene from loading: the scene runs without one and the log
    // names the file.
    EXPECT_FALSE(NavMesh::IsLoaded());
    EXPECT_TRUE(log.Contains("Broken.nav: navigation mesh file is truncated", base::LogLevel::Error));
}

TEST_F(SceneNavMesh, CheckContentReadsEveryMeshAndWantsItsScene) {
    ASSERT_TRUE(test::WalledLevel().has_value());
    folder.Scene("Level", kLevel);
    folder.Scene("Broken", kPlain);
    WriteMesh(folder, "scenes/Level.nav", test::WalledLevel()->Bytes());
    // The bytes are a good mesh, so the only thing wrong with Orphan is that it has no scene.
    // Broken is the reverse, a good scene beside a bad mesh.
    WriteMesh(folder, "scenes/Orphan.nav", test::WalledLevel()->Bytes());
    folder.Write("scenes/Broken.nav", "SFNAVMSH but not really");
    const ContentCheckReport report = CheckContent(folder.Root());
    std::string all;
    for (const ContentError& e : report.errors) all += e.Text() + "\n";
    EXPECT_NE(all.find("Orphan.nav: no scene Orphan.scene.json beside this navigation mesh"), std::string::npos) << all;
    EXPECT_NE(all.find("Broken.nav: not a navigation mesh file"), std::string::npos) << all;
    EXPECT_EQ(all.find("Level.nav"), std::string::npos) << all;
    // Exactly two errors means that the good pair and the scenes themselves add none.
    EXPECT_EQ(report.errors.size(), 2u) << all;
}

// The walled level again, made of box colliders in a scene file: a floor, the wall with its
// gap at the far end, a crate on a layer that only blocks, and a patch of area 1.
constexpr const char* kColliderLevel = R"({"format": "scene/1", "objects": [
    {"id": "floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "fields": {"size": [40, 1, 40]}}]},
    {"id": "wall", "position": [0, 1.5, -5], "components": [{"type": "BoxCollider", "fields": {"size": [1, 3, 30]}}]},
    {"id": "crate", "layer": "Props", "position": [10, 0.25, 15],
     "components": [{"type": "BoxCollider", "fields": {"size": [2, 0.5, 2]}}]},
    {"id": "mud", "layer": "Mud", "position": [-10, 0.05, -15],
     "components": [{"type": "BoxCollider", "fields": {"size": [4, 0.1, 4]}}]},
    {"id": "ghost", "position": [5, 1, 5], "components": [{"type": "BoxCollider", "fields": {"size": [2, 2, 2], "isTrigger": true}}]},
    {"id": "bot", "name": "Bot", "position": [-10, 0, -10], "components": [{"type": "NavAgent"}, {"type": "Probe"}]}]})";

// The collider scene and navigation.json refer to these layers by name, so a test must call this
// before baking. A failed ASSERT returns from this helper only; the calling test carries on.
void DefineLayers() {
    ASSERT_TRUE(Layers::Current().Define(20, "Props"));
    ASSERT_TRUE(Layers::Current().Define(21, "Mud"));
}

TEST_F(SceneNavMesh, BakesASceneFromItsCollidersBesideItAndTheSceneWalksOnIt) {
    DefineLayers();
    folder.Scene("Walled", kColliderLevel);
    // Crates on Props block, and Mud becomes area 1, whose cost is the second entry of areaCosts,
    // 5.
    folder.Write("navigation.json", R"({"agentRadius": 0.5, "areaCosts": [1, 5], "layerAreas": {"Props": "NotWalkable", "Mud": 1}})");
    std::string error;
    const std::optional<NavSceneBakeResult> baked = BakeSceneNavMesh(folder.Root(), "Walled", error);
    ASSERT_TRUE(baked) << error;
    EXPECT_EQ(baked->file, std::filesystem::path(folder.Root()) / "scenes/Walled.nav");
    // A box has 6 faces of 2 triangles, so floor, wall, crate and mud give 48. The bot has no
    // collider and adds nothing.
    EXPECT_EQ(baked->triangles, 4u * 12u);  // four solid boxes; the trigger is no geometry
    EXPECT_GT(baked->polygons, 4);
    EXPECT_TRUE(CheckContent(folder.Root()).Ok());
    // The bot carries a Probe so that a hook run during the bake would show up in this list.
    EXPECT_TRUE(contenttest::Calls().empty()) << "baking runs no hook";
    EXPECT_FALSE(FindObject("Bot")) << "baking activates nothing";

    ASSERT_TRUE(Scenes::Load("Walled"));
    Frame();
    ASSERT_TRUE(NavMesh::IsLoaded());
    // The cost comes out of the baked file: navigation.json was read by the bake and its value
    // travels with the mesh.
    EXPECT_EQ(NavMesh::GetAreaCost(1), 5.0f);
    const NavMeshPath path = NavMesh::CalculatePath({-10, 0, -10}, {10, 0, -10});
    EXPECT_EQ(path.status, NavPathStatus::Complete);
    EXPECT_GT(path.Length(), 40.0f);  // round the wall
    // The mud box is centred at y = 0.05 and 0.1 high, so its top, where the area is sampled, is
    // at y = 0.1.
    const std::optional<NavMeshHit> mud = NavMesh::SamplePosition({-10, 0.1f, -15}, 0.5f);
    ASSERT_TRUE(mud);
    EXPECT_EQ(mud->area, 1);
    // The point is the middle of the crate's top. The floor is 0.5 m below and the crate's sides
    // are 1 m away, so a reach of 0.4 m finds something only if the crate itself is walkable.
    EXPECT_FALSE(NavMesh::SamplePosition({10, 0.5f, 15}, 0.4f)) << "nothing walkable on or by the crate";
    // This point lies in the middle of the ghost box's footprint, x and z from 4 to 6; a solid box
    // there would have left a hole.
    EXPECT_TRUE(NavMesh::SamplePosition({5, 0, 5}, 0.2f)) << "a trigger does not block";
}

TEST_F(SceneNavMesh, BakeRefusesBadScenesNamesAndSettings) {
    DefineLayers();
    folder.Scene("Walled", kColliderLevel);
    folder.Scene("Empty", R"({"format": "scene/1", "objects": []})");
    folder.Scene("Broken", R"({"format": "scene/1", "objects": [{"id": "x", "components": [{"type": "Nope"}]}]})");
    struct Case {
        const char* what;
        const char* scene;
        const char* settings;  // navigation.json, or none
        // A null here leaves the folder without a navigation.json, so the bake has to manage
        // without one.
        const char* error;
    };
    const Case cases[] = {
        {"a scene that is not there", "Missing", nullptr, "no scene file"},
        {"a path out of the content folder", "../outside/Walled", nullptr, "not a path inside the content folder"},
        {"a broken scene", "Broken", nullptr, "Nope"},
        {"nothing to walk on", "Empty", nullptr, "no triangles"},
        {"an unknown setting", "Walled", R"({"agentSize": 1})", "agentSize: unknown setting"},
        {"a setting of the wrong kind", "Walled", R"({"agentRadius": "wide"})", "agentRadius: expected a number"},
        {"an unknown layer", "Walled", R"({"layerAreas": {"Nowhere": 1}})", "layerAreas.Nowhere: no such layer"},
        {"an area out of range", "Walled", R"({"layerAreas": {"Default": 16}})", "an area is 0 to 15"},
        {"a cost below 1", "Walled", R"({"areaCosts": [0.5]})", "at least 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // Clears the settings of the row before, which would otherwise spoil rows that bring none.
        // The error_code overload keeps a file that does not exist from throwing.
        std::filesystem::remove(std::filesystem::path(folder.Root()) / "navigation.json", ignored);
        if (c.settings) folder.Write("navigation.json", c.settings);
        std::string error;
        EXPECT_FALSE(BakeSceneNavMesh(folder.Root(), c.scene, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Several rows name the scene Walled, which is sound in itself; a refused bake must not leave
    // a mesh file beside it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.Root()) / "scenes/Walled.nav"));
}

}  // namespace
}  // namespace engine
