#include <engine/navigation/NavAgent.h>

#include <base/Log.h>
#include <engine/content/CheckContent.h>
#include <engine/content/Scenes.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

#include "../ContentTestSupport.h"
#include "NavTestLevel.h"

namespace engine {
namespace {

using SceneNavMesh = contenttest::ContentTest;

constexpr const char* kLevel = R"({"format": "scene/1", "objects": [
    {"id": "bot", "name": "Bot", "position": [-10, 0, 15],
     "components": [{"type": "NavAgent", "fields": {"speed": 5, "stoppingDistance": 1.5, "radius": 0.4}}]}]})";
constexpr const char* kPlain = R"({"format": "scene/1", "objects": [{"id": "p", "components": [{"type": "Probe"}]}]})";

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
    for (int i = 0; i < 300 && agent->HasPath(); ++i) Frame();
    EXPECT_FALSE(agent->HasPath());
    EXPECT_NEAR(glm::distance(bot->GetTransform().Position(), glm::vec3(10, 0, 15)), 1.5f, 0.3f);

    ASSERT_TRUE(Scenes::Load("Plain"));
    Frame();
    EXPECT_FALSE(NavMesh::IsLoaded()) << "the last level's mesh stayed";

    base::LogCapture log;
    ASSERT_TRUE(Scenes::Load("Broken"));
    Frame();
    EXPECT_FALSE(NavMesh::IsLoaded());
    EXPECT_TRUE(log.Contains("Broken.nav: navigation mesh file is truncated", base::LogLevel::Error));
}

TEST_F(SceneNavMesh, CheckContentReadsEveryMeshAndWantsItsScene) {
    ASSERT_TRUE(test::WalledLevel().has_value());
    folder.Scene("Level", kLevel);
    folder.Scene("Broken", kPlain);
    WriteMesh(folder, "scenes/Level.nav", test::WalledLevel()->Bytes());
    WriteMesh(folder, "scenes/Orphan.nav", test::WalledLevel()->Bytes());
    folder.Write("scenes/Broken.nav", "SFNAVMSH but not really");
    const ContentCheckReport report = CheckContent(folder.Root());
    std::string all;
    for (const ContentError& e : report.errors) all += e.Text() + "\n";
    EXPECT_NE(all.find("Orphan.nav: no scene Orphan.scene.json beside this navigation mesh"), std::string::npos) << all;
    EXPECT_NE(all.find("Broken.nav: not a navigation mesh file"), std::string::npos) << all;
    EXPECT_EQ(all.find("Level.nav"), std::string::npos) << all;
    EXPECT_EQ(report.errors.size(), 2u) << all;
}

}  // namespace
}  // namespace engine
