/*
 * Runs level descriptions through GenerateLevel and checks the mesh, scene and navigation bytes it
 * returns, or the messages it leaves when it refuses. Input is either the shipped descriptions
 * under the content folder or small ones written to a temporary folder. Some tests go on into the
 * engine, loading the shipped scenes or a freshly made navigation mesh and asking it for points
 * and paths. The fixture prepares the engine for each test: character types, content root and a
 * client.
 */
#include <levelgen/LevelGenerator.h>

#include <base/Files.h>
#include <character/CharacterTypes.h>
#include <engine/content/Builtin.h>
#include <engine/content/Scene.h>
#include <engine/content/Scenes.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/navigation/NavMesh.h>

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kContent = fs::path(SF_SOURCE_DIR) / "content";

// Each message ends in a newline and the first one starts at position 0, which the check on the
// leading path below makes use of. No messages give an empty string.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// GoogleTest makes a new fixture for each test, so each test has its own client. The content root
// is the source tree's content folder even for tests that read their description from a temporary
// folder.
class LevelGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RegisterCharacterTypes();
        engine::SetContentRoot(kContent.string());
        client_ = std::make_unique<engine::Client>();
    }
    void TearDown() override { client_.reset(); }

    std::unique_ptr<engine::Client> client_;
};

// The shipped level files are exactly what their descriptions make, and making them twice gives
// the same bytes. The sanitizer tree checks the files only through the tests below.
TEST_F(LevelGenerator, ShippedLevelsAreWhatTheirDescriptionsMakeByteForByte) {
#if SF_SANITIZED
    GTEST_SKIP() << "levels are regenerated in the gcc tree only";
#endif
    const std::vector<fs::path> files = levelgen::LevelDescriptions(kContent);
    // An empty list would let the loop pass without checking anything.
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        std::vector<std::string> errors;
        const std::optional<levelgen::GeneratedLevel> level = levelgen::GenerateLevel(file, kContent, errors);
        ASSERT_TRUE(level) << Joined(errors);
        // The second run is compared with the first before any file is read, so output that
        // changes from run to run shows up as such and not just as an outdated file.
        const std::optional<levelgen::GeneratedLevel> again = levelgen::GenerateLevel(file, kContent, errors);
        ASSERT_TRUE(again) << Joined(errors);
        EXPECT_EQ(level->gltf, again->gltf) << level->name;
        EXPECT_EQ(level->scene, again->scene) << level->name;
        EXPECT_EQ(level->nav, again->nav) << level->name;
        const levelgen::LevelPaths paths = levelgen::PathsOf(level->name);
        // An ASSERT leaves only the function it stands in, here the lambda: a missing mesh file
        // still lets the scene and the navigation mesh be compared. It also requires that the
        // lambda returns nothing.
        const auto same = [&](const std::string& relative, const std::string& bytes) {
            const std::optional<std::string> shipped = base::ReadWholeFile(kContent / relative);
            ASSERT_TRUE(shipped) << relative << " is missing: run `squadfall make-level " << level->name << "`";
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files in full when
            // they differ.
            EXPECT_TRUE(*shipped == bytes) << relative << " differs from what " << file.filename().string()
                                           << " makes: run `squadfall make-level " << level->name << "`";
        };
        same(paths.mesh, level->gltf);
        same(paths.scene, level->scene);
        same(paths.nav, level->nav);
    }
}

