/*
 * Drives real widgets on a canvas through simulated pointer input and checks what they show and
 * report. The fixture builds an engine client and a stretched canvas for each test, and Widget()
 * hangs sized, visible objects under it. Pointer calls use screen coordinates with the canvas
 * centre at (960, 540) and y growing upward. Listeners collect the events, so a test can check how
 * many there were as well as the final value. Layout and coasting need a forced layout or an
 * advanced frame before their results can be read.
 */
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/LayoutComponents.h>
#include <engine/ui/Pointer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

using engine::Ref;
using engine::SceneObject;

class WidgetTest : public ::testing::Test {
protected:
    // Runs before each test, after client_ has been constructed, so the canvas is created with a
    // live client.
    void SetUp() override {
        canvas_ = SceneObject::Create("Canvas");
        canvas_->AddComponent<Rect>()->StretchToParent();
        canvas_->AddComponent<Canvas>();
        canvas_->AddComponent<HitTester>();
    }
    // Without a parent the widget goes under the canvas, centred: a 200 wide one spans x 860 to
    // 1060. It is returned with a Rect and an Image, ready for a control to be added.
    Ref<SceneObject> Widget(const std::string& name, glm::vec2 size, const Ref<SceneObject>& parent = {}) {
        auto o = SceneObject::Create(name, parent ? parent : canvas_);
        o->AddComponent<Rect>()->SetSizeDelta(size);
        o->AddComponent<Image>();
        return o;
    }
    // Declared before canvas_, so it is destroyed after it: the canvas reference is released while
    // the client still exists.
    engine::Client client_;
    Ref<SceneObject> canvas_;
};

TEST_F(WidgetTest, ChatListScrollsToTheBottomAfterAForcedLayout) {
    auto view = Widget("Chat", {400, 300});
    view->AddComponent<Mask>();
    auto content = SceneObject::Create("Content", view);
    auto contentRect = content->AddComponent<Rect>();
    // Both anchors lie on the top edge and span the full width, so a size delta of 0 makes the
    // content as wide as the view. The height comes from fitContent.
    contentRect->SetAnchorMin({0, 1});
    contentRect->SetAnchorMax({1, 1});
    contentRect->SetPivot({0, 1});
    contentRect->SetSizeDelta({0, 0});
    auto column = content->AddComponent<LinearLayoutGroup>();
    column->settings.vertical = true;
    column->settings.controlWidth = column->settings.controlHeight = true;
    // Lines must keep their own 16.8 height; stretched ones would break the sum checked below.
    column->settings.forceExpandHeight = false;
    column->settings.spacing = 10;
    column->fitContent = true;
    auto scroll = view->AddComponent<ScrollView>();
    scroll->content = contentRect;
    scroll->model.horizontal = false;
    for (int i = 0; i < 20; ++i) {
        auto line = SceneObject::Create("Line" + std::to_string(i), content);
        line->AddComponent<Rect>();
        line->AddComponent<Label>()->SetText("message " + std::to_string(i));  // 14 px font: 16.8 high
    }
    // No frame is advanced in this test, so the layout has to be forced before the content's
    // height can be read.
    scroll->ForceLayout();
    const float height = 20 * 16.8f + 19 * 10;  // 526: lines and spacing
    EXPECT_NEAR(contentRect->Size().y, height, 1e-3f);
    scroll->SetVerticalNormalizedPosition(0.0f);
    EXPECT_NEAR(contentRect->AnchoredPosition().y, height - 300, 1e-3f);  // moved up by the overflow
    // The last line now sits on the bottom of the view (which spans y 390..690 on the screen).
    const Box last = content->GetTransform().Child(19)->Get<Rect>()->WorldBox();
    EXPECT_NEAR(last.y, 390.0f, 1e-2f);
}

TEST_F(WidgetTest, DraggingTheListMovesItAndCoastsAfterwards) {
    auto view = Widget("List", {400, 300});
    auto content = Widget("Content", {400, 1000}, view);
    auto rect = content->Get<Rect>();
    rect->SetAnchorMin({0, 1});
    rect->SetAnchorMax({0, 1});
    rect->SetPivot({0, 1});
    auto scroll = view->AddComponent<ScrollView>();
    scroll->content = rect;
    std::vector<glm::vec2> positions;
    scroll->onValueChanged.AddListener([&](glm::vec2 p) { positions.push_back(p); });
    client_.Advance(0.016);
    // The content is 1000 high in a 300 high view, which leaves 700 to scroll. Pulling it up by
    // 100 gives 1 - 100/700, about 0.857.
    Pointer::Drag({960, 540}, {960, 640}, 5);  // content pulled up by 100 px
    ASSERT_FALSE(positions.empty());
    EXPECT_NEAR(scroll->NormalizedPosition().y, 1.0f - 100.0f / 700.0f, 1e-3f);
    EXPECT_NEAR(rect->AnchoredPosition().y, 100.0f, 1e-3f);
    const float before = scroll->NormalizedPosition().y;
    client_.Advance(0.016);
    EXPECT_LT(scroll->NormalizedPosition().y, before);  // still moving after the release
}

TEST_F(WidgetTest, SliderFollowsThePointerAndNotifiesRealChanges) {
    auto o = Widget("Volume", {200, 20});  // x 860..1060
    auto slider = o->AddComponent<Slider>();
    std::vector<float> values;
    slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });
    // 910 is 50 units into a bar of 200, hence 0.25 on the default range.
    Pointer::Click({910, 540});
    EXPECT_FLOAT_EQ(slider->Value(), 0.25f);
    // The same spot gives the same value, so the listener must not run again.
    Pointer::Click({910, 540});
    EXPECT_EQ(values, std::vector<float>{0.25f});
    slider->SetValueWithoutNotify(0.9f);
    EXPECT_EQ(values.size(), 1u);
}

TEST_F(WidgetTest, TextFieldEditsWhileFocusedAndEndsEditingOnAPressElsewhere) {
    auto o = Widget("Name", {300, 40});
    auto field = o->AddComponent<TextField>();
    field->model.SetContentType(ContentType::Alphanumeric);
    field->model.SetCharacterLimit(8);
    std::vector<std::string> events;
    field->onValueChanged.AddListener([&](std::string t) { events.push_back("changed " + t); });
    field->onEndEdit.AddListener([&](std::string t) { events.push_back("end " + t); });
    field->TypeText("ignored");  // not focused
    Pointer::Click({960, 540});
    EXPECT_TRUE(field->model.IsFocused());
    // The underscore is refused and the limit of 8 cuts the rest, leaving "Player12". The whole
    // text raises one change event, not one per character.
    field->TypeText("Player_12345");
    Pointer::Click({100, 100});  // on nothing: the selection drops
    EXPECT_FALSE(field->model.IsFocused());
    EXPECT_EQ(events, (std::vector<std::string>{"changed Player12", "end Player12"}));
    EXPECT_EQ(DumpUI(), "Canvas Canvas [order 0]\n  TextField Name \"Player12\"\n");
}

}  // namespace
}  // namespace ui
