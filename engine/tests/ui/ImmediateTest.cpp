/*
 * Drives an immediate-mode window through whole frames: pointer and typing calls queue input,
 * Client::Advance runs the next drawing pass, and the panel's fields then show what the controls
 * answered. The window keeps no values of its own for the panel; position, toggle, slider and text
 * are passed in and stored back in each pass. Tests therefore act, advance, then look. Window
 * rectangles count y from the top, while pointer positions count it from the bottom.
 */
#include <engine/ui/Immediate.h>

#include <engine/core/Client.h>
#include <engine/core/Component.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/Display.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/Pointer.h>

#include <gtest/gtest.h>

#include <string>

namespace ui {
namespace {

using engine::Ref;
using engine::SceneObject;

// A developer window over the game, as the network test tools draw it.
class TestPanel final : public engine::Component, public ImmediateDrawer {
public:
    GuiRect rect{1920 - 270, 0, 200, 200};
    bool simulate = false;
    float lag = 0.0f;
    std::string note = "hi";
    int disconnects = 0;
    int leaves = 0;
    bool inRoom = true;

    void OnImmediateUI(Immediate& gui) override {
        // Window returns the rectangle after any title drag, and storing it is what keeps the
        // window at its new place in the next pass. The body runs inside this call, so capturing
        // locals by reference is sound.
        rect = gui.Window(909, rect, "Network Simulator", [&] {
            if (!inRoom) {
                gui.Label("Not in a room");
                return;
            }
            gui.BeginHorizontal();
            if (gui.Button("Disconnect")) ++disconnects;
            if (gui.Button("Leave Room")) ++leaves;
            gui.EndHorizontal();
            gui.Space(5);
            simulate = gui.Toggle(simulate, "Simulate");
            // This text is built before the slider below runs, so in the pass where the slider
            // moves it still shows the old value.
            gui.Label("Lag Amount: " + std::to_string(static_cast<int>(lag)));
            // The slider takes the current value and returns the new one; dropping the result
            // would leave lag unchanged however the pointer moves.
            lag = gui.HorizontalSlider(lag, 0, 500);
            note = gui.TextField(note);
        });
    }
};

class ImmediateTest : public ::testing::Test {
protected:
    // The first Advance draws the window once, so that DumpUI, Locate and path clicks have
    // controls to find when a test begins.
    void SetUp() override {
        object_ = SceneObject::Create("NetworkControl");
        panel_ = object_->AddComponent<TestPanel>();
        client_.Advance(0.02);
    }
    // The screen point (from the bottom left) `guiY` pixels from the top, at `guiX`.
    static glm::vec2 Screen(float guiX, float guiY) { return {guiX, static_cast<float>(engine::Display::Height()) - guiY}; }