// Every level loads as a scene of the build, with its navigation mesh; its spawn points stand on
// the mesh and reach each other over it.
TEST_F(LevelGenerator, EveryLevelLoadsWithSpawnPointsOnAConnectedMesh) {
    const std::vector<fs::path> files = levelgen::LevelDescriptions(kContent);
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        std::string name = file.filename().string();
        // Cuts the 11 characters of the ending: "Small.level.json" has 16 and leaves "Small". The
        // stem alone would keep ".level".
        name.resize(name.size() - std::string(".level.json").size());
        SCOPED_TRACE(name);
        ASSERT_GE(engine::Scenes::BuildIndexOf(name), 0) << name << " is not in scenes/index.json";
        ASSERT_TRUE(engine::Scenes::Load(name));
        client_->Advance(1.0 / 60.0);
        ASSERT_EQ(engine::Scenes::Active()->Name(), name);
        ASSERT_TRUE(engine::NavMesh::IsLoaded());
        // Finds the points by the tag the scene writer gives them, so this also checks that the
        // tag survives loading.
        const std::vector<engine::Ref<engine::SceneObject>> spawns = engine::FindAllWithTag("SpawnPoint");
        ASSERT_GE(spawns.size(), 1u);
        std::vector<glm::vec3> points;
        for (const auto& spawn : spawns) points.push_back(spawn->GetTransform().Position());
        for (const glm::vec3& p : points) {
            // The tolerance allows for a mesh surface that is not exactly at the point's height.
            const std::optional<engine::NavMeshHit> hit = engine::NavMesh::SamplePosition(p, 0.6f);
            EXPECT_TRUE(hit) << "spawn point at " << p.x << ", " << p.y << ", " << p.z << " is off the mesh";
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Starts after i so that each pair is tried once: three points give 0-1, 0-2 and 1-2.
            // A level with one point has no pair to check.
            for (std::size_t j = i + 1; j < points.size(); ++j) {
                EXPECT_EQ(engine::NavMesh::CalculatePath(points[i], points[j]).status, engine::NavPathStatus::Complete)
                    << "no path between spawn points " << i << " and " << j;
            }
        }
    }
}

