// Small UI components on real widgets and frames of the manual clock: backgrounds that follow
// their label, double clicks, a list that snaps to its items, a cycling label, and the
// phone-only and computer-only objects.
#include <game/GameTypes.h>
#include <game/server/UI/CenterInScroll.h>
#include <game/server/UI/DoubleClickButton.h>
#include <game/server/UI/ImageHighlightZoomAnim.h>
#include <game/server/UI/MobileOnlyObject.h>
#include <game/server/UI/PCOnlyObject.h>
#include <game/server/UI/TextLinkClicker.h>
#include <game/server/UI/OnTapUI.h>
#include <game/server/UI/PathAnimator.h>
#include <game/server/UI/PatternMoving.h>
#include <game/server/UI/ArrowMaterialAnimation.h>
#include <game/server/UI/ResponsiveBG.h>
#include <game/server/UI/TextAnimation.h>

#include <base/Log.h>
#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/platform/InputSystem.h>
#include <engine/render/RenderComponents.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// Root for the widget tests: a rectangle of 1920 by 1080 units with a canvas on it. Callers create
// their client first, keep the returned reference and parent their own objects to it.
engine::Ref<engine::SceneObject> UiRoot() {
    const auto root = engine::SceneObject::Create("Canvas");
    root->AddComponent<ui::Rect>()->SetSizeDelta({1920, 1080});
    root->AddComponent<ui::Canvas>();
    return root;
}

/// Frames of 0.05 s for `seconds` (a single long frame would be capped).
void Frames(engine::Client& client, double seconds) {
    // Rounded before the cast, because a quotient such as 0.6 / 0.05 can come out just under 12,
    // and the cast alone would cut that to 11 frames.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.05)); ++i) client.Advance(0.05);
}

}  // namespace

TEST(ResponsiveBG, BackgroundsFollowTheLabelWithTheirMarginAndAnEmptyLabelGetsNone) {
    engine::Client client;
    game::RegisterGameTypes();  // the delayed form calls the method by its name
    const auto root = UiRoot();
    const auto text = engine::SceneObject::Create("Text", root);
    text->AddComponent<ui::Rect>();
    const auto label = text->AddComponent<ui::Label>();
    const auto bgObject = engine::SceneObject::Create("Bg", root);
    const auto bg = bgObject->AddComponent<ui::Rect>();
    bg->SetSizeDelta({50, 40});
    const auto responsive = text->AddComponent<game::ResponsiveBG>();
    // Follows the width with a margin of 20 but not the height, so the height margin of 7 must
    // never show in the results: the background stays 40 high throughout.
    responsive->bgList.push_back({bg, true, false, 20, 7});

    // The background began 50 wide, so a width of 0 shows both that the empty label was measured
    // and that the margin was left out; with it the width would be 20.
    label->SetText("");
    responsive->UpdateSize();
    EXPECT_EQ(bg->Size(), glm::vec2(0, 40));  // no margin around nothing; height not followed

    label->SetText("Some words to measure");
    const float width = label->PreferredWidth();
    // A label that measured nothing would get no margin either, and the sums below would then fail
    // for a misleading reason.
    ASSERT_GT(width, 0);
    responsive->UpdateSize();
    EXPECT_FLOAT_EQ(bg->Size().x, width + 20);
    EXPECT_FLOAT_EQ(bg->Size().y, 40);

    // The delayed form waits for its delay.
    label->SetText("Short");
    // The text is already shorter here, so an immediate resize would show at once. After 0.5 s the
    // old width must still stand; the next 0.6 s bring the total to 1.1 s, just past the delay of
    // 1 s.
    responsive->UpdateSizeDelay(1.0f);
    Frames(client, 0.5);
    EXPECT_FLOAT_EQ(bg->Size().x, width + 20);
    Frames(client, 0.6);
    EXPECT_FLOAT_EQ(bg->Size().x, label->PreferredWidth() + 20);
}