    // Declared first, so the client is constructed before the references below and destroyed after
    // them.
    engine::Client client_;
    Ref<SceneObject> object_;
    Ref<TestPanel> panel_;
};

TEST_F(ImmediateTest, TheWindowAndItsControlsAppearInTheDump) {
    EXPECT_EQ(DumpUI(),
              "Window NetworkControl \"Network Simulator\" [id 909]\n"
              "  Button \"Disconnect\"\n"
              "  Button \"Leave Room\"\n"
              "  Toggle \"Simulate\" [off]\n"
              "  Label \"Lag Amount: 0\"\n"
              "  Slider [value 0]\n"
              "  TextField \"hi\"\n");
    // Changing the field alone does not alter the dump; the body must run again, and its early
    // return then leaves just the label.
    panel_->inRoom = false;
    client_.Advance(0.02);
    EXPECT_EQ(DumpUI(), "Window NetworkControl \"Network Simulator\" [id 909]\n  Label \"Not in a room\"\n");
    panel_->SetEnabled(false);
    client_.Advance(0.02);
    EXPECT_EQ(DumpUI(), "");
    EXPECT_EQ(Immediate::WindowCount(), 0u);
}

TEST_F(ImmediateTest, ButtonsAndTogglesArePressedThroughThePointer) {
    // A true result means that the control was found and pressed. The button's own answer comes
    // when OnImmediateUI next runs.
    EXPECT_TRUE(Pointer::Click("Network Simulator/Leave Room"));
    EXPECT_EQ(panel_->leaves, 0);  // answered by the next pass
    client_.Advance(0.02);
    EXPECT_EQ(panel_->leaves, 1);
    EXPECT_EQ(panel_->disconnects, 0);
    client_.Advance(0.02);
    EXPECT_EQ(panel_->leaves, 1);  // once per click

    EXPECT_TRUE(Pointer::Click("Network Simulator/Simulate"));
    client_.Advance(0.02);
    EXPECT_TRUE(panel_->simulate);
    EXPECT_NE(DumpUI().find("Toggle \"Simulate\" [on]"), std::string::npos);

    // A press that slides off the button before the release is no click.
    const glm::vec2 disconnect = *Immediate::Locate("Network Simulator/Disconnect");
    // Screen y grows upwards, so -60 releases below the button, with no pass between press and
    // release.
    Pointer::Press(disconnect);
    Pointer::Release(disconnect + glm::vec2{0, -60});
    client_.Advance(0.02);
    EXPECT_EQ(panel_->disconnects, 0);
    EXPECT_FALSE(Pointer::Click("Network Simulator/Reconnect"));
}

TEST_F(ImmediateTest, SlidersFollowThePointerWithinTheirRange) {
    // The slider has no text to be found by, so its height is taken from the label above it, 22
    // pixels further down.
    const glm::vec2 centre = *Immediate::Locate("Network Simulator/Lag Amount: 0") + glm::vec2{0, -22};  // the line below
    const float left = 1920 - 270 + Immediate::kPadding;
    const float width = 200 - 2 * Immediate::kPadding;
    // A quarter of the track gives 500 / 4 = 125 from the press alone, with no movement needed.
    Pointer::Press({left + width / 4, centre.y});
    client_.Advance(0.02);
    EXPECT_FLOAT_EQ(panel_->lag, 125.0f);
    Pointer::Move({left + width * 2, centre.y});  // past the end: the maximum
    client_.Advance(0.02);
    EXPECT_FLOAT_EQ(panel_->lag, 500.0f);
    // The release position still counts: it lies left of the track, so the value is clamped to 0
    // rather than staying at 500.
    Pointer::Release({left - 50, centre.y});
    client_.Advance(0.02);
    EXPECT_FLOAT_EQ(panel_->lag, 0.0f);
    EXPECT_NE(DumpUI().find("Slider [value 0]"), std::string::npos);
    EXPECT_NE(DumpUI().find("Label \"Lag Amount: 500\""), std::string::npos);  // drawn before the slider moved
    client_.Advance(0.02);
    EXPECT_NE(DumpUI().find("Label \"Lag Amount: 0\""), std::string::npos);
}

TEST_F(ImmediateTest, TheTitleDragsTheWindowAndFieldsTakeTyping) {
    // The press at 8 pixels from the top lands on the title. The pointer moves 100 left and 100
    // down, taking the window from x 1650, y 0 to x 1550, y 100.
    Pointer::Drag(Screen(1700, 8), Screen(1600, 108));
    client_.Advance(0.02);
    EXPECT_EQ(panel_->rect, (GuiRect{1920 - 370, 100, 200, 200}));
    ASSERT_TRUE(Immediate::Locate("Network Simulator/Disconnect"));
    // Locate reports where the control was drawn in the latest pass, so the button must have moved
    // along with the window.
    EXPECT_FLOAT_EQ(Immediate::Locate("Network Simulator/Disconnect")->x, 1920 - 370 + Immediate::kPadding + 47.5f);

    EXPECT_FALSE(Immediate::TypeText("ignored"));  // nothing focused
    // A text field is addressed by its present text. The click gives it focus at once, so typing
    // is accepted before the next pass, but note changes during that pass.
    EXPECT_TRUE(Pointer::Click("Network Simulator/hi"));
    EXPECT_TRUE(Immediate::TypeText(" there"));
    client_.Advance(0.02);
    EXPECT_EQ(panel_->note, "hi there");
    EXPECT_NE(DumpUI().find("TextField \"hi there\" [focused]"), std::string::npos);
}

TEST_F(ImmediateTest, TheWindowCoversTheCanvasBelowIt) {
    Ref<SceneObject> canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<Rect>()->StretchToParent();
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<HitTester>();
    Ref<SceneObject> under = SceneObject::Create("Under", canvas);
    under->AddComponent<Rect>()->StretchToParent();
    under->AddComponent<Image>();
    int clicks = 0;
    under->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    // The full-screen button lies under the window too, so a press leaking through would make
    // clicks 2 at the end instead of 1.
    client_.Advance(0.02);
    EXPECT_TRUE(Pointer::Click("Network Simulator/Disconnect"));
    // The window starts at x 1650, so x 100 is well clear of it.
    Pointer::Click(Screen(100, 500));  // outside the window: the canvas takes it
    client_.Advance(0.02);
    EXPECT_EQ(panel_->disconnects, 1);
    EXPECT_EQ(clicks, 1);
    // The dump lists the window after (above) the canvas.
    const std::string dump = DumpUI();
    EXPECT_LT(dump.find("Canvas Canvas"), dump.find("Window NetworkControl"));
}

}  // namespace
}  // namespace ui