// A broken description fails with its file and the item at fault, and writes nothing.
TEST_F(LevelGenerator, BrokenDescriptionsFailNamingTheirFileAndItem) {
    // The floor comes first in each case and so is items[0]; whatever a case adds is counted from
    // items[1], which is where the numbers in the expected messages come from.
    const std::string floor = R"({"kind": "floor", "size": [30, 30]})";
    const std::string spawn = R"({"kind": "spawn", "position": [0, 0]})";
    // `items` is a string of its own because it is put together from pieces; the rest are
    // literals. `expected` has to appear somewhere in the messages and need not be the only one.
    struct Case {
        const char* what;
        std::string items;
        const char* kind;
        const char* expected;
    };
    // Positions are given as ground pairs and reported with the height between them, [5, 5] as [5,
    // 0, 5]. In the walled-in case the room without doors is items[1] and the spawn inside it
    // items[2]; both spawns are on the mesh, and the one reported is items[3], outside.
    const Case cases[] = {
        {"unknown kind", floor + R"(, {"kind": "tower", "center": [0, 0]}, )" + spawn, "story", "Broken.level.json: items[1]: unknown kind \"tower\""},
        {"spawn inside a box", floor + R"(, {"kind": "cover", "center": [5, 5], "size": [3, 2, 3]}, {"kind": "spawn", "position": [5, 5]})",
         "story", "Broken.level.json: items[2]: the spawn point at [5, 0, 5] is not on the navigation mesh"},
        {"spawn beside the floor", floor + R"(, {"kind": "spawn", "position": [40, 0]})", "story",
         "Broken.level.json: items[1]: the spawn point at [40, 0, 0] is not on the navigation mesh"},
        {"unknown field", floor + R"(, {"kind": "spawn", "position": [0, 0], "facng": 90})", "story",
         "Broken.level.json: items[1]: unknown field \"facng\""},
        {"walled-in spawn", floor + R"(, {"kind": "room", "center": [8, 8], "size": [4, 4]}, {"kind": "spawn", "position": [8, 8]}, )" + spawn,
         "story", "Broken.level.json: items[3]: no path over the navigation mesh"},
        {"waypoint off the mesh", floor + ", " + spawn + R"(, {"kind": "waypoints", "id": "w", "points": [[1, 1], [99, 1]]})", "story",
         "Broken.level.json: items[2].points[1]: the waypoint at [99, 0, 1] is not on the navigation mesh"},
        {"team map without houses", floor + R"(, {"kind": "spawn", "team": 0, "position": [0, 0]})", "team",
         "Broken.level.json: (top): items: a team map needs one spawn house for team 1"},
        {"team spawn without team", floor + ", " + spawn, "team", "Broken.level.json: items[1]: team: missing"},
        {"unknown level kind", floor + ", " + spawn, "arena", "Broken.level.json: (top): kind: unknown kind \"arena\""},
        {"house too small", floor + R"(, {"kind": "spawnHouse", "team": 0, "center": [0, 0], "size": [4, 4], "spawns": 10, "doors": [{"side": "east"}]})",
         "team", "Broken.level.json: items[1]: spawns: 10 spawn points do not fit in the house"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sf_test::TempFolder folder("sf-levelgen");
        const fs::path file = folder / "Broken.level.json";
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // GenerateLevel reads it. A named stream would have to be closed first.
        std::ofstream(file) << R"({"format": "level/1", "name": "Broken", "kind": ")" << c.kind << R"(", "items": [)" << c.items << "]}";
        std::vector<std::string> errors;
        EXPECT_FALSE(levelgen::GenerateLevel(file, kContent, errors));
        EXPECT_NE(Joined(errors).find(c.expected), std::string::npos) << Joined(errors);
        // Position 0 means that the first message opens with the folder's full path and not just
        // the bare file name.
        EXPECT_EQ(Joined(errors).find(folder.Path().string()), 0u) << "errors name the file: " << Joined(errors);
    }
}

// Both ways of adding to a scene are tried in one description, a whole object and a field for the
// generated sun; the second description then aims at an id that doesn't exist.
TEST_F(LevelGenerator, ExtraObjectsAndComponentsJoinTheSceneAndUnknownTargetsFail) {
    sf_test::TempFolder folder("sf-levelgen");
    const fs::path file = folder / "Extra.level.json";
    std::ofstream(file) << R"({"format": "level/1", "name": "Extra", "kind": "story",
        "items": [{"kind": "floor", "size": [20, 20]}, {"kind": "spawn", "position": [2, 2]}],
        "objects": [{"id": "music", "name": "Music", "components": [{"type": "SoundSource"}]}],
        "components": {"sun": [{"type": "Light", "fields": {"intensity": 0.5}}]}})";
    std::vector<std::string> errors;
    const std::optional<levelgen::GeneratedLevel> level = levelgen::GenerateLevel(file, kContent, errors);
    ASSERT_TRUE(level) << Joined(errors);
    EXPECT_NE(level->scene.find("\"id\": \"music\""), std::string::npos);
    EXPECT_NE(level->scene.find("\"intensity\": 0.5"), std::string::npos);
    // Had the extra light been appended beside the generated one, both intensities would be in the
    // text and the check above alone would still pass.
    EXPECT_EQ(level->scene.find("\"intensity\": 1"), std::string::npos) << "the extra field replaces the generated one";

    // Opening the file again empties it, so the first description is replaced as a whole.
    std::ofstream(file) << R"({"format": "level/1", "name": "Extra", "kind": "story",
        "items": [{"kind": "floor", "size": [20, 20]}, {"kind": "spawn", "position": [2, 2]}],
        "components": {"nowhere": [{"type": "Light"}]}})";
    // Drops whatever the first run left, so that the messages searched below are those of the
    // second run.
    errors.clear();
    // The scene writer reports the unknown id while still returning its text; this checks that
    // GenerateLevel turns the report into a failure.
    EXPECT_FALSE(levelgen::GenerateLevel(file, kContent, errors));
    EXPECT_NE(Joined(errors).find("components.nowhere: no object of that id in the level"), std::string::npos) << Joined(errors);
}

