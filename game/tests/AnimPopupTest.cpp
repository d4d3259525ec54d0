/*
 * Drives popups, their manager and the popup menu through a simulated client, frame by frame, and
 * checks when they open, close, play sounds and answer the back key. PopupClient owns the client
 * and builds popups whose listeners write into its event list; GroupFixture puts a popup with
 * several moving items on top of it. A typical test runs 0.1 s so that the components have
 * started, calls Open or Close, advances time, then compares states, the manager's stack and the
 * recorded times. An animation takes 0.3 s by default, so a popup opened at 100 ms reports at 400
 * ms.
 */
#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/AnimPopup/AnimGroupMovePopup.h>
#include <game/core/AnimPopup/AnimMenu.h>
#include <game/core/AnimPopup/AnimMovePopup.h>
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/AnimPopup/AnimPopupManager.h>
#include <game/core/AnimPopup/AnimScalePopup.h>

#include <game/core/GameManager.h>
#include <game/GameTypes.h>

#include <base/Log.h>
#include <engine/core/Client.h>
#include <engine/platform/InputSystem.h>
#include <engine/content/Builtin.h>
#include <engine/content/CheckContent.h>
#include <engine/content/Scene.h>
#include <engine/platform/Files.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/Sound.h>
#include <engine/core/Transform.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/Pointer.h>

#include "TestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using engine::Ref;
using engine::SceneObject;
using game::AnimPopup;
using game::AnimPopupManager;
namespace gt = game::test;

namespace {

// Length of one simulated frame in seconds. The tolerance in ExpectEvents is just over one such
// frame, so the two have to change together.
constexpr double kStep = 0.01;

struct Event {
    std::string name;
    // Real time since the client started, rounded to whole milliseconds.
    long millis = 0;
};

/// A client whose game clock is paused, so only real time moves the popups; every event is
/// recorded with the real time it came at.
class PopupClient {
public:
    // With a scale of 0 the game clock stands still while real time goes on, so a popup that
    // finishes here must be running on real time. Tests that need game time set the scale back to
    // 1.
    PopupClient() { client.GetClock().SetScale(0.0); }

    // Builds a popup on an object of its own. The Rect and the Group go on before the popup, so
    // they are there when a popup such as the canvas group one looks for them. The listeners hold
    // a pointer to this PopupClient, which must therefore stay at its address while its popups can
    // still raise events.
    template <class T>
    Ref<T> Popup(const std::string& name, bool closeOnEsc = true) {
        Ref<SceneObject> object = SceneObject::Create(name);
        object->AddComponent<ui::Rect>();
        object->AddComponent<ui::Group>();
        Ref<T> popup = object->AddComponent<T>();
        popup->closeOnEsc = closeOnEsc;
        popup->onOpen.AddListener([this, name] { Record(name + " open"); });
        popup->onClose.AddListener([this, name] { Record(name + " close"); });
        return popup;
    }

    void Record(const std::string& what) { events.push_back({what, Millis()}); }
    [[nodiscard]] long Millis() { return std::lround(client.GetClock().RealTime() * 1000.0); }

    void RunFor(double seconds) {
        // Rounded rather than cut off, because a quotient such as 0.29 / 0.01 can come out just
        // under 29 and would lose a frame.
        const int frames = static_cast<int>(std::lround(seconds / kStep));
        for (int i = 0; i < frames; ++i) client.Advance(kStep);
    }
    /// Holds the back key down for one frame.
    void PressBack() {
        // The key is down during the first frame and up during the second, so one call moves time
        // on by 20 ms and a test can press again right after it.
        engine::Input::Current().PressKey(engine::kBackKey);
        client.Advance(kStep);
        engine::Input::Current().ReleaseKey(engine::kBackKey);
        client.Advance(kStep);
    }
    // Returns a copy of the manager's list as it stands at the call, with the topmost popup at the
    // back. Call it again after each change instead of keeping the result.
    std::vector<Ref<AnimPopup>> Stack() { return AnimPopupManager::intance()->openPopupList; }

