/*
 * Clicks through real canvases, buttons, toggles and labels, from screen point or object path down
 * to the listener. MenuTest stacks a button, a transparent blocker and a popup on separate sorting
 * orders, and its tests remove or disable parts to see who receives the press. Listeners just
 * count or record, so a test can tell that an element was hit from whether it reacted. Button
 * clicks arrive within the Pointer call itself; the frame run beforehand readies the scene.
 */
#include <engine/ui/Pointer.h>

#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <base/Log.h>

#include <gtest/gtest.h>

#include <string>

namespace ui {
namespace {

using engine::Ref;
using engine::SceneObject;

// A UI element: a rectangle of `size` at `position` from the parent's centre, with an image.
Ref<SceneObject> Element(const std::string& name, const Ref<SceneObject>& parent, glm::vec2 position, glm::vec2 size) {
    Ref<SceneObject> o = parent ? SceneObject::Create(name, parent) : SceneObject::Create(name);
    auto rect = o->AddComponent<Rect>();
    rect->SetAnchoredPosition(position);
    rect->SetSizeDelta(size);
    o->AddComponent<Image>();
    return o;
}

Ref<SceneObject> RootCanvas(const std::string& name) {
    Ref<SceneObject> o = SceneObject::Create(name);
    o->AddComponent<Rect>()->StretchToParent();
    o->AddComponent<Canvas>();
    // Without this component the elements of the canvas receive no hits, as one of the tests below
    // shows.
    o->AddComponent<HitTester>();
    return o;
}

Ref<SceneObject> WithLabel(const Ref<SceneObject>& parent, const std::string& text) {
    Ref<SceneObject> o = SceneObject::Create("Text", parent);
    o->AddComponent<Rect>()->StretchToParent();
    auto label = o->AddComponent<Label>();
    label->SetText(text);
    // The label covers its whole parent; were it a hit target, HitAt and Click would return the
    // text object instead of the button that the tests compare with.
    label->SetHitTarget(false);
    return o;
}

// The context menu of the hub: a button on the main canvas, a menu popup lifted to sorting
// order 30000 and a fully transparent full-screen blocker at 29999 whose button closes it.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        main_ = RootCanvas("Main");
        play_ = Element("Play", main_, {0, 0}, {200, 80});  // centred on 1920 × 1080
        playButton_ = play_->AddComponent<Button>();
        playButton_->onClick.AddListener([this] { ++playClicks_; });
        WithLabel(play_, "Play");

        // The zero size is a placeholder, as stretching on the next line makes the blocker cover
        // the whole canvas.
        blocker_ = Element("Blocker", main_, {0, 0}, {0, 0});
        blocker_->Get<Rect>()->StretchToParent();
        auto blockerCanvas = blocker_->AddComponent<Canvas>();
        // A canvas inside another takes part with its own order only after this override; the
        // order set next lifts the blocker over Play.
        blockerCanvas->SetOverrideSorting(true);
        blockerCanvas->SetSortingOrder(29999);
        blocker_->AddComponent<HitTester>();
        // Fully transparent graphics still take hits, which the menu relies on.
        blocker_->Get<Image>()->SetColor({0, 0, 0, 0});
        blocker_->AddComponent<Button>()->onClick.AddListener([this] { ++closeClicks_; });

        // Created after the blocker, but it is order 30000 against 29999 that puts it in front.
        popup_ = Element("Popup", main_, {500, 200}, {300, 200});
        auto popupCanvas = popup_->AddComponent<Canvas>();
        popupCanvas->SetOverrideSorting(true);
        popupCanvas->SetSortingOrder(30000);
        popup_->AddComponent<HitTester>();
        item_ = Element("Invite", popup_, {0, 40}, {260, 60});
        item_->AddComponent<Button>()->onClick.AddListener([this] { ++itemClicks_; });
        WithLabel(item_, "Invite");
        client_.Advance(0.016);
    }