TEST(DoubleClickButton, TwoClicksWithinTheThresholdCountAndEachClickOpensANewWindow) {
    engine::Client client;
    game::RegisterGameTypes();
    const auto button = engine::SceneObject::Create("Button")->AddComponent<game::DoubleClickButton>();
    int doubles = 0;
    button->onDoubleClick.AddListener([&doubles] { ++doubles; });
    // The clock runs for a second first, longer than the 0.6 s gap that breaks a pair below, so
    // the first click does not fall near the clock's start.
    Frames(client, 1.0);
    base::LogCapture log;
    button->OnClick();  // the first click never counts
    EXPECT_EQ(doubles, 0);
    EXPECT_TRUE(log.Contains(" Clicked reset"));
    Frames(client, 0.2);
    // This click pairs with the first and the next one pairs with this, each after 0.2 s: a click
    // that completes a pair also opens the next pair.
    button->OnClick();
    Frames(client, 0.2);
    button->OnClick();  // three quick clicks: two double clicks
    EXPECT_EQ(doubles, 2);
    EXPECT_TRUE(button->isDoubleClick);
    EXPECT_TRUE(log.Contains("Double Clicked"));
    // A gap of 0.6 s is too long, so the click after it adds nothing to the count and clears the
    // flag that the last pair had set.
    Frames(client, 0.6);
    button->OnClick();
    EXPECT_EQ(doubles, 2);
    EXPECT_FALSE(button->isDoubleClick);
}

TEST(CenterInScroll, AReleasedListMovesStepByStepToTheNearestItemAndLandsExactlyOnIt) {
    engine::Client client;
    const auto root = UiRoot();
    const auto viewObject = engine::SceneObject::Create("List", root);
    viewObject->AddComponent<ui::Rect>()->SetSizeDelta({400, 100});
    const auto view = viewObject->AddComponent<ui::ScrollView>();
    // With vertical movement and inertia both off, the snapping is left as the one thing that
    // moves the content between frames.
    view->model.vertical = false;
    view->inertia = false;
    const auto contentObject = engine::SceneObject::Create("Content", viewObject);
    const auto content = contentObject->AddComponent<ui::Rect>();
    // Content of 1200 in a view of 400 leaves 800 units of travel, so the item points 0, 0.5 and 1
    // stand for offsets of 0, 400 and 800: one full view apart.
    content->SetSizeDelta({1200, 100});
    view->content = content;
    const auto snap = viewObject->AddComponent<game::CenterInScroll>();
    snap->scrollRect = view;
    snap->itemPoints = {0.0f, 0.5f, 1.0f};
    std::vector<std::string> focus;
    // Both listeners write to the same list, so the checks below also cover the order: the old
    // item loses focus before the new one gets it.
    snap->OnGetFocus.AddListener([&focus](int i) { focus.push_back("get " + std::to_string(i)); });
    snap->OnLostFocus.AddListener([&focus](int i) { focus.push_back("lost " + std::to_string(i)); });
    client.Advance(0.02);  // starts: one snap step on item 0
    // Forgets the events of the start and names item 0 as the page to leave, which is why the list
    // below begins with "lost 0".
    focus.clear();
    snap->lastPage = 0;

    // 0.62 lies 0.12 from item 1 and 0.38 from item 2, so the snap must go back to 0.5 and not on
    // to the end.
    snap->scrollNoramalPos(0.62f);
    ASSERT_NEAR(snap->scrollNoramalPos(), 0.62f, 1e-4);
    float previous = snap->scrollNoramalPos();
    int frames = 0;
    // The comparison is exact on purpose: the movement has to end on the item's own value, not
    // merely near it. The frame limit keeps a list that never lands from hanging the test.
    while (snap->scrollNoramalPos() != 0.5f && frames < 1000) {
        client.Advance(0.1);  // a step of 0.01 each frame
        const float now = snap->scrollNoramalPos();
        // The position may only fall, give or take float noise, and may not pass below the item:
        // no overshoot that is corrected later.
        EXPECT_LE(now, previous + 1e-6f);
        EXPECT_GE(now, 0.5f);
        // Focus changes on arrival, so no event may come while the list is still on its way.
        if (now != 0.5f) {
            EXPECT_TRUE(focus.empty());
        }
        previous = now;
        ++frames;
    }
    EXPECT_EQ(snap->scrollNoramalPos(), 0.5f);
    // From 0.62 to 0.5 at 0.01 a frame is about twelve steps; eleven leaves room for rounding,
    // while a jump straight to the item would fail.
    EXPECT_GE(frames, 11);
    EXPECT_EQ(focus, (std::vector<std::string>{"lost 0", "get 1"}));
    client.Advance(0.1);
    EXPECT_EQ(focus.size(), 2u);  // once there, nothing more

    focus.clear();
    // No frame runs after this call, so the position and both focus events must change within the
    // setter itself.
    snap->currentIndex(7);  // outside the list: the first item
    EXPECT_EQ(snap->scrollNoramalPos(), 0.0f);
    EXPECT_EQ(snap->currentIndex(), 0);
    EXPECT_EQ(focus, (std::vector<std::string>{"lost 1", "get 0"}));
}