    engine::Client client;
    std::vector<Event> events;
};

/// The events, by name, each at its time within one frame (a tween ends in the frame that
/// reaches its length, so float sums may put it one frame later).
void ExpectEvents(std::vector<Event> actual, std::vector<Event> expected) {
    // Sorting by name makes the comparison independent of the order in which events of the same
    // frame arrive. "Hub open" and "Item2 finish", for instance, are both due at 650 ms.
    const auto byName = [](const Event& a, const Event& b) { return a.name < b.name; };
    std::sort(actual.begin(), actual.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    // Stops before the loop would index past the shorter list. ASSERT leaves only this helper, so
    // the calling test carries on after the failure.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name);
        // One frame of 10 ms plus half a millisecond for rounding: 410 passes for an expected 400,
        // 420 does not.
        EXPECT_NEAR(static_cast<double>(actual[i].millis), static_cast<double>(expected[i].millis), 10.5)
            << actual[i].name;
    }
}

TEST(AnimPopup, OpensAfterItsLengthOfRealTimeWhileTheGameIsPaused) {
    PopupClient c;
    Ref<AnimPopup> popup = c.Popup<AnimPopup>("Settings");
    c.RunFor(0.1);  // started: closed
    popup->Open();
    EXPECT_FALSE(popup->isOpen);
    ASSERT_EQ(c.Stack().size(), 1U);
    EXPECT_EQ(c.Stack().back(), popup);
    EXPECT_TRUE(popup->isPlaying());
    // Opened at 100 ms, the popup has run 290 of its 300 ms here. The next two frames take it to
    // 310 ms, past the end even if float sums delay it by one frame.
    c.RunFor(0.29);
    EXPECT_FALSE(popup->isOpen);
    c.RunFor(0.02);
    EXPECT_TRUE(popup->isOpen);
    EXPECT_FALSE(popup->isPlaying());
    c.RunFor(1.0);
    ExpectEvents(c.events, {{"Settings open", 400}});
}

TEST(AnimPopup, AReversedCanvasGroupPopupRaisesOnlyTheLastDirection) {
    PopupClient c;
    Ref<game::AnimCanvasGroupPopup> popup = c.Popup<game::AnimCanvasGroupPopup>("Shop");
    c.RunFor(0.1);
    const Ref<ui::Group> group = popup->Owner()->Get<ui::Group>();
    EXPECT_FLOAT_EQ(group->Alpha(), 0.0F);
    popup->Open();
    c.RunFor(0.1);
    EXPECT_GT(group->Alpha(), 0.0F);
    EXPECT_FALSE(group->Interactable());
    popup->Close();
    // Closing starts at 200 ms and takes the full 300 ms, although the popup was only a third of
    // the way open, so it ends at 500 ms. The 50 frames run on to 700 ms, well past the moment at
    // 400 ms when the abandoned opening would have ended and let input through.
    for (int i = 0; i < 50; ++i) {
        c.RunFor(kStep);
        EXPECT_FALSE(group->Interactable());
        EXPECT_FALSE(group->BlocksHits());
    }
    ExpectEvents(c.events, {{"Shop close", 500}});
    EXPECT_FLOAT_EQ(group->Alpha(), 0.0F);
    EXPECT_TRUE(c.Stack().empty());
}

TEST(AnimPopup, PlaysItsClipsAsSoundEffectsOnlyWhileTheyAreOn) {
    game::test::TestContent content;
    game::test::TempFolder data;
    game::test::RunClient(data.Path(), content.Path(), [] {
        PopupClient c;
        Ref<AnimPopup> popup = c.Popup<AnimPopup>("Settings");
        popup->OpenPopupClip = std::make_shared<engine::SoundClip>(engine::SoundClip{"PopupOpen", 0.2F});
        c.RunFor(0.1);
        // Drops whatever was played during start-up, so that the count below covers the popup's
        // own sounds alone.
        engine::SoundSystem::Current().ClearPlays();
        popup->Open();
        c.RunFor(0.4);
        popup->Close();  // no close clip: skipped
        c.RunFor(0.4);
        ASSERT_EQ(engine::SoundSystem::Current().Plays().size(), 1U);
        EXPECT_EQ(engine::SoundSystem::Current().Plays()[0].clip, "PopupOpen");
        // Switching sound effects off silences the clip but must not hold up the animation: the
        // count stays at 1 and the popup still opens.
        game::GameManager::isSfxEffects(false);
        popup->Open();
        c.RunFor(0.4);
        EXPECT_EQ(engine::SoundSystem::Current().Plays().size(), 1U);
        EXPECT_TRUE(popup->isOpen);
    });
}

TEST(AnimPopup, SnappingACanvasGroupPopupOpenShowsItFully) {
    PopupClient c;
    Ref<game::AnimCanvasGroupPopup> popup = c.Popup<game::AnimCanvasGroupPopup>("Shop");
    popup->openAlpha = 0.8F;
    // Snapping sets the alpha to 1 and ignores openAlpha, whereas the animated opening further
    // down ends at 0.8. The popup has to be closed first so that Open really plays.
    popup->SetToOpenPos();
    const Ref<ui::Group> group = popup->Owner()->Get<ui::Group>();
    EXPECT_FLOAT_EQ(group->Alpha(), 1.0F);
    EXPECT_TRUE(group->Interactable());
    EXPECT_TRUE(popup->isOpen);
    EXPECT_TRUE(c.Stack().empty());  // a snap never touches the stack
    popup->Close();
    c.RunFor(0.5);
    popup->Open();
    c.RunFor(0.5);
    EXPECT_FLOAT_EQ(group->Alpha(), 0.8F);  // the animation uses openAlpha
}

TEST(AnimPopup, ScaleAndMovePopupsReachTheirValues) {
    PopupClient c;
    Ref<game::AnimScalePopup> scale = c.Popup<game::AnimScalePopup>("Reward");
    scale->openSize = {1, 1, 1};
    scale->closeSize = {0.5F, 0.5F, 0.5F};
    Ref<game::AnimMovePopup> move = c.Popup<game::AnimMovePopup>("Drawer");
    move->movePosType = game::AnimMovePosType::LocalPos;
    move->openPos = {100, 0, 0};
    move->closePos = {-100, 0, 0};
    // The first frames put both popups into their closed state, which is why the values are set
    // before this run and not after it.
    c.RunFor(0.1);
    EXPECT_EQ(scale->GetTransform().LocalScale(), glm::vec3(0.5F));
    EXPECT_EQ(move->GetTransform().LocalPosition(), glm::vec3(-100, 0, 0));
    scale->Open();
    move->Open();
    c.RunFor(0.5);
    // Compared exactly, not approximately: a finished animation has to land on the configured
    // value itself.
    EXPECT_EQ(scale->GetTransform().LocalScale(), glm::vec3(1.0F));
    EXPECT_EQ(move->GetTransform().LocalPosition(), glm::vec3(100, 0, 0));
    ASSERT_EQ(c.Stack().size(), 1U);  // the move popup never joins the stack
    EXPECT_EQ(c.Stack().back(), scale);
}

// A group popup with items delayed 0, 0.1 and 0.25 s, and one item without a target.
struct GroupFixture {
    PopupClient c;
    // Initialised through c, so it must stay declared after it.
    Ref<game::AnimGroupMovePopup> popup = c.Popup<game::AnimGroupMovePopup>("Hub");
    std::vector<Ref<SceneObject>> targets;

