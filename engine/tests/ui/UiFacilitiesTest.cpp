/*
 * Runs scroll view, pointer, mesh and effect features against live scene objects on one
 * full-screen canvas. The tests build their objects in code and call Client::Advance where frames
 * have to pass for scroll animation and mesh building; pointer calls feed touches in between.
 * Screen positions assume a centre of (960, 540). Pointer's input switch is shared by the tests
 * and is turned back on after each one.
 */
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Effects.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/MeshGraphic.h>
#include <engine/ui/Pointer.h>

#include <base/Log.h>

#include <gtest/gtest.h>

#include <string>

namespace ui {
namespace {

using engine::Ref;
using engine::SceneObject;

class UiFacilities : public ::testing::Test {
protected:
    void SetUp() override {
        canvas_ = SceneObject::Create("Canvas");
        canvas_->AddComponent<Rect>()->StretchToParent();
        canvas_->AddComponent<Canvas>();
        canvas_->AddComponent<HitTester>();
    }
    // The switch is static and would stay off for later tests if one ended early.
    void TearDown() override { Pointer::SetInputEnabled(true); }

    // A full map: a 400 x 300 view (x 760..1160, y 390..690 on the screen) over a 2000 x 2000
    // picture hung from its top left.
    Ref<ScrollView> Map() {
        const Ref<SceneObject> view = SceneObject::Create("GlobalMapScroll", canvas_);
        view->AddComponent<Rect>()->SetSizeDelta({400, 300});
        view->AddComponent<Image>();
        const Ref<SceneObject> picture = SceneObject::Create("Picture", view);
        const Ref<Rect> rect = picture->AddComponent<Rect>();
        rect->SetAnchorMin({0, 1});
        rect->SetAnchorMax({0, 1});
        rect->SetPivot({0, 1});
        rect->SetSizeDelta({2000, 2000});
        picture->AddComponent<Image>();
        const Ref<ScrollView> scroll = view->AddComponent<ScrollView>();
        scroll->content = rect;
        // Without inertia the picture stops with the finger, so positions depend on the touches
        // and scroll calls alone.
        scroll->inertia = false;
        return scroll;
    }
    // A flag on the picture, `fromLeft` and `fromTop` units into it.
    Ref<SceneObject> Flag(const Ref<ScrollView>& map, float fromLeft, float fromTop) {
        const Ref<SceneObject> flag = SceneObject::Create("Flag", map->content->Owner());
        const Ref<Rect> rect = flag->AddComponent<Rect>();
        rect->SetAnchorMin({0, 1});
        rect->SetAnchorMax({0, 1});
        rect->SetSizeDelta({10, 10});
        // y grows upward from the top-left anchor, so a distance down from the top is negative.
        rect->SetAnchoredPosition({fromLeft, -fromTop});
        return flag;
    }