// A still prop of the level's objects (a puzzle block) is walked around, not into: the mesh leaves
// room around its obstacle box, which adds nothing to the level's geometry.
TEST_F(LevelGenerator, NavigationObstaclesKeepTheMeshAwayWithoutGeometry) {
    sf_test::TempFolder folder("sf-levelgen");
    const fs::path file = folder / "Props.level.json";
    // Puts `extra` straight after the spawn item inside the list, so a text that isn't empty has
    // to bring its own leading comma.
    const auto make = [&](const std::string& extra) {
        std::ofstream(file) << R"({"format": "level/1", "name": "Props", "kind": "story",
            "items": [{"kind": "floor", "size": [20, 20]}, {"kind": "spawn", "position": [6, 6]})" + extra + "]}";
        std::vector<std::string> errors;
        std::optional<levelgen::GeneratedLevel> level = levelgen::GenerateLevel(file, kContent, errors);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns
        // one. The callers' ASSERT below stops the test if either level is missing.
        EXPECT_TRUE(level) << Joined(errors);
        return level;
    };
    const auto plain = make("");
    const auto props = make(R"(, {"kind": "navObstacle", "center": [0, 0], "size": [3, 1, 0.6]})");
    ASSERT_TRUE(plain && props);
    // The two descriptions differ in the obstacle alone, so equal mesh bytes and different
    // navigation bytes show where it took effect.
    EXPECT_EQ(props->gltf, plain->gltf);
    EXPECT_NE(props->nav, plain->nav);

    std::string error;
    const auto nav = engine::NavMeshData::Read(std::as_bytes(std::span(props->nav.data(), props->nav.size())), error);
    ASSERT_TRUE(nav) << error;
    ASSERT_TRUE(engine::NavMesh::Load(*nav));
    // The obstacle reaches from -1.5 to 1.5 in x and from -0.3 to 0.3 in z. A search of 0.2 from
    // the middle stays inside it, while the point at z = 2 below is well clear.
    EXPECT_FALSE(engine::NavMesh::SamplePosition({0, 0, 0}, 0.2f)) << "the obstacle's middle is off the mesh";
    EXPECT_TRUE(engine::NavMesh::SamplePosition({0, 0, 2}, 0.2f));
    // The straight line between these points runs through the obstacle's middle, so a path of only
    // its two ends would mean the obstacle was ignored.
    const engine::NavMeshPath path = engine::NavMesh::CalculatePath({0, 0, -2}, {0, 0, 2});
    ASSERT_GE(path.corners.size(), 3u) << "the way across bends around the obstacle";
    for (const glm::vec3& corner : path.corners) {
        // A corner is inside only when both x and z are within the half sizes; passing beside the
        // box at z = 0 is fine.
        EXPECT_FALSE(std::abs(corner.x) < 1.5f && std::abs(corner.z) < 0.3f) << corner.x << ", " << corner.z;
    }
    // The mesh was loaded through static calls and not with a scene, so it is taken away by hand
    // before the rest of the test.
    engine::NavMesh::Clear();

    // The same obstacle turned by 45 degrees has to be refused, with a message that names it as
    // items[2], after the floor and the spawn.
    std::ofstream(file) << R"({"format": "level/1", "name": "Props", "kind": "story",
        "items": [{"kind": "floor", "size": [20, 20]}, {"kind": "spawn", "position": [6, 6]},
                  {"kind": "navObstacle", "center": [0, 0], "size": [3, 1, 0.6], "facing": 45}]})";
    std::vector<std::string> errors;
    EXPECT_FALSE(levelgen::GenerateLevel(file, kContent, errors));
    EXPECT_NE(Joined(errors).find("items[2]"), std::string::npos) << Joined(errors);
}

TEST_F(LevelGenerator, WrittenLevelsLandWhereTheScenesLookForThem) {
    sf_test::TempFolder folder("sf-levelgen");
    const fs::path file = folder / "Small.level.json";
    std::ofstream(file) << R"({"format": "level/1", "name": "Small", "kind": "story",
        "items": [{"kind": "floor", "size": [20, 20]}, {"kind": "spawn", "position": [2, 2]}]})";
    std::vector<std::string> errors;
    const std::optional<levelgen::GeneratedLevel> level = levelgen::GenerateLevel(file, kContent, errors);
    ASSERT_TRUE(level) << Joined(errors);
    std::string error;
    ASSERT_TRUE(levelgen::WriteLevel(*level, folder.Path(), error)) << error;
    // Reading gives an optional, and an empty one never equals a string, so a file that is missing
    // fails here just like one with other bytes.
    EXPECT_EQ(base::ReadWholeFile(folder / "Resources/Meshes/Levels/Small.gltf"), level->gltf);
    EXPECT_EQ(base::ReadWholeFile(folder / "scenes/Small.scene.json"), level->scene);
    EXPECT_EQ(base::ReadWholeFile(folder / "scenes/Small.nav"), level->nav);
    // The scene names its mesh by the path below Resources without the ending, so this has to
    // agree with where the .gltf file was found above.
    EXPECT_NE(level->scene.find("\"res:Meshes/Levels/Small\""), std::string::npos);
}

}  // namespace
