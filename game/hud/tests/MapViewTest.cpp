// The map view: world-to-picture mapping, the self-centring mini map, flag pairs, the marker
// line, the painted trail and the full-map button, as the values a renderer would draw.
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/hud/UIMap/FlagTrail.h>
#include <game/hud/UIMap/MiniMapManager.h>

#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/InputSystem.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include "../../tests/TestClient.h"

namespace game {
namespace {

using engine::Ref;
using engine::SceneObject;

// An empty parent leaves the object at the top of the scene. The rectangle gets its size here,
// before callers add further UI components that may depend on it.
Ref<SceneObject> UiObject(const std::string& name, const Ref<SceneObject>& parent, glm::vec2 size) {
    const auto object = SceneObject::Create(name);
    if (parent) object->GetTransform().SetParent(parent);
    object->AddComponent<ui::Rect>()->SetSizeDelta(size);
    return object;
}

/// A manager with a 250 × 250 mini map and a 1000 × 1000 full map over a 500 × 500 terrain
/// centred at the origin, a flag template and the full-map popup.
struct Maps {
    // Both pictures start at 100 × 100 on purpose. The tests expect positions that fit 1000 and
    // 250, so the map sizes must come from SetupMiniMap and not from the rectangles made here.
    explicit Maps(engine::Client& c) : client(c) {
        const auto canvas = UiObject("Canvas", {}, {1920, 1080});
        canvas->AddComponent<ui::Canvas>();
        const auto root = SceneObject::Create("Maps");
        manager = root->AddComponent<MiniMapManager>();
        const auto popupObject = UiObject("FullMap", canvas, {1000, 1000});
        manager->globalMapPopup = popupObject->AddComponent<AnimPopup>();
        manager->globalMap = UiObject("Picture", popupObject, {100, 100})->AddComponent<GlobalMap>();
        manager->globalMap->Owner()->AddComponent<ui::Image>();
        // The flag parents hang under the picture and have no size of their own, so flags share
        // the picture's coordinates and move along when it is shifted.
        manager->globalDynamicFlagParent = UiObject("Moving", manager->globalMap->Owner(), {0, 0});
        manager->globalStaticFlagParent = UiObject("Fixed", manager->globalMap->Owner(), {0, 0});
        manager->globalMarkerUI = UiObject("Marker", manager->globalMap->Owner(), {10, 10})->Get<ui::Rect>();
        manager->globalMarkerline = UiObject("Line", manager->globalMap->Owner(), {0, 0})->Get<ui::Rect>();
        const auto mask = UiObject("MiniMap", canvas, {250, 250});
        manager->localMap = UiObject("Picture", mask, {100, 100})->AddComponent<LocalMap>();
        manager->localDynamicFlagParent = UiObject("Moving", manager->localMap->Owner(), {0, 0});
        manager->localStaticFlagParent = UiObject("Fixed", manager->localMap->Owner(), {0, 0});
        manager->localMarkerUI = UiObject("Marker", manager->localMap->Owner(), {10, 10})->Get<ui::Rect>();
        manager->localMarkerline = UiObject("Line", manager->localMap->Owner(), {0, 0})->Get<ui::Rect>();
        const auto flagTemplate = UiObject("Flag", root, {20, 20});
        // The template is switched off so that it does not show as a flag itself. The player and
        // static flags use the same one.
        flagTemplate->SetActive(false);
        manager->playerFlagPrefab = manager->staticFlagPrefab = flagTemplate->AddComponent<MapFlag>();
        centre = SceneObject::Create("Centre");
        // The centre object stays at the origin, which makes the scales easy to follow: 1000 / 500
        // = 2 picture units per world unit on the full map and 250 / 500 = 0.5 on the mini map.
        manager->SetupMiniMap(TerrainInfo{centre, 500, 500}, {}, {250, 250}, {1000, 1000}, engine::Color{0, 0, 0, 1});
        client.Advance(0.02);
    }
    engine::Client& client;
    Ref<MiniMapManager> manager;
    Ref<SceneObject> centre;
};

// The world point (100, 3, -50) uses x and z and drops the height. On the full map it lands at
// (200, -100), on the mini map at (50, -25).
TEST(MapView, WorldPointsMapOntoBothPicturesAndTheMiniMapKeepsItsFocusCentred) {
    test::RunGameClient([](engine::Client& client) {
        Maps m(client);
        // This factor is 250 / 1000 on each axis and turns a full-map position into a mini-map
        // one.
        EXPECT_EQ(m.manager->globalToLocal, glm::vec2(0.25f, 0.25f));
        const auto soldier = SceneObject::Create("Soldier");
        soldier->GetTransform().SetPosition({100, 3, -50});
        const auto pair = m.manager->CreatePlayerFlag(soldier, true);
        // The order within a pair matters to every caller: index 0 is the mini-map flag and index
        // 1 the full-map flag.
        ASSERT_EQ(pair.size(), 2U);
        m.manager->setFocusFlag(pair);
        client.Advance(0.02);
        EXPECT_EQ(pair[1]->rectTransform()->AnchoredPosition(), glm::vec2(200, -100));
        EXPECT_EQ(pair[0]->rectTransform()->AnchoredPosition(), glm::vec2(50, -25));
        // The mini map keeps its focus in the middle by moving the picture the opposite way, so
        // its position is the flag's with both signs turned.
        EXPECT_EQ(m.manager->localMap->Owner()->Get<ui::Rect>()->AnchoredPosition(), glm::vec2(-50, 25));
        // The marker is given in full-map units: (200, -100) × 0.25 = (50, -25).
        m.manager->SetMarkerPos({200, -100});
        EXPECT_EQ(m.manager->localMarkerUI->AnchoredPosition(), glm::vec2(50, -25)) << "the marker lands on the flag";
        // Without a terrain centre every flag sits at the picture's centre.
        m.manager->globalMap->terrainInfo.center = {};
        EXPECT_EQ(m.manager->globalMap->GetMappingPos(pair[1]), glm::vec2(0, 0));
    });
}

// The last argument of CreateDynamicFlag ties the pair to the crate's active state, so both flags
// go off and come back with it after a frame.
TEST(MapView, AFlagTiedToItsTargetFollowsTheTargetsActiveStateAndPairsGoAway) {
    test::RunGameClient([](engine::Client& client) {
        Maps m(client);
        const auto crate = SceneObject::Create("Crate");
        const auto pair = m.manager->CreateDynamicFlag(crate, m.manager->playerFlagPrefab, m.manager->playerFlagPrefab, true);
        ASSERT_EQ(pair.size(), 2U);
        client.Advance(0.02);
        EXPECT_TRUE(pair[0]->Owner()->IsActiveSelf());
        crate->SetActive(false);
        client.Advance(0.02);
        EXPECT_FALSE(pair[0]->Owner()->IsActiveSelf());
        EXPECT_FALSE(pair[1]->Owner()->IsActiveSelf());
        crate->SetActive(true);
        client.Advance(0.02);
        // The flag returns after its own object was switched off, so the check on the target has
        // to go on while the flag is hidden.
        EXPECT_TRUE(pair[0]->Owner()->IsActiveSelf());
        m.manager->DestoryDynamicFlag(pair, true);
        // Both lists are empty before any frame runs. The objects themselves are checked after the
        // next frame, where the references held by the pair have turned empty.
        EXPECT_TRUE(m.manager->localMap->dynamicFlags.empty());
        EXPECT_TRUE(m.manager->globalMap->dynamicFlags.empty());
        m.manager->DestoryDynamicFlag({}, true);  // an empty pair only refreshes
        client.Advance(0.02);
        EXPECT_FALSE(pair[0]) << "the flag objects were destroyed";
    });
}

// The line goes from (-100, 300) to (200, -100), a difference of (300, -400). Its length is
// therefore 500 and its angle about -53.13 degrees.
TEST(MapView, TheMarkerLineRunsFromTheMarkerToTheMarkerTarget) {
    test::RunGameClient([](engine::Client& client) {
        Maps m(client);
        // Called before any player flag exists. It has to leave the line at zero size instead of
        // reaching for a target that is not there.
        m.manager->UpdateMarkerUI();
        EXPECT_EQ(m.manager->globalMarkerline->SizeDelta(), glm::vec2(0, 0)) << "no marker target yet";
        const auto soldier = SceneObject::Create("Soldier");
        soldier->GetTransform().SetPosition({100, 0, -50});
        const auto pair = m.manager->CreatePlayerFlag(soldier, true);
        m.manager->SetMarkerPos({-100, 300});
        client.Advance(0.02);  // the flag's placement redraws the line
        const glm::vec2 from{-100, 300};
        const glm::vec2 to{200, -100};
        EXPECT_NEAR(m.manager->globalMarkerline->SizeDelta().x, glm::distance(from, to), 1e-3);
        EXPECT_EQ(m.manager->globalMarkerline->SizeDelta().y, 5.0f);
        const float angle = glm::degrees(std::atan2(to.y - from.y, to.x - from.x));
        const float z = m.manager->globalMarkerline->Owner()->GetTransform().LocalEulerAngles().z;
        // An angle can be read back as 306.87 where -53.13 was meant. The remainder by 360 takes
        // out whole turns, so both compare as equal.
        EXPECT_NEAR(std::remainder(z - angle, 360.0f), 0.0f, 1e-2);
    });
}

// The fractions of the area's size are cut off, so 40.7 × 30.2 gives a 40 × 30 pixel grid. The
// component is added after the rectangle and the raw image, as its width, height and texture are
// read right away.
TEST(MapView, ATrailPaintsDiscsThatStayAndClampsAtTheEdges) {
    test::RunGameClient([](engine::Client& client) {
        const auto area = UiObject("Trail", {}, {40.7f, 30.2f});
        area->AddComponent<ui::RawImage>();
        const auto flag = UiObject("Flag", {}, {4, 4})->Get<ui::Rect>();
        const auto trail = area->AddComponent<FlagTrail>();
        EXPECT_EQ(trail->width, 40);
        EXPECT_EQ(trail->height, 30);
        EXPECT_EQ(trail->texture->Name(), "Trail");
        // The 2 is the radius in pixels. The disc's rows hold 1, 3, 5, 3 and 1 pixels, which makes
        // the 13 expected below.
        trail->trailInfo.push_back(TrailInfo{flag, engine::Color{1, 0, 0, 1}, 2});
        // Counts the pixels with any alpha. A pixel painted twice counts once, so the sum grows
        // only by newly covered ground.
        const auto painted = [&] {
            return std::count_if(trail->pixelColors.begin(), trail->pixelColors.end(), [](engine::Color32 c) { return c.a > 0; });
        };
        client.Advance(0.02);
        EXPECT_EQ(painted(), 13) << "the points with i² + j² ≤ 4";
        // A disc of radius 2 is 5 pixels wide, so a move of 10 leaves no overlap and the count
        // doubles to 26.
        flag->SetAnchoredPosition({10, 0});
        client.Advance(0.02);
        EXPECT_EQ(painted(), 26) << "earlier discs stay";
        // Far outside the 40 × 30 area. The position must be clamped before it is used as an index
        // into the pixel array.
        flag->SetAnchoredPosition({-100, -100});
        client.Advance(0.02);
        EXPECT_EQ(trail->pixelColors[0], engine::ToColor32(engine::Color{1, 0, 0, 1})) << "clamped into the corner";
        // The array and the texture are separate copies, so this checks that the painted pixels
        // were also written to the texture.
        EXPECT_EQ(trail->texture->GetPixel(0, 0), trail->pixelColors[0]);
    });
}

// The toggle must react to the press and not to the held state. Held for 20 frames, a toggle per
// frame would flip the popup 20 times and leave it closed.
TEST(MapView, OneMapButtonPressOpensOrClosesTheFullMapOnceAndASwitchedOffButtonDoesNothing) {
    test::RunGameClient([](engine::Client& client) {
        Maps m(client);
        engine::InputState& input = engine::Input::Current();
        // The button is registered before its state is set, so the map's input has a known name to
        // read.
        input.RegisterVirtualButton("M");
        const auto& popup = m.manager->globalMapPopup;
        // Holds the button for the given frames, then lets go and runs 30 more, 0.6 s, so each
        // press starts from a popup at rest and a released button.
        const auto press = [&](int frames) {
            input.SetVirtualButton("M", true);
            for (int i = 0; i < frames; ++i) client.Advance(0.02);
            input.SetVirtualButton("M", false);
            for (int i = 0; i < 30; ++i) client.Advance(0.02);  // the animation ends
        };
        press(20);
        EXPECT_TRUE(popup->isOpen);
        // A press of a single frame is enough to close the map again.
        press(1);
        EXPECT_FALSE(popup->isOpen);
        // With the input disabled the same press must be ignored, so the popup stays closed from
        // the step before.
        m.manager->openCloseInput.enabled = false;
        press(5);
        EXPECT_FALSE(popup->isOpen);
    });
}

}  // namespace
}  // namespace game