TEST(TextAnimation, CyclesItsTextsOnGameTimeAndPutsTheFormerTextBackWhenStopped) {
    engine::Client client;
    const auto root = UiRoot();
    const auto object = engine::SceneObject::Create("Dots", root);
    object->AddComponent<ui::Rect>();
    const auto label = object->AddComponent<ui::Label>();
    label->SetText("Loading");
    const auto animation = object->AddComponent<game::TextAnimation>();
    animation->textList = {"Loading.", "Loading..", "Loading..."};
    animation->speed = 0.5f;
    animation->PlayAnimtion();
    // Read before any frame has run: playing shows the first text at once and does not wait for
    // the first interval.
    std::vector<std::string> shown{label->Text()};
    Frames(client, 0.25);  // samples between two changes
    // The texts change at 0.5, 1.0, 1.5 and 2.0 s and are sampled at 0.75, 1.25, 1.75 and 2.25 s;
    // the third change wraps round to the first text.
    for (int i = 0; i < 4; ++i) {
        Frames(client, 0.5);
        shown.push_back(label->Text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Loading.", "Loading..", "Loading...", "Loading.", "Loading.."}));
    animation->StopAnimtion();
    EXPECT_EQ(label->Text(), "Loading");
    // Two more intervals pass, so a cycle that was still running would have overwritten the
    // restored text.
    Frames(client, 1.0);
    EXPECT_EQ(label->Text(), "Loading");
}

TEST(MobileOnlyObject, PhoneObjectsShowAndComputerObjectsHideWhenTheyStart) {
    engine::Client client;
    const auto phone = engine::SceneObject::Create("Phone");
    phone->AddComponent<game::MobileOnlyObject>();
    const auto computer = engine::SceneObject::Create("Computer");
    computer->AddComponent<game::PCOnlyObject>();
    // The components act when they start, which takes a frame; until then neither object has been
    // switched.
    client.Advance(0.02);
    EXPECT_TRUE(phone->IsActiveSelf());
    EXPECT_FALSE(computer->IsActiveSelf());
}

TEST(OnTapUI, OnlyAOneFingerReleaseCloseToThePressIsATap) {
    engine::Client client;
    const auto root = UiRoot();
    const auto object = engine::SceneObject::Create("Area", root);
    object->AddComponent<ui::Rect>()->SetSizeDelta({200, 200});
    const auto tap = object->AddComponent<game::OnTapUI>();
    std::vector<glm::vec2> taps;
    tap->onTapUI.AddListener([&taps](glm::vec2 p) { taps.push_back(p); });
    client.Advance(0.02);
    const glm::vec2 centre = object->Get<ui::Rect>()->WorldBox().Center();
    // The moves bracket the limit: (3, 4) is exactly 5 long and still a tap, (6, 0) is beyond it.
    // Measuring the axes separately would not tell the same story for longer diagonals.
    struct Case {
        std::string name;
        glm::vec2 move;
        int fingers;
        bool tapped;
    };
    const std::vector<Case> cases = {
        {"still", {0, 0}, 1, true},
        {"five pixels", {3, 4}, 1, true},
        {"six pixels", {6, 0}, 1, false},
        {"two fingers", {0, 0}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        taps.clear();
        // With two fingers, both touch the screen (far from the element) while the release comes.
        const int injected = c.fingers > 1 ? c.fingers : 0;
        // The one-finger cases inject no touch at all and only send pointer events. The two-finger
        // case holds ids 10 and 11 down, and the frame after it lets the input take them in before
        // the press.
        for (int f = 0; f < injected; ++f) engine::Input::Current().TouchDown(10 + f, {5000, 5000});
        client.Advance(0.02);
        ui::PointerData data;
        data.position = centre;
        tap->OnPointer(ui::PointerEvent::Down, data);
        data.position = centre + c.move;
        tap->OnPointer(ui::PointerEvent::Up, data);
        // Ends the test on a mismatch, so that the reads of the first tap below never touch an
        // empty list.
        ASSERT_EQ(taps.size(), c.tapped ? 1u : 0u);
        if (c.tapped) {
            EXPECT_NEAR(taps[0].x, c.move.x, 1e-3);  // in the element's own rectangle, from its pivot
            EXPECT_NEAR(taps[0].y, c.move.y, 1e-3);
        }
        // Lifts the fingers and runs a frame, so a later case would not start with touches left
        // over from this one.
        for (int f = 0; f < injected; ++f) engine::Input::Current().TouchUp(10 + f);
        client.Advance(0.02);
    }
}

TEST(PatternMoving, ThePatternAndTheArrowTextureScrollWithGameTime) {
    engine::Client client;
    const auto root = UiRoot();
    const auto patternObject = engine::SceneObject::Create("Pattern", root);
    patternObject->AddComponent<ui::Rect>();
    const auto raw = patternObject->AddComponent<ui::RawImage>();
    const auto pattern = patternObject->AddComponent<game::PatternMoving>();
    pattern->repeatCount = {3, 2};
    pattern->scroll = {0.5f, -1.0f};

    const auto arrow = engine::SceneObject::Create("Arrow");
    arrow->GetTransform().SetLocalScale({1, 1, 4});
    arrow->AddComponent<engine::Renderer>()->SetSharedMaterials({std::make_shared<engine::Material>("Arrow")});
    const auto scrolling = arrow->AddComponent<game::ArrowMaterialAnimation>();
    scrolling->scrollSpeed = {0, 2};
    Frames(client, 1.0);
    // After 1 s the offsets are speed times time: 0.5 and -1. One frame moves the faster axis by
    // 0.05, so 0.06 forgives one frame more or less; the arrow, at speed 2, moves 0.1 a frame and
    // gets 0.15.
    EXPECT_NEAR(raw->UvRect().x, 0.5f, 0.06f);
    EXPECT_NEAR(raw->UvRect().y, -1.0f, 0.06f);
    EXPECT_EQ(raw->UvRect().z, 3.0f);
    EXPECT_EQ(raw->UvRect().w, 2.0f);
    const auto material = arrow->Get<engine::Renderer>()->OwnMaterial();
    EXPECT_EQ(material->GetTextureScale("_BaseMap"), glm::vec2(1, 4));  // tiled along the long side
    EXPECT_NEAR(material->GetTextureOffset("_BaseMap").y, 2.0f, 0.15f);
    EXPECT_EQ(material->GetTextureOffset("_BaseMap").x, 0.0f);
}

TEST(ImageHighlightZoomAnim, GrowsAndFadesThenJumpsBackWhenLoopingAndStopsWhenPlayedOnce) {
    for (const auto loop : {game::AnimationLoopType::Looping, game::AnimationLoopType::PlayOnce}) {
        SCOPED_TRACE(loop == game::AnimationLoopType::Looping ? "looping" : "once");
        engine::Client client;
        const auto root = UiRoot();
        const auto object = engine::SceneObject::Create("Glow", root);
        // Kept inactive while it is put together, because enabling starts the animation and the
        // loop type has to be set by then.
        object->SetActive(false);
        object->AddComponent<ui::Rect>();
        const auto image = object->AddComponent<ui::Image>();
        const auto highlight = object->AddComponent<game::ImageHighlightZoomAnim>();
        highlight->loopType = loop;
        object->SetActive(true);  // enabling starts it
        Frames(client, 0.5);
        EXPECT_GT(object->GetTransform().LocalScale().x, 1.2f);
        EXPECT_LT(object->GetTransform().LocalScale().x, 1.8f);
        EXPECT_NEAR(object->GetTransform().LocalScale().z, 1.0f, 1e-5);
        EXPECT_LT(image->GetColor().a, 0.8f);
        Frames(client, 0.7);  // past the end: a loop starts again, a single play stays at the end
        // At 1.2 s in all, a loop has begun again and is small once more, while a single play
        // holds its end values: scale 2 and alpha 0.
        if (loop == game::AnimationLoopType::Looping) {
            EXPECT_LT(object->GetTransform().LocalScale().x, 1.5f);
        } else {
            EXPECT_FLOAT_EQ(object->GetTransform().LocalScale().x, 2.0f);
            EXPECT_FLOAT_EQ(image->GetColor().a, 0.0f);
        }
        // Starting again resets scale and alpha first.
        highlight->StartAnimation(false);
        // Read with no frame in between, so the reset belongs to the call itself. After the single
        // play it has to undo a scale of 2 and an alpha of 0.
        EXPECT_FLOAT_EQ(object->GetTransform().LocalScale().x, 1.0f);
        EXPECT_FLOAT_EQ(image->GetColor().a, 1.0f);
    }
}

TEST(TextLinkClicker, AClickOnALinkRaisesItsActionAndAClickBesideItNothing) {
    engine::Client client;
    const auto root = UiRoot();
    const auto object = engine::SceneObject::Create("Terms", root);
    object->AddComponent<ui::Rect>()->SetSizeDelta({1200, 100});
    const auto label = object->AddComponent<ui::Label>();
    // The link tags count as markup only in rich text, so this goes with the text below.
    label->SetRichText(true);
    label->SetText("Read the <link=\"terms\">terms of service</link> and the <link=\"privacy\">privacy policy</link>");
    const auto clicker = object->AddComponent<game::TextLinkClicker>();
    std::vector<std::string> opened;
    // "terms" is registered twice and both listeners would record it, so a single entry at the end
    // shows that the search stops at the first match.
    for (const char* id : {"privacy", "terms", "terms"}) {
        game::LinkAction action;
        action.linkId = id;
        action.onLinkClick.AddListener([&opened, id] { opened.emplace_back(id); });
        clicker->linkActions.push_back(std::move(action));
    }
    client.Advance(0.02);
    // Find a screen point over each link by scanning the label's row.
    const auto box = object->Get<ui::Rect>()->WorldBox();
    std::optional<glm::vec2> terms, privacy, plain;
    for (float x = box.x; x < box.x + box.width; x += 2) {
        for (float y = box.y; y < box.y + box.height; y += 2) {
            const auto link = label->LinkAtScreenPoint({x, y});
            if (link == std::optional<std::string>("terms") && !terms) terms = glm::vec2(x, y);
            if (link == std::optional<std::string>("privacy") && !privacy) privacy = glm::vec2(x, y);
            if (!link && !plain) plain = glm::vec2(x, y);
        }
    }
    // Checked before the loop below dereferences them; a link the scan never hit ends the test
    // here.
    ASSERT_TRUE(terms && privacy && plain);
    for (const auto& point : {*terms, *plain, *privacy}) {
        ui::PointerData data;
        data.position = point;
        clicker->OnPointer(ui::PointerEvent::Click, data);
    }
    // The first action with the id answers, once per click.
    EXPECT_EQ(opened, (std::vector<std::string>{"terms", "privacy"}));
}

TEST(PathAnimator, TheValueScrubsThePathBackwardFromItsEnd) {
    engine::Client client;
    const auto object = engine::SceneObject::Create("Path");
    const auto animator = object->AddComponent<engine::Animator>();
    std::string error;
    const auto controller = engine::AnimatorController::FromJson(R"({"layers": [{"name": "Base", "states": [
        {"name": "Fly", "bones": [{"bone": "Head", "keys": [{"time": 0, "rotation": [0, 0, 0]},
                                                          {"time": 2, "rotation": [0, 90, 0]}]}]}]}]})",
                                                                 &error);
    ASSERT_TRUE(controller) << error;
    animator->SetController(std::make_shared<const engine::AnimatorController>(*controller));
    const auto path = object->AddComponent<game::PathAnimator>();
    path->anim = animator;
    path->pathAnimationName = "Fly";
    for (const float value : {0.0f, 0.25f, 1.0f}) {
        SCOPED_TRACE(value);
        path->value = value;
        for (int i = 0; i < 5; ++i) client.Advance(0.02);
        // With the animator's speed at zero, the position comes from the value alone. Were the
        // state playing by itself, five frames would move it by 0.1 s of 2 s, or 0.05, far outside
        // the tolerance.
        EXPECT_EQ(animator->Speed(), 0.0f);
        EXPECT_TRUE(animator->CurrentState(0).IsName("Fly"));
        // A value of 0.25 gives 0.75, which is 1.5 s into the clip of 2 s; a value of 0 rests on
        // the end and 1 on the start.
        EXPECT_NEAR(animator->CurrentState(0).normalizedTime, 1.0f - value, 1e-3);
    }
}