    // Members are destroyed in reverse order, so canvas_ lets go of its object while the client is
    // still there; the client also exists before SetUp creates the first object.
    engine::Client client_;
    Ref<SceneObject> canvas_;
};

// Zoom follows the distance between the two fingers. They start 200 apart; 240 zooms in, 1000
// would ask for far more than 2 and is held there, and 100 goes down to the lower limit of 0.5. At
// zoom 2 the 2000-unit picture counts as 4000 in the scroll model.
TEST_F(UiFacilities, TwoFingersPinchTheZoomWithinItsLimits) {
    const Ref<ScrollView> map = Map();
    map->minZoom = 0.5f;
    map->maxZoom = 2.0f;
    client_.Advance(0.016);
    Pointer::Press({860, 540}, 0);
    Pointer::Press({1060, 540}, 1);
    Pointer::Move({840, 540}, 0);
    Pointer::Move({1080, 540}, 1);
    EXPECT_GT(map->Zoom(), 1.0f);
    Pointer::Move({460, 540}, 0);
    Pointer::Move({1460, 540}, 1);
    EXPECT_FLOAT_EQ(map->Zoom(), 2.0f) << "spread wide: held at the upper limit";
    EXPECT_FLOAT_EQ(map->content->Owner()->GetTransform().LocalScale().x, 2.0f);
    EXPECT_NEAR(map->model.contentSize.x, 4000.0f, 1e-3f);
    Pointer::Move({900, 540}, 0);
    Pointer::Move({1000, 540}, 1);
    EXPECT_FLOAT_EQ(map->Zoom(), 0.5f) << "pinched close: held at the lower limit";
    Pointer::Release({900, 540}, 0);
    Pointer::Release({1000, 540}, 1);
    map->SetZoom(9.0f);
    EXPECT_FLOAT_EQ(map->Zoom(), 2.0f);
    const Ref<ScrollView> fixed = Map();  // limits 1 and 1: no zoom
    fixed->SetZoom(3.0f);
    EXPECT_FLOAT_EQ(fixed->Zoom(), 1.0f);
}

// Half the duration has passed after the first 0.25 s, so the flag is still on its way and the
// callback hasn't run; the second 0.25 s completes the 0.5 s.
TEST_F(UiFacilities, ScrollToBringsAFlagToTheMiddleOverItsTimeThenCallsBack) {
    const Ref<ScrollView> map = Map();
    const Ref<SceneObject> flag = Flag(map, 1000, 700);
    client_.Advance(0.016);
    int done = 0;
    map->ScrollTo(flag, 0.5f, [&] { ++done; });
    EXPECT_TRUE(map->IsScrollingTo());
    client_.Advance(0.25);
    EXPECT_EQ(done, 0);
    const glm::vec2 halfway = flag->Get<Rect>()->WorldBox().Center();
    EXPECT_GT(glm::distance(halfway, glm::vec2(960, 540)), 10.0f);
    client_.Advance(0.25);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(map->IsScrollingTo());
    const glm::vec2 centre = flag->Get<Rect>()->WorldBox().Center();
    EXPECT_NEAR(centre.x, 960.0f, 0.01f);
    EXPECT_NEAR(centre.y, 540.0f, 0.01f);
    client_.Advance(0.25);
    EXPECT_EQ(done, 1) << "called once";

    // a flag in the corner: as far as the picture reaches, at once for 0 seconds
    const Ref<SceneObject> corner = Flag(map, 20, 20);
    map->ScrollTo(corner, 0.0f, [&] { ++done; });
    EXPECT_EQ(done, 2);
    // The flag is 20 units from the corner but half the view is 200 × 150, so centring it would
    // pull the picture's edge into view. The scroll stops at the top left, which is (0, 1) in
    // normalised terms.
    EXPECT_NEAR(map->NormalizedPosition().x, 0.0f, 1e-6f);
    EXPECT_NEAR(map->NormalizedPosition().y, 1.0f, 1e-6f);
    // a drag ends a scroll under way without its callback
    map->ScrollTo(flag, 1.0f, [&] { ++done; });
    Pointer::Drag({960, 540}, {960, 600}, 3);
    client_.Advance(2.0);
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(map->IsScrollingTo());
}

// Switching input off drops the touch that is down, so its release makes no click, and switching
// input on again doesn't bring it back: the count is exactly 1 after the last click.
TEST_F(UiFacilities, WithUiInputOffNothingIsPressed) {
    const Ref<SceneObject> button = SceneObject::Create("Continue", canvas_);
    button->AddComponent<Rect>()->SetSizeDelta({200, 80});
    button->AddComponent<Image>();
    int clicks = 0;
    button->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    client_.Advance(0.016);
    Pointer::Press({960, 540});  // a finger is down when the screen switches input off
    Pointer::SetInputEnabled(false);
    EXPECT_FALSE(Pointer::InputEnabled());
    EXPECT_EQ(Pointer::TouchCount(), 0);
    Pointer::Release({960, 540});
    base::LogCapture capture;
    EXPECT_FALSE(Pointer::Click("Canvas/Continue"));
    EXPECT_TRUE(capture.Contains("UI input is off"));
    EXPECT_FALSE(Pointer::Click({960, 540}));
    EXPECT_EQ(clicks, 0);
    Pointer::SetInputEnabled(true);
    EXPECT_TRUE(Pointer::Click("Canvas/Continue"));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiFacilities, TheCursorIsState) {
    EXPECT_TRUE(Pointer::CursorVisible());
    EXPECT_EQ(Pointer::GetCursorLock(), Pointer::CursorLock::None);
    Pointer::SetCursorVisible(false);
    Pointer::SetCursorLock(Pointer::CursorLock::Locked);
    EXPECT_FALSE(Pointer::CursorVisible());
    EXPECT_EQ(Pointer::GetCursorLock(), Pointer::CursorLock::Locked);
}

// The dashed route line of the level map: one quad per dash along its points.
class RouteLine final : public MeshGraphic {
public:
    int dashes = 2;

protected:
    // Each dash is 10 long and starts 15 after the one before, leaving a gap of 5: the second
    // covers x 15 to 25. Four vertices make two triangles that share the edge from a to c.
    void OnPopulateMesh(UiMesh& mesh) override {
        for (int i = 0; i < dashes; ++i) {
            const float x = static_cast<float>(i) * 15.0f;
            const std::uint32_t a = mesh.AddVertex({{x, -1}, GetColor(), {}});
            const std::uint32_t b = mesh.AddVertex({{x, 1}, GetColor(), {}});
            const std::uint32_t c = mesh.AddVertex({{x + 10, 1}, GetColor(), {}});
            const std::uint32_t d = mesh.AddVertex({{x + 10, -1}, GetColor(), {}});
            mesh.AddTriangle(a, b, c);
            mesh.AddTriangle(a, c, d);
        }
    }
};

TEST_F(UiFacilities, AMeshGraphicBuildsItsMeshWhenShownAndWhenMarkedDirty) {
    const Ref<SceneObject> route = SceneObject::Create("UiLineMap", canvas_);
    route->AddComponent<Rect>()->SetSizeDelta({100, 20});
    const Ref<RouteLine> line = route->AddComponent<RouteLine>();
    client_.Advance(0.016);
    EXPECT_EQ(line->BuildCount(), 1);
    EXPECT_EQ(line->Mesh().TriangleCount(), 4u);
    client_.Advance(0.016);
    EXPECT_EQ(line->BuildCount(), 1) << "nothing changed, nothing rebuilt";
    line->dashes = 3;
    // dashes is a plain field, so changing it isn't noticed; without this call the next frame
    // would keep the old mesh.
    line->SetVerticesDirty();
    client_.Advance(0.016);
    EXPECT_EQ(line->BuildCount(), 2);
    EXPECT_EQ(line->Mesh().TriangleCount(), 6u);
    EXPECT_EQ(line->Mesh().Vertices().size(), 12u);

    UiMesh mesh;
    mesh.AddVertex({});
    // Index 1 needs a second vertex. The triangle is refused and the mesh still has none.
    EXPECT_FALSE(mesh.AddTriangle(0, 0, 1)) << "an index past the vertices";
    EXPECT_EQ(mesh.TriangleCount(), 0u);
}

// Clones take over the enabled flag as well as the fields. Outline is switched off before the copy
// so that a clone which merely started out enabled would fail the check.
TEST_F(UiFacilities, OutlineAndHueShiftAreStateThatClonesCarry) {
    const Ref<SceneObject> item = SceneObject::Create("LevelMapItem", canvas_);
    item->AddComponent<Rect>();
    item->AddComponent<Image>();
    const Ref<Outline> outline = item->AddComponent<Outline>();
    outline->effectColor = {0, 1, 0, 1};
    outline->SetEnabled(false);
    const Ref<HueShift> hue = item->AddComponent<HueShift>();
    hue->hue = 120.0f;
    const Ref<SceneObject> copy = engine::Clone(item, canvas_);
    EXPECT_EQ(copy->Get<Outline>()->effectColor, (engine::Color{0, 1, 0, 1}));
    EXPECT_FALSE(copy->Get<Outline>()->IsEnabled());
    EXPECT_FLOAT_EQ(copy->Get<HueShift>()->hue, 120.0f);
}

}  // namespace
}  // namespace ui