    GroupFixture() {
        for (const float delay : {0.0F, 0.1F, 0.25F}) {
            // The name takes the current size of targets, so it must be built before the
            // push_back: the delays 0, 0.1 and 0.25 belong to Item0, Item1 and Item2.
            Ref<SceneObject> target = SceneObject::Create("Item" + std::to_string(targets.size()), popup->Owner());
            targets.push_back(target);
            game::AnimMoveItem item;
            item.target = target;
            item.openPos = {0, 10, 0};
            item.closePos = {0, -10, 0};
            item.openScale = {1, 1, 1};
            item.closeScale = {0, 0, 0};
            item.delayTime = delay;
            const std::string name = target->Name();
            item.OnFinish.AddListener([this, name] { c.Record(name + " finish"); });
            popup->items.push_back(std::move(item));
        }
        // This item has no target. Opening the popup logs an error for it and still has to carry
        // the other three through.
        popup->items.push_back(game::AnimMoveItem{});
        popup->movePosType = game::AnimMovePosType::LocalPos;
    }
};

TEST(AnimGroupMovePopup, OpensAfterTheLongestItemDelayAndItemsFinishOnTheGameClock) {
    GroupFixture f;
    f.c.client.GetClock().SetScale(1.0);
    f.c.RunFor(0.1);
    // Must exist before Open, because the error about the missing target is logged during that
    // call.
    base::LogCapture capture;
    f.popup->Open();
    EXPECT_TRUE(capture.Contains("Item target is Null", base::LogLevel::Error));
    f.c.RunFor(1.0);
    // Opened at 100 ms, an item finishes after its delay plus 300 ms: 100 + 0 + 300, 100 + 100 +
    // 300 and 100 + 250 + 300. The popup itself waits for the longest delay, so it opens at 650 ms
    // together with Item2.
    ExpectEvents(f.c.events, {{"Item0 finish", 400}, {"Item1 finish", 500}, {"Hub open", 650}, {"Item2 finish", 650}});
    EXPECT_EQ(f.targets[2]->GetTransform().LocalPosition(), glm::vec3(0, 10, 0));
    EXPECT_TRUE(f.popup->isOpen);
}

TEST(AnimGroupMovePopup, ItemsMoveOnTheGameClockWhileThePopupRunsOnRealTime) {
    GroupFixture f;  // the game clock is paused
    f.c.RunFor(0.1);
    f.popup->Open();
    f.c.RunFor(1.0);
    EXPECT_TRUE(f.popup->isOpen);
    ExpectEvents(f.c.events, {{"Hub open", 650}});
    EXPECT_EQ(f.targets[0]->GetTransform().LocalPosition(), glm::vec3(0, -10, 0));  // still where it was put closed
    f.c.client.GetClock().SetScale(1.0);
    f.c.RunFor(1.0);
    EXPECT_EQ(f.targets[0]->GetTransform().LocalPosition(), glm::vec3(0, 10, 0));
    // The popup's opening from before plus the three item finishes, which could come only once the
    // game clock ran.
    EXPECT_EQ(f.c.events.size(), 4U);
}

TEST(AnimGroupMovePopup, AReversalLetsBothTimersEnd) {
    GroupFixture f;
    // Without delays the popup's own length is the plain 300 ms, which keeps the two timers below
    // easy to tell apart.
    for (game::AnimMoveItem& item : f.popup->items) item.delayTime = 0;
    f.c.RunFor(0.1);
    f.popup->Open();
    f.c.RunFor(0.1);
    f.popup->Close();
    // Now at 450 ms. The opening begun at 100 ms has ended at 400 ms in spite of the Close at 200
    // ms, and the closing is due at 500 ms. This differs from the canvas group popup, where a
    // reversal drops the first direction.
    f.c.RunFor(0.25);
    ExpectEvents(f.c.events, {{"Hub open", 400}});
    EXPECT_FALSE(f.popup->isPlaying());  // cleared by the first end although the second runs
    f.c.RunFor(0.5);
    ExpectEvents(f.c.events, {{"Hub open", 400}, {"Hub close", 500}});
    EXPECT_FALSE(f.popup->isOpen);
}

TEST(AnimPopupManager, TheBackKeyClosesTheTopmostClosablePopupOnly) {
    PopupClient c;
    Ref<AnimPopup> a = c.Popup<AnimPopup>("A");
    Ref<AnimPopup> b = c.Popup<AnimPopup>("B");
    Ref<AnimPopup> shield = c.Popup<AnimPopup>("Shield", false);
    c.RunFor(0.1);
    a->Open();
    c.RunFor(0.1);
    b->Open();
    c.PressBack();  // B is still opening: nothing, and nothing below it either
    c.RunFor(0.4);
    EXPECT_TRUE(a->isOpen);
    EXPECT_TRUE(b->isOpen);
    c.PressBack();
    EXPECT_FALSE(a->Owner() == nullptr);
    // A popup leaves the stack as soon as its closing begins, not when it ends, so A is already on
    // top while B is still fading out.
    ASSERT_EQ(c.Stack().size(), 1U);
    EXPECT_EQ(c.Stack().back(), a);
    c.RunFor(0.4);
    EXPECT_FALSE(b->isOpen);
    EXPECT_TRUE(a->isOpen);

    shield->Open();
    c.RunFor(0.4);
    c.PressBack();  // the top does not allow the back key: A underneath stays open
    c.RunFor(0.4);
    EXPECT_TRUE(a->isOpen);
    EXPECT_TRUE(shield->isOpen);
    // Once the shield has left the stack, A is the top again and the next press reaches it.
    shield->Close();
    c.RunFor(0.4);
    c.PressBack();
    c.RunFor(0.4);
    EXPECT_FALSE(a->isOpen);
    EXPECT_TRUE(c.Stack().empty());
}

TEST(AnimPopupManager, AHeldBackKeyClosesOneQualifyingPopupPerFrame) {
    PopupClient c;
    Ref<AnimPopup> a = c.Popup<AnimPopup>("A");
    Ref<AnimPopup> b = c.Popup<AnimPopup>("B");
    c.RunFor(0.1);
    a->Open();
    b->Open();
    c.RunFor(0.4);
    engine::Input::Current().PressKey(engine::kBackKey);
    // The key acts in every frame it is down, not just in the one where it went down. The first
    // frame takes B off the stack and the second takes A, while B has played only about 10 of its
    // 300 ms of closing.
    c.client.Advance(kStep);
    EXPECT_EQ(c.Stack().size(), 1U);
    c.client.Advance(kStep);
    EXPECT_TRUE(c.Stack().empty());
    engine::Input::Current().ReleaseKey(engine::kBackKey);
    c.RunFor(0.4);
    EXPECT_FALSE(a->isOpen);
    EXPECT_FALSE(b->isOpen);
}

TEST(AnimPopupManager, StackEdgeCases) {
    PopupClient c;
    Ref<AnimPopup> below = c.Popup<AnimPopup>("Below");
    Ref<AnimPopup> twice = c.Popup<AnimPopup>("Twice");
    Ref<game::AnimMovePopup> move = c.Popup<game::AnimMovePopup>("Move");
    Ref<AnimPopup> snapped = c.Popup<AnimPopup>("Snapped");
    c.RunFor(0.1);
    below->Open();
    c.RunFor(0.4);
    // Opened twice: two entries; after one close its other entry (not open) stops the back key.
    twice->Open();
    twice->Open();
    c.RunFor(0.4);
    twice->Close();
    c.RunFor(0.4);
    // Below and the remaining entry of Twice. Close removed one entry, not all entries of the
    // popup.
    ASSERT_EQ(c.Stack().size(), 2U);
    c.PressBack();
    c.RunFor(0.4);
    EXPECT_TRUE(below->isOpen);
    twice->Close();  // closing it once more, while closed, takes the entry away
    c.RunFor(0.4);
    ASSERT_EQ(c.Stack().size(), 1U);

    // A move popup never stands on the stack, so it neither blocks nor is closed.
    move->Open();
    c.RunFor(0.4);
    EXPECT_EQ(c.Stack().size(), 1U);
    // A popup put open at once is not on the stack either.
    snapped->SetToOpenPos();
    // Move and Snapped are both open but not on the stack, so the press goes straight to Below.
    c.PressBack();
    c.RunFor(0.4);
    EXPECT_TRUE(move->isOpen);
    EXPECT_TRUE(snapped->isOpen);
    EXPECT_FALSE(below->isOpen);

    // A destroyed popup leaves the stack at the next purge; the one below it is reached.
    below->Open();
    twice->Open();
    c.RunFor(0.4);
    // The object goes at once, but its stack entry stays until the manager purges. If the dead
    // entry still counted as the top, the press would not reach Below.
    engine::DestroyNow(twice->Owner());
    c.PressBack();
    c.RunFor(0.4);
    EXPECT_FALSE(below->isOpen);
    // Below, Move and Snapped are left of the four popups, so a destroyed popup is dropped from
    // this list as well.
    EXPECT_EQ(AnimPopupManager::intance()->allPopupList.size(), 3U);
}

TEST(AnimPopupManager, IsOnePerClientAndKeptAcrossScenes) {
    PopupClient c;
    const Ref<AnimPopupManager> first = AnimPopupManager::intance();
    ASSERT_TRUE(first);
    EXPECT_EQ(AnimPopupManager::intance(), first);
    const Ref<SceneObject> copy = SceneObject::Create("Copy");
    const Ref<AnimPopupManager> second = copy->AddComponent<AnimPopupManager>();
    // A second manager destroys its own object while it is being added, so the Ref to that object
    // is already empty here and the first manager stays the one in use.
    EXPECT_FALSE(copy);
    c.client.ActivateScene(c.client.CreateScene("Next", 1));
    c.RunFor(0.1);
    EXPECT_TRUE(first->Owner());
    EXPECT_EQ(AnimPopupManager::intance(), first);
}

// The party screen's member menu: a small popup on the main canvas shown as a context menu.
TEST(AnimMenu, ABlockerUnderTheMenuClosesItAndGoesWhenTheClosingEnds) {
    PopupClient c;
    const Ref<SceneObject> main = SceneObject::Create("Main");
    main->AddComponent<ui::Rect>()->StretchToParent();
    main->AddComponent<ui::Canvas>()->SetSortingLayerName("UI");
    main->AddComponent<ui::HitTester>();
    const Ref<SceneObject> menuObject = SceneObject::Create("MemberMenu", main);
    menuObject->AddComponent<ui::Rect>()->SetSizeDelta({300, 200});
    menuObject->AddComponent<ui::Image>();
    menuObject->AddComponent<ui::Group>();
    const Ref<game::AnimCanvasGroupPopup> popup = menuObject->AddComponent<game::AnimCanvasGroupPopup>();
    const Ref<game::AnimMenu> menu = menuObject->AddComponent<game::AnimMenu>();
    c.RunFor(0.1);
    // The test never assigns this field: the menu finds the popup on its own object when it
    // starts.
    ASSERT_EQ(menu->popup, Ref<AnimPopup>(popup));

    menu->OpenMenu();
    c.RunFor(0.1);
    EXPECT_FALSE(menu->blocker);  // opening: not lifted yet
    c.RunFor(0.3);
    ASSERT_TRUE(menu->blocker);
    // The object was built without a canvas, so this one was added by the menu. It lifts the menu
    // above the blocker, which in turn lies above the rest of the main canvas.
    const Ref<ui::Canvas> lifted = menuObject->Get<ui::Canvas>();
    ASSERT_TRUE(lifted);
    EXPECT_TRUE(lifted->OverrideSorting());
    EXPECT_EQ(lifted->SortingOrder(), game::AnimMenu::kMenuSortingOrder);
    EXPECT_EQ(lifted->SortingLayerName(), "UI");
    const Ref<SceneObject> blocker = menu->blocker;
    EXPECT_EQ(blocker->GetTransform().Parent(), main);
    EXPECT_EQ(blocker->Get<ui::Canvas>()->SortingOrder(), game::AnimMenu::kBlockerSortingOrder);
    EXPECT_EQ(blocker->Get<ui::Rect>()->AnchorMax(), glm::vec2(1, 1));
    // Invisible, yet still an Image, so that it can be hit by the pointer.
    EXPECT_FLOAT_EQ(blocker->Get<ui::Image>()->GetColor().a, 0.0F);

    // A tap on the menu itself hits the menu; one outside hits the blocker and closes the menu.
    EXPECT_EQ(ui::Pointer::Click({960, 540}), menuObject);
    EXPECT_EQ(ui::Pointer::Click({20, 20}), blocker);
    c.RunFor(0.1);
    EXPECT_TRUE(blocker);  // still up while the menu closes
    c.RunFor(0.3);
    EXPECT_FALSE(blocker);
    EXPECT_FALSE(menu->blocker);
    // The canvas itself stays on the object after closing; only its sorting override is switched
    // off, which puts the menu back into the order of the main canvas.
    EXPECT_FALSE(lifted->OverrideSorting());
    EXPECT_FALSE(popup->isOpen);

    menu->OpenMenu();
    c.RunFor(0.4);
    EXPECT_TRUE(menu->blocker);  // a new blocker each time
    EXPECT_NE(menu->blocker, blocker);
}

TEST(AnimMenu, WithoutAPopupSaysSoAndChangesNothing) {
    PopupClient c;
    const Ref<SceneObject> object = SceneObject::Create("Menu");
    const Ref<game::AnimMenu> menu = object->AddComponent<game::AnimMenu>();
    // Set up before the first frame so that it catches the message whether it comes at start or
    // from one of the two calls.
    base::LogCapture capture;
    c.RunFor(0.1);
    menu->OpenMenuOnly();
    menu->CloseMenuOnly();
    EXPECT_TRUE(capture.Contains("Popup null"));
    EXPECT_FALSE(menu->blocker);
}

}  // namespace