    // Declared before the references so that it is constructed first and destroyed last.
    engine::Client client_;
    Ref<SceneObject> main_, play_, blocker_, popup_, item_;
    Ref<Button> playButton_;
    int playClicks_ = 0, closeClicks_ = 0, itemClicks_ = 0;
    const glm::vec2 playCentre_{960, 540};
    // The offsets add up from the screen centre: 960 + 500 = 1460 and 540 + 200 + 40 = 780.
    const glm::vec2 itemCentre_{1460, 780};
};

TEST_F(MenuTest, APressOutsideThePopupHitsTheBlockerNotTheButton) {
    EXPECT_EQ(Pointer::HitAt(playCentre_), blocker_);
    Pointer::Click(playCentre_);
    EXPECT_EQ(playClicks_, 0);
    EXPECT_EQ(closeClicks_, 1);
    // Click returns the object that was hit, and the blocker's count stays at 1 because the popup
    // lies above it.
    EXPECT_EQ(Pointer::Click(itemCentre_), item_);
    EXPECT_EQ(itemClicks_, 1);
    EXPECT_EQ(closeClicks_, 1);
    EXPECT_TRUE(Pointer::Click("Main/Popup/Invite"));
    EXPECT_EQ(itemClicks_, 2);
}

TEST_F(MenuTest, OnceTheBlockerIsGoneTheButtonTakesThePress) {
    // The removal takes effect at once, so no frame is needed before the next click.
    engine::DestroyNow(blocker_);
    EXPECT_TRUE(Pointer::Click("Main/Play"));
    EXPECT_EQ(playClicks_, 1);
}

TEST_F(MenuTest, ACanvasWithoutAHitTesterGetsNothing) {
    engine::DestroyNow(blocker_);
    // Only elements belonging directly to the main canvas lose their hits; the popup is nested in
    // it but carries its own HitTester.
    engine::DestroyNow(main_->Get<HitTester>());
    EXPECT_FALSE(Pointer::HitAt(playCentre_));
    Pointer::Click(playCentre_);
    EXPECT_EQ(playClicks_, 0);
    EXPECT_EQ(Pointer::HitAt(itemCentre_), item_);  // the popup has its own
}

TEST_F(MenuTest, AButtonUnderANonInteractableGroupDoesNotReact) {
    engine::DestroyNow(blocker_);
    auto group = main_->AddComponent<Group>();
    // Not interactable and not blocking differ: the first still swallows the press without
    // reacting, the second lets it pass through as if nothing were there.
    group->SetInteractable(false);
    EXPECT_EQ(Pointer::Click(playCentre_), play_);  // still hit: it blocks the press
    EXPECT_EQ(playClicks_, 0);
    group->SetInteractable(true);
    group->SetBlocksHits(false);
    EXPECT_FALSE(Pointer::Click(playCentre_));  // nothing under the group takes hits now
    EXPECT_EQ(playClicks_, 0);
}

TEST_F(MenuTest, ClickByPathReportsMissingAndCoveredTargets) {
    base::LogCapture log;
    EXPECT_FALSE(Pointer::Click("Main/Nothing"));
    EXPECT_TRUE(log.Contains("no active object at 'Main/Nothing'", base::LogLevel::Warning));
    // The press is really made at that spot, so the blocker receives it and closeClicks rises,
    // although the call reports false for the wanted target.
    EXPECT_FALSE(Pointer::Click("Main/Play"));  // the blocker is over it
    EXPECT_TRUE(log.Contains("'Main/Play' is covered by 'Blocker'", base::LogLevel::Warning));
    EXPECT_EQ(closeClicks_, 1);
}

