/*
 * Runs the Tweens helpers on real scene objects, components and the game clock, and checks input
 * edges and touches at the end. Each test makes a Client first and moves it with Advance, which
 * steps the clock, the tweens and the input. The helpers share one scheduler, Tweens::Scheduler(),
 * and tie tweens to a scene object, so they can be queried or cancelled through it.
 */
#include <engine/anim/Tweens.h>

#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/platform/InputSystem.h>
#include <engine/core/Transform.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Tweens, OutBackScaleOnRealTimeEndsOnTargetWhileTheGameIsPaused) {
    Client client;
    auto popup = SceneObject::Create("Popup");
    popup->GetTransform().SetLocalScale(glm::vec3{0.0f});
    bool opened = false;
    Tweens::Start(Tweens::Scale(popup, glm::vec3{1.0f}, 0.3f).WithEase(Ease::OutBack).Unscaled().OnComplete([&] {
        opened = true;
    }));
    client.GetClock().SetScale(0.0);
    float peak = 0.0f;
    // 0.3 s at 60 frames a second is 18 frames, with one spare for rounding; the extra Advance
    // after the loop allows one more.
    for (int i = 0; i < 19 && !opened; ++i) {
        client.Advance(1.0 / 60.0);
        peak = std::max(peak, popup->GetTransform().LocalScale().x);
        EXPECT_TRUE(opened || Tweens::IsTweening(popup));
    }
    client.Advance(1.0 / 60.0);
    EXPECT_TRUE(opened);
    EXPECT_EQ(popup->GetTransform().LocalScale(), glm::vec3{1.0f});
    EXPECT_GT(peak, 1.0f);
    EXPECT_FALSE(Tweens::IsTweening(popup));
}

TEST(Tweens, CancellingAnObjectsTweensDropsTheirCompletions) {
    Client client;
    auto panel = SceneObject::Create("Panel");
    auto group = panel->AddComponent<ui::Group>();
    int completions = 0;
    // The alpha tween targets a component and the move targets its object. Cancel(panel) returns
    // 2, so a component's tween belongs to the object that carries it.
    Tweens::Start(Tweens::Alpha(group, 0.0f, 0.3f).OnComplete([&] { ++completions; }));
    Tweens::Start(Tweens::Move(panel, {10, 0, 0}, 0.3f).OnComplete([&] { ++completions; }));
    client.Advance(0.1);
    EXPECT_LT(group->Alpha(), 1.0f);
    EXPECT_EQ(Tweens::Cancel(panel), 2u);
    for (int i = 0; i < 10; ++i) client.Advance(0.1);
    EXPECT_EQ(completions, 0);
    EXPECT_GT(group->Alpha(), 0.0f);  // stopped where it was
}

TEST(Tweens, ATweenOfADestroyedObjectEndsSilently) {
    Client client;
    auto icon = SceneObject::Create("Icon");
    bool done = false;
    // This loop has no end of its own, so destroying the object is what removes it from the
    // scheduler.
    Tweens::Start(Tweens::Rotate(icon, {0, 0, 720}, 2.0f).Loops(TweenLoop::Restart).OnComplete([&] { done = true; }));
    client.Advance(0.25);  // an eighth of two turns: 90 degrees
    EXPECT_NEAR(icon->GetTransform().LocalEulerAngles().z, 90.0f, 0.01f);
    EXPECT_TRUE(Tweens::IsTweening(icon));
    DestroyNow(icon);
    client.Advance(0.25);
    EXPECT_FALSE(done);
    EXPECT_EQ(Tweens::Scheduler().Count(), 0u);
}

TEST(Tweens, ColourAndValueTweens) {
    Client client;
    auto o = SceneObject::Create("Image");
    auto image = o->AddComponent<ui::Image>();
    float v = 0;
    Tweens::Start(Tweens::ColorTo(image, {1, 0, 0, 0}, 1.0f));
    // After two quarter-second frames the 0.5 s delay has just run out and v is still 0. The third
    // frame gives 100 * 0.25 = 25.
    Tweens::Start(Tweens::Value(o, 0, 100, 1.0f, [&](float x) { v = x; }).Delay(0.5f));
    client.Advance(0.25);  // frames are capped at a third of a second
    client.Advance(0.25);
    EXPECT_FLOAT_EQ(image->GetColor().g, 0.5f);
    EXPECT_FLOAT_EQ(v, 0.0f);
    client.Advance(0.25);
    EXPECT_FLOAT_EQ(v, 25.0f);
}

TEST(InputSystem, KeysHaveEdgesPerFrameAndTouchesPressTheUi) {
    Client client;
    InputState& input = Input::Current();
    // The back key is read as Key::Escape. The press shows up after the next Advance; GetKeyDown
    // holds for that one frame, while GetKey stays true because the key is not released.
    input.PressKey(kBackKey);
    client.Advance(0.016);
    EXPECT_TRUE(Input::Current().GetKeyDown(Key::Escape));
    client.Advance(0.016);
    EXPECT_FALSE(Input::Current().GetKeyDown(Key::Escape));
    EXPECT_TRUE(Input::Current().GetKey(Key::Escape));

    auto canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<ui::Rect>()->StretchToParent();
    canvas->AddComponent<ui::Canvas>();
    canvas->AddComponent<ui::HitTester>();
    auto buttonObject = SceneObject::Create("Ok", canvas);
    buttonObject->AddComponent<ui::Rect>()->SetSizeDelta({100, 50});
    buttonObject->AddComponent<ui::Image>();
    int clicks = 0;
    buttonObject->AddComponent<ui::Button>()->onClick.AddListener([&] { ++clicks; });
    input.TouchDown(0, {960, 540});
    client.Advance(0.016);
    // Pressing alone is no click; the button fires when the same touch, id 0, is lifted.
    EXPECT_EQ(clicks, 0);
    input.TouchUp(0);
    client.Advance(0.016);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace engine