// Checks the path from content files to sound: a template names its clips by resource path, and
// the cloned popup must hold the loaded clips and play the opening one.
TEST(AnimPopup, ContentSetsTheOpenAndCloseSounds) {
    gt::TempFolder data;
    gt::TestContent content;
    const std::filesystem::path resources = content.Path() / "Resources";
    std::filesystem::create_directories(resources / "Sounds");
    std::filesystem::create_directories(resources / "Templates");
    (void)engine::Files::WriteAllText(resources / "Sounds/Whoosh.clip.json", R"({"length": 0.25})");
    (void)engine::Files::WriteAllText(resources / "Sounds/Thud.clip.json", R"({"length": 0.5})");
    (void)engine::Files::WriteAllText(resources / "Templates/Panel.template.json", R"({ "format": "template/1", "root": {
      "id": "panel", "name": "Panel",
      "components": [ { "type": "Rect" }, { "type": "Group" },
                      { "type": "AnimScalePopup", "fields": { "OpenPopupClip": "res:Sounds/Whoosh",
                                                             "ClosePopupClip": "res:Sounds/Thud" } } ] } })");
    // The template refers to AnimScalePopup by name, so the game's types have to be registered
    // before the content is checked and loaded.
    game::RegisterGameTypes();
    gt::RunClient(data.Path(), content.Path(), [&] {
        engine::Client client;
        const engine::ContentCheckReport report = engine::CheckContent(content.Path().string());
        // Turns each content error into a failure of its own, so one run shows them all.
        for (const engine::ContentError& e : report.errors) ADD_FAILURE() << e.Text();
        const Ref<SceneObject> panel = engine::Clone(engine::Builtin::Load<SceneObject>("Templates/Panel"));
        ASSERT_TRUE(panel);
        const Ref<game::AnimScalePopup> popup = panel->Get<game::AnimScalePopup>();
        ASSERT_TRUE(popup);
        ASSERT_TRUE(popup->OpenPopupClip);
        ASSERT_TRUE(popup->ClosePopupClip);
        // The clip file holds nothing but a length, so the name comes from the file name
        // Whoosh.clip.json.
        EXPECT_EQ(popup->OpenPopupClip->name, "Whoosh");
        EXPECT_FLOAT_EQ(popup->ClosePopupClip->length, 0.5f);
        // Gives the clone a frame to start. The plays are cleared after it, so the first one
        // recorded belongs to Open.
        client.Advance(0.02);
        engine::SoundSystem::Current().ClearPlays();
        popup->Open();
        client.Advance(0.02);
        ASSERT_FALSE(engine::SoundSystem::Current().Plays().empty());
        EXPECT_EQ(engine::SoundSystem::Current().Plays()[0].clip, "Whoosh");
    });
}