TEST_F(MenuTest, DumpShowsWhatAPersonSees) {
    playButton_->SetInteractable(false);
    // Indentation follows the hierarchy. The transparent blocker is listed as well, and an order
    // appears where an object has a canvas of its own.
    EXPECT_EQ(DumpUI(),
              "Canvas Main [order 0]\n"
              "  Button Play [disabled]\n"
              "    Label Text \"Play\"\n"
              "  Button Blocker [order 29999]\n"
              "  Canvas Popup [order 30000]\n"
              "    Button Invite\n"
              "      Label Text \"Invite\"\n");
    // Deactivating the popup hides its children from the dump too, without running a frame.
    popup_->SetActive(false);
    engine::DestroyNow(blocker_);
    EXPECT_EQ(DumpUI(), "Canvas Main [order 0]\n  Button Play [disabled]\n    Label Text \"Play\"\n");
}

TEST(ToggleGroupWidget, PressingAToggleChangesExactlyOneOther) {
    engine::Client client;
    Ref<SceneObject> canvas = RootCanvas("Settings");
    auto group = canvas->AddComponent<ToggleGroup>();
    std::vector<Ref<Toggle>> toggles;
    std::vector<std::string> events;
    for (int i = 0; i < 3; ++i) {
        Ref<SceneObject> o = Element("Option" + std::to_string(i), canvas, {-300.0f + 300.0f * static_cast<float>(i), 0}, {100, 100});
        auto t = o->AddComponent<Toggle>();
        // The starting state is set silently and before joining the group, so events is still
        // empty when the first click comes.
        t->SetIsOnWithoutNotify(i == 0);
        t->SetGroup(group);
        // The index is captured by value because the loop variable changes and ends; events is
        // captured by reference so that all three toggles write to one list.
        t->onValueChanged.AddListener([&events, i](bool on) { events.push_back(std::to_string(i) + (on ? " on" : " off")); });
        toggles.push_back(t);
    }
    client.Advance(0.016);
    EXPECT_TRUE(Pointer::Click("Settings/Option2"));
    // The toggle that was on reports off before the new one reports on.
    EXPECT_EQ(events, (std::vector<std::string>{"0 off", "2 on"}));
    EXPECT_TRUE(toggles[2]->IsOn());
    EXPECT_FALSE(toggles[0]->IsOn());
    events.clear();
    EXPECT_TRUE(Pointer::Click("Settings/Option2"));  // the only one on stays on, silently
    EXPECT_TRUE(events.empty());
    // Silent means no events, but the group rule still applies: option 2 goes off, as the dump
    // below confirms.
    toggles[1]->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(group->ActiveToggle(), toggles[1]);
    EXPECT_EQ(DumpUI(),
              "Canvas Settings [order 0]\n"
              "  Toggle Option0 [off]\n"
              "  Toggle Option1 [on]\n"
              "  Toggle Option2 [off]\n");
    // A destroyed toggle leaves its group by itself, so the group holds no dead entry.
    engine::DestroyNow(toggles[1]->Owner());
    EXPECT_EQ(group->Toggles().size(), 2u);
}

TEST(LabelWidget, LinkUnderAScreenPoint) {
    engine::Client client;
    Ref<SceneObject> canvas = RootCanvas("Legal");
    Ref<SceneObject> o = SceneObject::Create("Terms", canvas);
    auto rect = o->AddComponent<Rect>();
    rect->SetSizeDelta({400, 100});  // centred: x 760..1160, y 490..590
    auto label = o->AddComponent<Label>();
    label->SetFontSize(20);  // 10 px per character, 24 px lines
    label->SetText(R"(Read our <link="tos">terms</link>)");
    // An offset of 95 falls on character 9, the first letter of the link after the nine characters
    // of "Read our ". Offset 15 is character 1, outside the link. The first line spans y 566 to
    // 590, so 580 lies on it.
    EXPECT_EQ(label->LinkAtScreenPoint({760 + 95, 580}), "tos");
    EXPECT_EQ(label->LinkAtScreenPoint({760 + 15, 580}), std::nullopt);
    // Fourteen visible characters of 10 each; the markup around the link adds no width.
    EXPECT_FLOAT_EQ(label->PreferredWidth(), 140.0f);
    EXPECT_EQ(label->ReadableText(), "Read our terms");
}

}  // namespace
}  // namespace ui
