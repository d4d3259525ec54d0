// The compass, the screen-edge marker and the head-shot trigger.
#include <game/core/GameManager.h>
#include <game/hud/CompassBar.h>
#include <game/hud/HeadshotEffect.h>
#include <game/hud/KillShotUI.h>
#include <game/hud/LevelUI.h>
#include <game/hud/TargetIndicator.h>
#include <game/player/HealthController.h>

#include <character/DamageReceiver.h>

#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Canvas.h>

#include <gtest/gtest.h>

#include "../../tests/TestClient.h"

namespace game {
namespace {

using engine::Ref;
using engine::SceneObject;

// Each heading goes through SnapHeading first and HeadingText second, as a pair. The snap rounds
// heading / 5 to a whole number and multiplies back: 132.4 / 5 = 26.48 gives 26, so 130, while 133
// / 5 = 26.6 gives 27, so 135, which is named SE. An exact half goes to the even multiple: 2.5 / 5
// = 0.5 becomes 0 and reads N, but 7.5 / 5 = 1.5 becomes 2 and reads 10.
TEST(HudWidgets, TheCompassSnapsToFiveDegreesTiesToEvenAndNamesTheMainHeadings) {
    const std::vector<std::pair<double, std::string>> cases = {
        {132.4, "130"}, {133.0, "SE"}, {357.6, "N"}, {2.4, "N"}, {2.5, "N"}, {7.5, "10"}, {125.0, "125"}, {263.0, "265"}, {269.0, "W"},
    };
    for (const auto& [heading, text] : cases) {
        EXPECT_EQ(CompassBar::HeadingText(CompassBar::SnapHeading(heading)), text) << heading;
    }
    EXPECT_EQ(CompassBar::SnapHeading(2.5), 0);
    // The snap does not wrap: 357.6 / 5 = 71.52 rounds to 72, so 360 comes back and not 0.
    // HeadingText therefore has to name both 0 and 360 as N.
    EXPECT_EQ(CompassBar::SnapHeading(357.6), 360);
    // HeadingText does no snapping of its own. 268 is close to W at 270, yet a value passed in
    // directly is printed as it is.
    EXPECT_EQ(CompassBar::HeadingText(268), "268");
}

// Covers the target's whole cycle: set, follow for a frame, clear, and prove that the follow has
// stopped. The strip object carries both the rectangle and the raw image, so switching it off
// hides the picture as a whole.
TEST(HudWidgets, TheCompassFollowsItsTargetAndHidesWithoutOne) {
    test::RunGameClient([](engine::Client& client) {
        const auto object = SceneObject::Create("Compass");
        const auto strip = SceneObject::Create("Strip");
        strip->AddComponent<ui::Rect>();
        const auto compass = object->AddComponent<CompassBar>();
        compass->compassUI = strip;
        compass->compassRawImage = strip->AddComponent<ui::RawImage>();
        compass->compassDirectionText = SceneObject::Create("Heading")->AddComponent<ui::Label>();
        EXPECT_EQ(CompassBar::intance, compass);
        const auto player = SceneObject::Create("Player");
        // A yaw of 90 degrees is a quarter turn, so the heading reads E and the picture's
        // horizontal offset is 90 / 360 = 0.25.
        player->GetTransform().SetEulerAngles({0, 90, 0});
        compass->SetCompassTarget(player);
        client.Advance(0.02);
        EXPECT_TRUE(strip->IsActiveSelf());
        EXPECT_EQ(compass->compassDirectionText->Text(), "E");
        EXPECT_NEAR(compass->compassRawImage->UvRect().x, 0.25f, 1e-4);
        // An empty reference is a valid argument and means no target. The strip must hide within
        // this call, since no frame is stepped before the checks.
        compass->SetCompassTarget({});
        EXPECT_FALSE(strip->IsActiveSelf());
        EXPECT_FALSE(compass->isWorking);
        EXPECT_EQ(compass->targetPlayer, player) << "the last target stays stored";
        // The stored target is turned to a new heading on purpose. If the bar still followed it,
        // the label would leave E after the next frame.
        player->GetTransform().SetEulerAngles({0, 180, 0});
        client.Advance(0.02);
        EXPECT_EQ(compass->compassDirectionText->Text(), "E") << "no work without a target";
    });
}

// MarkerPosition is called with plain values here, so no camera or scene is needed. A point in
// front keeps its place, clamped by half the marker's size: x stays within 20 to 1900 and y within
// 10 to 1070. A point behind goes to the side edge opposite its half of the screen and keeps its
// height.
TEST(HudWidgets, AMarkerBehindTheViewerIsPinnedToTheOtherEdgeAndKeptOnTheScreen) {
    const glm::vec2 screen{1920, 1080};
    const glm::vec2 half{20, 10};
    struct Case {
        glm::vec3 point;
        bool behind;
        glm::vec2 expected;
    };
    const std::vector<Case> cases = {
        {{500, 400, 10}, false, {500, 400}},
        {{500, 400, -10}, true, {1900, 400}},   // left of the middle, behind: right edge
        {{1500, 400, -10}, true, {20, 400}},    // right of the middle, behind: left edge
        {{960, 400, -10}, true, {20, 400}},     // the middle itself counts as the right half
        {{-300, 2000, 10}, false, {20, 1070}},  // clamped into the screen
        {{5000, -50, 10}, false, {1900, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TargetIndicator::MarkerPosition(c.point, c.behind, screen, half), c.expected) << c.point.x << "," << c.point.y;
    }
}

// The enemy stands 12.9 along z from a viewer that is left where it was created. The expected 12m
// shows that the fraction is cut off, because rounding would give 13m.
TEST(HudWidgets, AMarkerShowsTheDistanceInWholeMetres) {
    test::RunGameClient([](engine::Client& client) {
        // The tag is defined before the camera object takes it in SetTag, and the camera is in
        // place before the first frame runs the marker.
        client.GetTags().Define("MainCamera");
        const auto camera = SceneObject::Create("Main Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<engine::Camera>();
        const auto viewer = SceneObject::Create("Viewer");
        const auto marker = viewer->AddComponent<TargetIndicator>();
        const auto image = SceneObject::Create("Marker");
        image->AddComponent<ui::Rect>()->SetSizeDelta({40, 20});
        marker->img = image->AddComponent<ui::Image>();
        marker->meter = SceneObject::Create("Meter")->AddComponent<ui::Label>();
        marker->target = SceneObject::Create("Enemy");
        marker->target->GetTransform().SetPosition({0, 0, 12.9f});
        client.Advance(0.02);
        EXPECT_EQ(marker->meter->Text(), "12m");
    });
}

// Hits on the hit zone of a living character show nothing; the hit that finds it dead shows
// the head-shot banner, and later hits on the dead character show no second one.
TEST(HudWidgets, TheHitThatFindsTheCharacterDeadShowsOneHeadShotBanner) {
    // The damage zone and the effect share the head object, while the health sits on its parent. A
    // hit therefore enters at the head, and the effect must look upwards to learn whether the
    // character is dead.
    test::RunGameClient([](engine::Client& client) {
        GameManager::currentGameMode(GameMode::DeathMatch);
        const Ref<LevelUI> hud = SceneObject::Create("HUD")->AddComponent<LevelUI>();
        hud->killShotPrefab = "UI/KillShotBanner";
        hud->KillShotContent = SceneObject::Create("Banners");
        const Ref<SceneObject> character = SceneObject::Create("Enemy");
        const Ref<HealthController> health = character->AddComponent<HealthController>();
        const Ref<SceneObject> head = SceneObject::Create("Head", character);
        const Ref<kit::DamageReceiver> zone = head->AddComponent<kit::DamageReceiver>();
        const Ref<HeadshotEffect> effect = head->AddComponent<HeadshotEffect>();
        // One frame has to pass before the effect is expected to have found the parent's health
        // controller.
        client.Advance(0.02);
        EXPECT_EQ(effect->playerHealthController.Get(), health.Get());
        // Reads the text of the newest banner, or an empty string when the container has no
        // children, so that "no banner" can be compared like a text.
        const auto banner = [&] {
            const auto children = hud->KillShotContent->GetTransform().Children();
            return children.empty() ? std::string() : children.back()->FindInChildren<KillShotUI>(true)->KillMsgtext->Text();
        };
        // Each hit is followed by one frame, so whatever the effect or the HUD does on its next
        // update has happened before the checks.
        const auto hit = [&](int value) {
            kit::Damage damage(value);
            damage.damageType = "projectileHeadshot";
            zone->TakeDamage(damage);
            client.Advance(0.02);
        };
        // Two hits of 40 leave the character alive and the third, 120 in total, finds it dead.
        // That puts the change between the second and the third hit.
        hit(40);
        hit(40);
        EXPECT_EQ(banner(), "") << "the character lives";
        EXPECT_FALSE(effect->isHeadshot);
        hit(40);
        EXPECT_TRUE(health->IsDead());
        EXPECT_EQ(banner(), "HeadShot");
        // 100 frames of 0.02 s are 2 s, long enough for the banner to be gone. Without this wait,
        // the last check could not tell an old banner from a second one.
        for (int i = 0; i < 100; ++i) client.Advance(0.02);
        EXPECT_EQ(banner(), "") << "the banner has gone";
        hit(40);
        EXPECT_EQ(banner(), "") << "one banner per character";
    });
}

}  // namespace
}  // namespace game
