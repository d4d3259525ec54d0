// The story HUD markers: the border rule as a table of screen points, a reach marker's distance,
// an enemy marker following its target off screen and back and hiding when it is gone, and the
// HUD's marker per enemy made at its start and removed at its death.
#include "../../tests/TestClient.h"

#include <game/hud/LevelUI.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/Indicator/BorderRule.h>
#include <game/match/Indicator/EnemyTargetIndicator.h>
#include <game/match/Indicator/ReachPointIndicator.h>
#include <game/player/DeathMatch/MyPlayerController.h>

#include <engine/core/SceneObject.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Each row goes through PlaceOnBorder with the same canvas and inset, so the rows differ only in
// point and scale. The helper SignedAngleAboutZ is checked on its own at the end.
TEST(TargetIndicators, TheBorderRulePlacesMarkersOverOrAroundTheScreen) {
    struct Case {
        const char* name;
        // x and y are canvas units with the origin at the lower left; z only matters by its sign,
        // negative meaning behind the camera. The expected position has z 0, but the loop compares
        // only x and y.
        glm::vec3 point;
        // The canvas size is multiplied by x for both limits: with {2, 1} they are 2000 and 1000,
        // so (1500, 900) counts as on screen. Were y used for the height, 900 would exceed 500 and
        // the row would fail.
        glm::vec2 scale;
        bool onScreen;
        glm::vec3 at;
        // Degrees turned from straight up, counter-clockwise positive: left is 90, right is -90.
        // For the mirrored point the direction from the centre (500, 250) is (-800, -450);
        // reaching y = 20 takes 230/450 of it, giving x = 500 - 800 * 0.511 = 91.11 and an angle
        // of 119.36.
        float arrow;
    };
    // A canvas of 1000 x 500, markers 20 units inside its border.
    const Case cases[] = {
        {"on screen", {300, 200, 5}, {1, 1}, true, {300, 200, 0}, 0},
        {"exactly on the right border", {1000, 250, 5}, {1, 1}, true, {1000, 250, 0}, 0},
        {"the horizontal scale bounds both axes", {1500, 900, 5}, {2, 1}, true, {1500, 900, 0}, 0},
        {"off to the right", {1500, 250, 5}, {1, 1}, false, {980, 250, 0}, -90},
        {"off to the left", {-500, 250, 5}, {1, 1}, false, {20, 250, 0}, 90},
        {"off the top", {500, 1000, 5}, {1, 1}, false, {500, 480, 0}, 0},
        {"off the bottom", {500, -200, 5}, {1, 1}, false, {500, 20, 0}, 180},
        // Behind the camera the point is mirrored first: (-300, -200) leaves through the bottom.
        {"behind the camera", {300, 200, -5}, {1, 1}, false, {91.11f, 20, 0}, 119.36f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BorderPlacement placed = PlaceOnBorder(c.point, {1000, 500}, c.scale, 20);
        EXPECT_EQ(placed.onScreen, c.onScreen);
        EXPECT_NEAR(placed.position.x, c.at.x, 0.05f);
        EXPECT_NEAR(placed.position.y, c.at.y, 0.05f);
        // The arrow angle is compared only for off-screen rows, first by size alone, because 180
        // and -180 are the same rotation.
        if (!c.onScreen) {
            EXPECT_NEAR(std::abs(placed.arrowDegrees), std::abs(c.arrow), 0.05f);
        }
        // The sign is what tells left from right, so it is checked separately, except at 0 and 180
        // where either sign is valid.
        if (!c.onScreen && c.arrow != 0 && std::abs(c.arrow) != 180) {
            EXPECT_EQ(placed.arrowDegrees < 0, c.arrow < 0);
        }
    }
    // A zero-length vector has no direction; the result must be 0 and not NaN.
    EXPECT_FLOAT_EQ(SignedAngleAboutZ({0, 0, 0}, {1, 0, 0}), 0.0f);
    EXPECT_NEAR(SignedAngleAboutZ({1, 0, 0}, {0, 1, 0}), 90.0f, 1e-4f);
    EXPECT_NEAR(SignedAngleAboutZ({0, 1, 0}, {1, 0, 0}), -90.0f, 1e-4f);
}

struct Hud {
    Ref<ui::Canvas> canvas;
    Ref<LevelUI> ui;
    Ref<SceneObject> camera;

    // LevelUI sits on a child of the canvas object, which lets a test tell whether a marker was
    // parented to the canvas or to the view.
    explicit Hud(engine::Client& client) {
        client.GetTags().Define("MainCamera");
        camera = SceneObject::Create("Main Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<engine::Camera>();
        const Ref<SceneObject> root = SceneObject::Create("HUD");
        root->AddComponent<ui::Rect>()->SetSizeDelta({1920, 1080});
        canvas = root->AddComponent<ui::Canvas>();
        ui = SceneObject::Create("HudView", root)->AddComponent<LevelUI>();
        ui->canvas = canvas;
    }
};

// The root is left inactive, so a marker found active later must have been switched on by the HUD.
// The arrow starts inactive too, matching a target that is on screen.
Ref<EnemyTargetIndicator> EnemyMarkerTemplate() {
    const Ref<SceneObject> root = SceneObject::Create("EnemyMarker");
    root->AddComponent<ui::Rect>()->SetSizeDelta({40, 40});
    const Ref<EnemyTargetIndicator> marker = root->AddComponent<EnemyTargetIndicator>();
    marker->TargetIndicatorImage = SceneObject::Create("OnScreen", root)->AddComponent<ui::Image>();
    marker->OffScreenTargetIndicator = SceneObject::Create("Arrow", root)->AddComponent<ui::Image>();
    marker->OffScreenTargetIndicator->Owner()->SetActive(false);
    root->SetActive(false);
    return marker;
}

TEST(TargetIndicators, AnEnemyMarkerFollowsItsTargetOffScreenAndBackAndGoesWithIt) {
    RunGameClient([](engine::Client& client) {
        Hud hud(client);
        hud.ui->TargetIndicatorPrefab = EnemyMarkerTemplate();
        const Ref<SceneObject> enemy = SceneObject::Create("Enemy");
        enemy->GetTransform().SetPosition({0, 0, 10});
        hud.ui->AddTargetIndicator(enemy);
        ASSERT_EQ(hud.ui->targetIndicators.size(), 1U);
        const Ref<EnemyTargetIndicator> marker = hud.ui->targetIndicators[0];
        EXPECT_EQ(marker->Owner()->GetTransform().Parent(), hud.canvas->Owner());
        EXPECT_TRUE(marker->Owner()->IsActiveSelf());
        client.Advance(0.02);
        EXPECT_TRUE(marker->TargetIndicatorImage->IsEnabled());
        EXPECT_FALSE(marker->OffScreenTargetIndicator->Owner()->IsActiveSelf());
        // Kept to prove that the marker really moves once the target is behind the camera.
        const glm::vec3 ahead = marker->Owner()->GetTransform().Position();

        enemy->GetTransform().SetPosition({0, 0, -10});  // behind the camera
        client.Advance(0.02);
        // The two images are switched differently: the on-screen one by its component's enabled
        // flag, the arrow by its object's active flag.
        EXPECT_FALSE(marker->TargetIndicatorImage->IsEnabled());
        EXPECT_TRUE(marker->OffScreenTargetIndicator->Owner()->IsActiveSelf());
        EXPECT_NE(marker->Owner()->GetTransform().Position(), ahead);

        enemy->GetTransform().SetPosition({0, 0, 10});
        client.Advance(0.02);
        EXPECT_TRUE(marker->TargetIndicatorImage->IsEnabled());
        EXPECT_FALSE(marker->OffScreenTargetIndicator->Owner()->IsActiveSelf());

        // A target gone without its death hides both images; its death removes the marker.
        engine::DestroyNow(enemy);
        client.Advance(0.02);
        EXPECT_FALSE(marker->TargetIndicatorImage->IsEnabled());
        // Here the arrow's component flag is read, unlike the checks above, which read its
        // object's active flag.
        EXPECT_FALSE(marker->OffScreenTargetIndicator->IsEnabled());
        const Ref<SceneObject> other = SceneObject::Create("Other");
        hud.ui->RemoveTargetIndicator(other);
        EXPECT_EQ(hud.ui->targetIndicators.size(), 1U) << "a target without a marker changes nothing";
        // The target was already destroyed, so the lookup has to match a marker by a reference to
        // a dead object.
        hud.ui->RemoveTargetIndicator(marker->target);
        client.Advance(0.02);
        EXPECT_TRUE(hud.ui->targetIndicators.empty());
        // Either outcome counts as removed: the marker has lost its owner, or the owner is marked
        // destroyed.
        EXPECT_TRUE(!marker->Owner() || marker->Owner()->IsDestroyed());
    });
}

// The distance text and the marker's movement depend on different things: the text needs only
// targetPlayer, while the position also needs the level's local player controller. The test
// supplies them one after the other.
TEST(TargetIndicators, AReachMarkerShowsTheDistanceInWholeMetresOnlyMovingWithALocalPlayer) {
    RunGameClient([](engine::Client& client) {
        Hud hud(client);
        const Ref<SceneObject> root = SceneObject::Create("ReachMarker", hud.canvas->Owner());
        root->AddComponent<ui::Rect>()->SetSizeDelta({80, 80});
        const Ref<ReachPointIndicator> marker = root->AddComponent<ReachPointIndicator>();
        marker->TargetIndicatorImage = SceneObject::Create("OnScreen", root)->AddComponent<ui::Image>();
        marker->OffScreenTargetIndicator = SceneObject::Create("Arrow", root)->AddComponent<ui::Image>();
        marker->distanceText = SceneObject::Create("Distance", root)->AddComponent<ui::Label>();
        const Ref<SceneObject> point = SceneObject::Create("Point");
        // The player stays at the origin, so the distance is 12.9 and the expected "12m" shows
        // that the fraction is dropped; rounding would give "13m".
        point->GetTransform().SetPosition({0, 0, 12.9f});
        marker->InitialiseTargetIndicator(point, hud.canvas);
        marker->targetPlayer = SceneObject::Create("Player");
        client.Advance(0.02);
        const glm::vec3 before = root->GetTransform().Position();
        marker->UpdateTargetIndicator();
        EXPECT_EQ(marker->distanceText->Text(), "12m");
        EXPECT_EQ(root->GetTransform().Position(), before) << "no local player: the marker stays";

        const Ref<LevelManager> level = SceneObject::Create("Level")->AddComponent<LevelManager>();
        // The level is disabled and serves here only to hold the local player controller.
        level->SetEnabled(false);
        level->localPlayerController = marker->targetPlayer->AddComponent<MyPlayerController>();
        // Point, player and camera are unchanged since the last call, so a new position can only
        // come from the local player now being set.
        marker->UpdateTargetIndicator();
        EXPECT_NE(root->GetTransform().Position(), before);
        // Unlike in the enemy template, the arrow was not deactivated during setup, so the
        // marker's own code must have turned it off.
        EXPECT_FALSE(marker->OffScreenTargetIndicator->Owner()->IsActiveSelf());
    });
}

}  // namespace
}  // namespace game::test
