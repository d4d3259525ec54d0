/*
 * Drives scene loads frame by frame and checks what a LoadOperation reports and when one scene
 * replaces another. An asynchronous load prepares its objects over several frames, stops at 0.9
 * until activation is allowed, and then swaps scenes within one frame. Until that swap, or after a
 * failure, the old scene stays active. Calls() and the Loaded and Unloaded events supply the order
 * that is checked.
 */
#include "ContentTestSupport.h"

#include <engine/core/SceneObject.h>

using namespace contenttest;
using engine::Ref;
using engine::SceneObject;

namespace {

class ScenesAsync : public ContentTest {};

// Builds a scene of n root objects named by prefix and number, such as f0, f1 and f2 for "f" and
// 3, each with one Probe; n = 0 gives an empty but valid array.
std::string ManyProbes(const std::string& prefix, int n) {
    std::string objects;
    for (int i = 0; i < n; ++i) {
        objects += std::string(i == 0 ? "" : ",") + R"({"id": ")" + prefix + std::to_string(i) + R"(", "components": [{"type": "Probe"}]})";
    }
    return R"({"format": "scene/1", "objects": [)" + objects + "]}";
}

TEST_F(ScenesAsync, ReportsProgressActivatesWhenAllowedAndKeepsPersistentObjects) {
    folder.Scene("First", ManyProbes("f", 3));
    folder.Scene("Second", ManyProbes("s", 200));
    ASSERT_TRUE(engine::Scenes::Load("First"));
    Frame();
    Frame();  // their OnStart
    const Ref<SceneObject> keeper = SceneObject::Create("Keeper");
    engine::KeepAcrossScenes(keeper);
    const Ref<SceneObject> old = engine::FindObject("f0");
    ASSERT_TRUE(old);

    std::vector<std::string> events;
    // The listeners write into the local events vector, so they must be removed before the test
    // ends.
    const auto loaded = engine::Scenes::Loaded().AddListener(
        [&](Ref<engine::Scene> s) { events.push_back("loaded " + s->Name() + " " + std::to_string(s->BuildIndex())); });
    const auto unloaded = engine::Scenes::Unloaded().AddListener(
        [&](Ref<engine::Scene> s) { events.push_back("unloaded " + s->Name() + " " + std::to_string(s->BuildIndex())); });

    const Ref<engine::LoadOperation> op = engine::Scenes::LoadAsync("Second");
    op->SetAllowActivation(false);
    // Drops the hooks of the first scene, so that the later count covers only the switch.
    Calls().clear();
    std::vector<double> progress;
    // Stops at 0.9, or after 20 frames so that a stalled load fails instead of hanging. At 64
    // objects a frame, 200 need four batches: 64, 128, 192, 200.
    for (int i = 0; i < 20 && (progress.empty() || progress.back() < 0.9); ++i) {
        Frame();
        progress.push_back(op->Progress());
    }
    ASSERT_GE(progress.size(), 3u) << "200 objects take several frames at 64 per frame";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LT(progress.front(), 0.9);
    EXPECT_DOUBLE_EQ(progress.back(), 0.9);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(op->IsDone()) << "waits for allowActivation";
    EXPECT_TRUE(Calls().empty()) << "nothing of the new scene runs before activation";
    EXPECT_EQ(engine::Scenes::Active()->Name(), "First");
    EXPECT_TRUE(old);

    op->SetAllowActivation(true);
    Frame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(op->Failed());
    EXPECT_DOUBLE_EQ(op->Progress(), 1.0);
    EXPECT_EQ(engine::Scenes::Active()->Name(), "Second");
    EXPECT_FALSE(old) << "the old scene's objects are gone";
    EXPECT_TRUE(keeper) << "objects kept across scenes stay";
    EXPECT_EQ(Calls().size(), 200u + 3u) << "200 OnCreate, then OnDestroyed of the old scene's three";
    EXPECT_EQ(events, (std::vector<std::string>{"unloaded First 0", "loaded Second 1"}));
    engine::Scenes::Loaded().RemoveListener(loaded);
    engine::Scenes::Unloaded().RemoveListener(unloaded);
}

TEST_F(ScenesAsync, AFailedLoadIsDoneWithErrorsAndKeepsTheActiveScene) {
    folder.Scene("Good", ManyProbes("g", 1));
    folder.Scene("Bad", R"({"format": "scene/1", "objects": [{"id": "x", "components": [{"type": "Nope"}]}]})");
    ASSERT_TRUE(engine::Scenes::Load("Good"));
    Frame();
    base::LogCapture log;
    const Ref<engine::LoadOperation> op = engine::Scenes::LoadAsync("Bad");
    Frame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(op->Failed());
    ASSERT_FALSE(op->Errors().empty());
    EXPECT_EQ(op->Errors()[0].path, "objects[0].components[0].type");
    EXPECT_EQ(engine::Scenes::Active()->Name(), "Good");
    EXPECT_TRUE(engine::FindObject("g0"));
    // An unknown name fails within the call itself, so no frame is needed before checking.
    const Ref<engine::LoadOperation> missing = engine::Scenes::LoadAsync("Nowhere");
    EXPECT_TRUE(missing->Failed());
    EXPECT_TRUE(log.Contains("no such scene"));
}

}  // namespace
