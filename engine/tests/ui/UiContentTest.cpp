// UI, sound and animator components authored in content files, bound in data.

#include "../ContentTestSupport.h"

#include <engine/anim/AnimatorComponent.h>
#include <engine/content/CheckContent.h>
#include <engine/render/RenderComponents.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/Pointer.h>

#include <string>
#include <vector>

namespace {

using engine::Ref;
using engine::SceneObject;

// A function static that lives for the whole process, so notes from one test stay until SetUp
// clears them. It also lets recorders and captureless lambdas append without holding a reference
// to the fixture.
std::vector<std::string>& Notes() {
    static std::vector<std::string> notes;
    return notes;
}

/// Records the texts bindings hand it, in call order.
class UiRecorder final : public engine::Component {
public:
    void Note(std::string text) { Notes().push_back(std::move(text)); }
    // Registers Note under the name that content files give as "method"; a binding reaches it
    // through this name and passes its "argument" as the text.
    void Serialize(engine::Archive& a) { a.Method("Note", &UiRecorder::Note); }
};

// Adds the UiRecorder component and an empty note list to the base fixture, which supplies the
// folder the tests write to. The component type is registered once per process and before any
// scene that names it is loaded. Content files likewise have to be written before the load that
// uses them.
class UiContentTest : public contenttest::ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        static std::once_flag once;
        std::call_once(once, [] { engine::ComponentRegistry::Register<UiRecorder>("UiRecorder"); });
        Notes().clear();
    }
    // Objects switched off by SetActive(false) aren't found, so the tests use an empty result as
    // proof that a popup is closed.
    Ref<SceneObject> Find(std::string_view path) { return ui::Pointer::FindByPath(path); }
};

// The hub's context menu as a scene file: a button on the main canvas, a popup canvas lifted to
// order 30000 and a fully transparent full-screen blocker at 29999 whose click closes both.
constexpr const char* kMenuScene = R"({
  "format": "scene/1",
  "objects": [
    { "id": "main", "name": "Main",
      "components": [ { "type": "Rect", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
                      { "type": "Canvas" }, { "type": "HitTester" } ],
      "children": [
        { "id": "rec", "name": "Recorder", "components": [ { "type": "UiRecorder" } ] },
        { "id": "play", "name": "Play",
          "components": [ { "type": "Rect", "fields": { "sizeDelta": [200, 80] } },
                          { "type": "Image" },
                          { "type": "Button", "fields": { "onClick": [
                              { "target": "#rec", "type": "UiRecorder", "method": "Note", "argument": { "constant": "play" } } ] } } ],
          "children": [
            { "id": "playText", "name": "Text",
              "components": [ { "type": "Rect", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
                              { "type": "Label", "fields": { "text": "Play", "hitTarget": false, "alignment": "MiddleCenter" } } ] } ] },
        { "id": "blocker", "name": "Blocker",
          "components": [ { "type": "Rect", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
                          { "type": "Image", "fields": { "color": [0, 0, 0, 0] } },
                          { "type": "Canvas", "fields": { "overrideSorting": true, "sortingOrder": 29999 } },
                          { "type": "HitTester" },
                          { "type": "Button", "fields": { "onClick": [
                              { "target": "#rec", "type": "UiRecorder", "method": "Note", "argument": { "constant": "close" } },
                              { "target": "#popup", "type": "Rect", "method": "SetActive", "argument": { "constant": false } },
                              { "target": "#blocker", "type": "Rect", "method": "SetActive", "argument": { "constant": false } } ] } } ] },
        { "id": "popup", "name": "Popup",
          "components": [ { "type": "Rect", "fields": { "anchoredPosition": [500, 200], "sizeDelta": [300, 200] } },
                          { "type": "Image" },
                          { "type": "Canvas", "fields": { "overrideSorting": true, "sortingOrder": 30000 } },
                          { "type": "HitTester" } ],
          "children": [
            { "id": "invite", "name": "Invite",
              "components": [ { "type": "Rect", "fields": { "anchoredPosition": [0, 40], "sizeDelta": [260, 60] } },
                              { "type": "Image" },
                              { "type": "Button", "fields": { "onClick": [
                                  { "target": "#rec", "type": "UiRecorder", "method": "Note", "argument": { "constant": "invite" } } ] } } ] } ] }
      ] }
  ] })";

// With the screen centre at (960, 540), the popup's centre is (1460, 740) and Invite sits 40
// higher at (1460, 780). The popup covers x 1310 to 1610 and y 640 to 840, so the screen centre is
// outside it and belongs to the blocker.
TEST_F(UiContentTest, TheMenuFromAFileRoutesPressesAsTheCodeBuiltOneDoes) {
    folder.Scene("Menu", kMenuScene);
    ASSERT_TRUE(engine::Scenes::Load("Menu"));
    Frame();
    const Ref<SceneObject> blocker = Find("Main/Blocker");
    ASSERT_TRUE(blocker);
    EXPECT_EQ(blocker->Get<ui::Canvas>()->EffectiveSortingOrder(), 29999);
    EXPECT_EQ(ui::Pointer::HitAt({960, 540}), blocker);  // transparent, yet it blocks
    // Invite is on the canvas with order 30000, above the blocker's 29999, so this press reaches
    // Invite alone and no "close" is noted for it.
    EXPECT_EQ(ui::Pointer::Click({1460, 780}), Find("Main/Popup/Invite"));
    // Play lies at the same point, but the blocker sorts above it: the press closes the menu and
    // "play" isn't noted.
    ui::Pointer::Click({960, 540});
    EXPECT_EQ(Notes(), (std::vector<std::string>{"invite", "close"}));
    EXPECT_FALSE(Find("Main/Popup"));  // closed by the blocker's bindings
    EXPECT_TRUE(ui::Pointer::Click("Main/Play"));
    EXPECT_EQ(Notes().back(), "play");
    EXPECT_EQ(ui::DumpUI(), "Canvas Main [order 0]\n  Button Play\n    Label Text \"Play\"\n");
}

// A HitTester serves the canvas it sits on: without one, the main canvas's graphics can't be hit,
// while the nested popup canvas keeps answering through its own.
TEST_F(UiContentTest, ACanvasFromAFileWithoutAHitTesterGetsNothing) {
    std::string scene = kMenuScene;
    // This text has to match kMenuScene to the space. It occurs on the main canvas only, since the
    // other canvases carry fields. If the scene's layout changes, find returns npos and replace
    // throws std::out_of_range.
    const std::string tester = R"(
                      { "type": "Canvas" }, { "type": "HitTester" } ],)";
    scene.replace(scene.find(tester), tester.size(), R"(
                      { "type": "Canvas" } ],)");
    folder.Scene("Menu", scene);
    ASSERT_TRUE(engine::Scenes::Load("Menu"));
    Frame();
    // The blocker has its own HitTester and covers the screen, so it would answer at the centre in
    // place of the main canvas.
    engine::DestroyNow(Find("Main/Blocker"));
    EXPECT_FALSE(ui::Pointer::HitAt({960, 540}));
    ui::Pointer::Click({960, 540});
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(ui::Pointer::HitAt({1460, 780}), Find("Main/Popup/Invite"));  // the popup has its own
}

// The event holds two kinds of listeners: bindings from the file and functions added in code.
// Bindings run first, RemoveAllListeners drops the code ones only, and a binding is silenced by
// its index through SetBindingEnabled.
TEST_F(UiContentTest, BoundListenersRunBeforeCodeListenersAndOutliveTheirRemoval) {
    folder.Scene("Menu", kMenuScene);
    ASSERT_TRUE(engine::Scenes::Load("Menu"));
    Frame();
    engine::DestroyNow(Find("Main/Blocker"));
    const Ref<ui::Button> play = Find("Main/Play")->Get<ui::Button>();
    EXPECT_EQ(play->onClick.BindingCount(), 1u);
    EXPECT_EQ(play->onClick.DataListenerCount(), 1u);
    play->onClick.AddListener([] { Notes().push_back("code"); });
    ASSERT_TRUE(ui::Pointer::Click("Main/Play"));
    EXPECT_EQ(Notes(), (std::vector<std::string>{"play", "code"}));
    play->onClick.RemoveAllListeners();
    Notes().clear();
    play->Press();
    EXPECT_EQ(Notes(), (std::vector<std::string>{"play"}));
    // Index 0 is the file's single binding. With it off and the code listener already gone, Press
    // has nothing left to call.
    play->onClick.SetBindingEnabled(0, false);
    Notes().clear();
    play->Press();
    EXPECT_TRUE(Notes().empty());
}

// Option0 starts on. Clicking Option2 makes Option0 report "off" before Option2 reports "on", so
// listeners hear of the old choice ending before the new one begins. Option1 doesn't change and
// reports nothing.
TEST_F(UiContentTest, AToggleGroupFromAFileChangesExactlyOneToggle) {
    // "#canvas/ToggleGroup" names an object and a component on it, and the group gets its three
    // members from these fields. Option2's binding uses "argument": "passed", so the event's own
    // bool goes to Option1's SetInteractable in place of a constant.
    folder.Scene("Settings", R"({
      "format": "scene/1",
      "objects": [
        { "id": "canvas", "name": "Settings",
          "components": [ { "type": "Rect", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
                          { "type": "Canvas" }, { "type": "HitTester" }, { "type": "ToggleGroup" } ],
          "children": [
            { "id": "rec", "name": "Recorder", "components": [ { "type": "UiRecorder" } ] },
            { "id": "o0", "name": "Option0",
              "components": [ { "type": "Rect", "fields": { "anchoredPosition": [-300, 0] } }, { "type": "Image" },
                              { "type": "Toggle", "fields": { "isOn": true, "group": "#canvas/ToggleGroup" } } ] },
            { "id": "o1", "name": "Option1",
              "components": [ { "type": "Rect" }, { "type": "Image" },
                              { "type": "Toggle", "fields": { "group": "#canvas/ToggleGroup" } } ] },
            { "id": "o2", "name": "Option2",
              "components": [ { "type": "Rect", "fields": { "anchoredPosition": [300, 0] } }, { "type": "Image" },
                              { "type": "Toggle", "fields": { "group": "#canvas/ToggleGroup", "onValueChanged": [
                                  { "target": "#o1", "type": "Toggle", "method": "SetInteractable", "argument": "passed" } ] } } ] }
          ] } ] })");
    ASSERT_TRUE(engine::Scenes::Load("Settings"));
    Frame();
    const Ref<ui::ToggleGroup> group = Find("Settings")->Get<ui::ToggleGroup>();
    ASSERT_EQ(group->Toggles().size(), 3u);
    std::vector<std::string> events;
    for (int i = 0; i < 3; ++i) {
        // i is captured by value so that each listener keeps its own number. events is captured by
        // reference and has to stay alive for as long as the toggles can report to it.
        Find("Settings/Option" + std::to_string(i))->Get<ui::Toggle>()->onValueChanged.AddListener([&events, i](bool on) {
            events.push_back(std::to_string(i) + (on ? " on" : " off"));
        });
    }
    EXPECT_TRUE(ui::Pointer::Click("Settings/Option2"));
    EXPECT_EQ(events, (std::vector<std::string>{"0 off", "2 on"}));
    EXPECT_EQ(group->ActiveToggle(), Find("Settings/Option2")->Get<ui::Toggle>());
    EXPECT_EQ(ui::DumpUI(),
              "Canvas Settings [order 0]\n"
              "  Toggle Option0 [off]\n"
              "  Toggle Option1 [off]\n"
              "  Toggle Option2 [on]\n");
}

// Two states joined by one transition. Its duration of 0 leaves no blend to wait for, so a single
// Frame() after the trigger is set is enough to be in Opened; the "If" condition holds the
// animator in Closed until then.
constexpr const char* kDoorController = R"({ "format": "asset/1", "type": "AnimatorController", "fields": {
  "name": "Door",
  "parameters": [ { "name": "Open", "type": "Trigger" } ],
  "layers": [ { "name": "Base", "states": [
      { "name": "Closed", "length": 1.0,
        "transitions": [ { "to": "Opened", "duration": 0, "conditions": [ { "parameter": "Open", "mode": "If" } ] } ] },
      { "name": "Opened", "length": 1.0 } ] } ] } })";

// A door panel: its button triggers its animator and plays its sound; both bindings point at
// the panel's own root, so each copy drives itself.
constexpr const char* kDoorTemplate = R"({ "format": "template/1", "root": {
  "id": "door", "name": "Door",
  "components": [ { "type": "Rect", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
                  { "type": "Canvas" }, { "type": "HitTester" },
                  { "type": "Animator", "fields": { "controller": "res:Anim/Door", "cullingMode": "CullCompletely" } },
                  { "type": "SoundSource", "fields": { "clip": "res:Sounds/Creak", "volume": 0.5 } } ],
  "children": [
    { "id": "open", "name": "Open",
      "components": [ { "type": "Rect", "fields": { "sizeDelta": [200, 80] } }, { "type": "Image" },
                      { "type": "Button", "fields": { "onClick": [
                          { "target": "#door", "type": "Animator", "method": "SetTrigger", "argument": { "constant": "Open" } },
                          { "target": "#door", "type": "SoundSource", "method": "Play" },
                          { "target": "#open", "type": "Button", "method": "SetInteractable", "argument": { "constant": false } } ] } } ] } ] } })";

// Follows a chain of references by path: the template names the controller and the clip as "res:"
// paths below Resources, without the file endings, and Load takes the same form of path. All three
// files are written before the first Load so that the references can be resolved.
TEST_F(UiContentTest, AControllerAssetByPathDrivesAnAnimatorFromATemplate) {
    folder.Write("Resources/Anim/Door.asset.json", kDoorController);
    folder.Write("Resources/Sounds/Creak.clip.json", R"({"length": 0.5})");
    folder.Write("Resources/Templates/Door.template.json", kDoorTemplate);
    const Ref<engine::AnimatorControllerAsset> asset = engine::Builtin::Load<engine::AnimatorControllerAsset>("Anim/Door");
    ASSERT_TRUE(asset);
    ASSERT_TRUE(asset->controller);
    const Ref<SceneObject> tpl = engine::Builtin::Load<SceneObject>("Templates/Door");
    ASSERT_TRUE(tpl) << (engine::Builtin::LastErrors().empty() ? "" : engine::Builtin::LastErrors()[0].Text());
    const Ref<SceneObject> door = engine::Clone(tpl);
    Frame();
    const Ref<engine::Animator> animator = door->Get<engine::Animator>();
    EXPECT_EQ(animator->ControllerSource(), asset);
    // The animator's runtime shares the asset's controller pointer rather than holding a parsed
    // copy of its own.
    EXPECT_EQ(animator->Runtime().ControllerShared(), asset->controller);
    EXPECT_EQ(animator->Runtime().CullingMode(), engine::AnimatorCullingMode::CullCompletely);
    EXPECT_TRUE(animator->CurrentState(0).IsName("Closed"));
    // Plays collects what the whole sound system has started, so it is emptied first and the count
    // of 1 below belongs to this press.
    engine::SoundSystem::Current().ClearPlays();
    // Runs the three bindings: the trigger is set, the sound is played and the button switches
    // itself off. Open is the root's one child, hence Child(0).
    door->GetTransform().Child(0)->Get<ui::Button>()->Press();
    // The trigger takes effect when the animator updates, so the state is read after another
    // frame.
    Frame();
    EXPECT_TRUE(animator->CurrentState(0).IsName("Opened"));
    ASSERT_EQ(engine::SoundSystem::Current().Plays().size(), 1u);
    EXPECT_EQ(engine::SoundSystem::Current().Plays()[0].clip, "Creak");
    EXPECT_FLOAT_EQ(engine::SoundSystem::Current().Plays()[0].volume, 0.5f);
    EXPECT_FALSE(door->GetTransform().Child(0)->Get<ui::Button>()->Interactable());
}

// Binding targets in the template are ids such as "#door". A clone has to turn them into its own
// objects, and so does a clone of a clone: two is copied from one, not from the template. If a
// copy kept its source's targets, pressing its button would open another door.
TEST_F(UiContentTest, ClonesOfAUiTemplateKeepTheirBindingsInsideTheCopy) {
    folder.Write("Resources/Anim/Door.asset.json", kDoorController);
    folder.Write("Resources/Sounds/Creak.clip.json", R"({"length": 0.5})");
    folder.Write("Resources/Templates/Door.template.json", kDoorTemplate);
    const Ref<SceneObject> tpl = engine::Builtin::Load<SceneObject>("Templates/Door");
    ASSERT_TRUE(tpl);
    const Ref<SceneObject> one = engine::Clone(tpl);
    const Ref<SceneObject> two = engine::Clone(one);
    Frame();
    const Ref<ui::Button> oneButton = one->GetTransform().Child(0)->Get<ui::Button>();
    ASSERT_EQ(oneButton->onClick.BindingCount(), 3u);
    EXPECT_EQ(oneButton->onClick.Binding(0)->target.Get(), one->Get<engine::Animator>().Get());
    oneButton->Press();
    Frame();
    EXPECT_TRUE(one->Get<engine::Animator>()->CurrentState(0).IsName("Opened"));
    EXPECT_TRUE(two->Get<engine::Animator>()->CurrentState(0).IsName("Closed"));
    EXPECT_FALSE(oneButton->Interactable());
    EXPECT_TRUE(two->GetTransform().Child(0)->Get<ui::Button>()->Interactable());
    // The template is checked too, because its button would be the one switched off if the copy's
    // bindings still pointed at the source.
    EXPECT_TRUE(tpl->GetTransform().Child(0)->Get<ui::Button>()->Interactable());
}

// Values read from a file are held to the widget's limits, even when the limit stands later in the
// file: "text" comes before "characterLimit", yet "abcdef" is cut to 4 characters. The slider's 12
// is held at its maximum of 10, and a fillAmount of 3 at 1.
TEST_F(UiContentTest, FieldsFromAFileKeepTheWidgetsRules) {
    folder.Write("Resources/Templates/Form.template.json", R"({ "format": "template/1", "root": {
      "id": "form", "name": "Form",
      "components": [ { "type": "Rect" } ],
      "children": [
        { "id": "name", "components": [ { "type": "Rect" },
            { "type": "TextField", "fields": { "text": "abcdef", "characterLimit": 4, "contentType": "Alphanumeric" } } ] },
        { "id": "volume", "components": [ { "type": "Rect" },
            { "type": "Slider", "fields": { "minValue": 0, "maxValue": 10, "wholeNumbers": true, "value": 12 } } ] },
        { "id": "bar", "components": [ { "type": "Rect" }, { "type": "Image", "fields": { "fillAmount": 3, "type": "Filled" } } ] },
        { "id": "title", "components": [ { "type": "Rect" }, { "type": "Label", "fields": { "text": "<b>Hi</b>", "fontSize": 20 } } ] }
      ] } })");
    // No Frame() runs here: the limits already hold once the clone returns. The children are given
    // no names, so they are reached by index, in the order of the file.
    const Ref<SceneObject> form = engine::Clone(engine::Builtin::Load<SceneObject>("Templates/Form"));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->GetTransform().Child(0)->Get<ui::TextField>()->Text(), "abcd");
    EXPECT_FLOAT_EQ(form->GetTransform().Child(1)->Get<ui::Slider>()->Value(), 10.0f);
    EXPECT_FLOAT_EQ(form->GetTransform().Child(2)->Get<ui::Image>()->FillAmount(), 1.0f);
    EXPECT_EQ(form->GetTransform().Child(2)->Get<ui::Image>()->type, ui::Image::Type::Filled);
    EXPECT_EQ(form->GetTransform().Child(3)->Get<ui::Label>()->ReadableText(), "Hi");
    EXPECT_FLOAT_EQ(form->GetTransform().Child(3)->Get<ui::Label>()->FontSize(), 20.0f);
}

// CheckContent goes through the folder and collects errors in a report, without the test loading
// the scene. The two files hold one mistake each: a transition to the state "Nowhere", which isn't
// in the layer, and a binding to the method "Explode", which Button doesn't have.
TEST_F(UiContentTest, ABrokenControllerOrWidgetFieldIsReportedWithItsPath) {
    folder.Write("Resources/Anim/Bad.asset.json", R"({ "format": "asset/1", "type": "AnimatorController", "fields": {
      "layers": [ { "name": "Base", "states": [ { "name": "A", "transitions": [ { "to": "Nowhere" } ] } ] } ] } })");
    folder.Scene("Bad", R"({ "format": "scene/1", "objects": [
      { "id": "b", "components": [ { "type": "Button", "fields": { "onClick": [
          { "target": "#b", "type": "Button", "method": "Explode" } ] } } ] } ] })");
    const engine::ContentCheckReport report = engine::CheckContent(folder.Root());
    std::string all;
    for (const engine::ContentError& e : report.errors) all += e.Text() + "\n";
    EXPECT_NE(all.find("Bad.asset.json: fields"), std::string::npos) << all;
    EXPECT_NE(all.find("Nowhere"), std::string::npos) << all;
    EXPECT_NE(all.find("Button has no method \"Explode\""), std::string::npos) << all;
}

// Uses the content folder of the source tree in place of the fixture's own, so editing
// UI/SampleMenu can make this test fail: the object names, the slider's 7 and the dump below have
// to match it.
TEST_F(UiContentTest, TheSampleMenuOfTheRepositoryWorksAsAuthored) {
    engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
    const Ref<SceneObject> menu = engine::Clone(engine::Builtin::Load<SceneObject>("UI/SampleMenu"));
    ASSERT_TRUE(menu);
    menu->SetName("Menu");
    Frame();
    EXPECT_FALSE(Find("Menu/Popup"));
    ASSERT_TRUE(ui::Pointer::Click("Menu/OpenButton"));
    ASSERT_TRUE(Find("Menu/Popup"));
    Frame();  // the popup's layout places its children at the end of the frame
    const Ref<ui::Slider> volume = Find("Menu/Popup/Volume")->Get<ui::Slider>();
    EXPECT_FLOAT_EQ(volume->Value(), 7.0f);
    ASSERT_TRUE(ui::Pointer::Click("Menu/Popup/Hard"));
    EXPECT_TRUE(volume->Interactable());  // passed on: Hard is on
    // Choosing Easy turns Hard off, and Hard's false is passed on to the slider, which keeps its
    // value of 7 while disabled.
    ASSERT_TRUE(ui::Pointer::Click("Menu/Popup/Easy"));
    EXPECT_FALSE(volume->Interactable());
    const Ref<ui::TextField> name = Find("Menu/Popup/PlayerName")->Get<ui::TextField>();
    // The field is made active before typing, and Deactivate ends the edit. By then the text has
    // been capitalised, "ada lovelace" to "Ada Lovelace", and the Greeting label shows the same
    // result.
    name->Activate();
    name->TypeText("ada lovelace");
    name->Deactivate();
    EXPECT_EQ(Find("Menu/Popup/Greeting")->Get<ui::Label>()->Text(), "Ada Lovelace");
    EXPECT_EQ(ui::DumpUI(),
              "Canvas Menu [order 0]\n"
              "  Button OpenButton\n"
              "    Label Text \"Options\"\n"
              "  Button Blocker [order 29999]\n"
              "  Canvas Popup [order 30000]\n"
              "    Toggle Easy [on]\n"
              "    Toggle Hard [off]\n"
              "    Slider Volume [value 7, disabled]\n"
              "    TextField PlayerName \"Ada Lovelace\"\n"
              "    Label Greeting \"Ada Lovelace\"\n");
    ui::Pointer::Click({100, 100});  // outside the popup: the blocker closes it
    EXPECT_FALSE(Find("Menu/Popup"));
    EXPECT_FALSE(Find("Menu/Blocker"));
}

// Both crates name the same path, so they get the same Material object, and a change to it shows
// on both. SharedMaterial hands out that common object, while OwnMaterial gives a renderer a
// separate one; the two crates are therefore compared before it is called.
TEST_F(UiContentTest, RenderersNamingOneMaterialAssetShareIt) {
    // The asset gives no render queue; the 2450 checked below comes from this registration, made
    // before the material is loaded.
    engine::Shaders::Register("Unlit/Color", 2450);
    folder.Write("Resources/Materials/Red.asset.json", R"({ "format": "asset/1", "type": "Material", "fields": {
      "name": "Red", "shader": "Unlit/Color", "colors": [ { "name": "_Color", "value": [1, 0, 0, 1] } ],
      "floats": [ { "name": "_Glossiness", "value": 0.25 } ] } })");
    folder.Write("Resources/Templates/Crate.template.json", R"({ "format": "template/1", "root": { "id": "crate",
      "components": [ { "type": "Renderer", "fields": { "materials": ["res:Materials/Red"] } },
                      { "type": "Camera", "fields": { "fov": 40, "orthographic": true } } ] } })");
    const Ref<SceneObject> tpl = engine::Builtin::Load<SceneObject>("Templates/Crate");
    ASSERT_TRUE(tpl);
    const Ref<SceneObject> one = engine::Clone(tpl);
    const Ref<SceneObject> two = engine::Clone(tpl);
    const std::shared_ptr<engine::Material> shared = one->Get<engine::Renderer>()->SharedMaterial();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared, two->Get<engine::Renderer>()->SharedMaterial());
    EXPECT_EQ(shared->Name(), "Red");
    EXPECT_EQ(shared->RenderQueue(), 2450);
    EXPECT_EQ(shared->MainColor(), (engine::Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(shared->GetFloat("_Glossiness"), 0.25f);
    EXPECT_NE(one->Get<engine::Renderer>()->OwnMaterial(), shared);  // its own copy on demand
    EXPECT_FLOAT_EQ(two->Get<engine::Camera>()->model.fieldOfView, 40.0f);
    EXPECT_TRUE(two->Get<engine::Camera>()->model.orthographic);
}

// A clone also has to carry state that no file describes. The sprite, clip and controller here are
// made in code and have no content path, so the copy is expected to share the same pointers, which
// the comparisons at the end check.
TEST_F(UiContentTest, ClonesOfObjectsBuiltInCodeKeepWhatCodeSet) {
    const Ref<SceneObject> panel = SceneObject::Create("Panel");
    panel->AddComponent<ui::Rect>()->SetSizeDelta({300, 40});
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = "Coin";
    panel->AddComponent<ui::Image>()->SetSprite(sprite);
    auto clip = std::make_shared<const engine::SoundClip>(engine::SoundClip{"Ding", 0.25f});
    panel->AddComponent<engine::SoundSource>()->SetClip(clip);
    auto controller = engine::AnimatorController::FromJson(
        R"({"name": "Blink", "layers": [{"name": "Base", "states": [{"name": "On"}]}]})");
    ASSERT_TRUE(controller);
    const auto shared = std::make_shared<const engine::AnimatorController>(std::move(*controller));
    panel->AddComponent<engine::Animator>()->SetController(shared);
    const Ref<SceneObject> copy = engine::Clone(panel);
    EXPECT_EQ(copy->Get<ui::Rect>()->SizeDelta(), glm::vec2(300, 40));
    EXPECT_EQ(copy->Get<ui::Image>()->GetSprite(), sprite);
    EXPECT_EQ(copy->Get<engine::SoundSource>()->Clip(), clip);
    EXPECT_EQ(copy->Get<engine::Animator>()->Runtime().ControllerShared(), shared);
}

// Overrides are matched by the ids inside the template and laid over its fields, so fields they
// don't mention keep the template's values. The scene sets only the slider's value, 9, and the
// template's maxValue of 5 still holds it at 5. The label's new text is parsed for markup as well.
TEST_F(UiContentTest, OverridesOfAPlacedUiTemplateKeepTheWidgetsRules) {
    folder.Write("Resources/UI/Menu.template.json", R"({ "format": "template/1", "root": { "id": "menu", "name": "Menu",
      "components": [ { "type": "Rect" } ],
      "children": [ { "id": "title", "name": "Title",
                      "components": [ { "type": "Rect" }, { "type": "Label", "fields": { "text": "Menu" } } ] },
                    { "id": "count", "name": "Count",
                      "components": [ { "type": "Rect" }, { "type": "Slider", "fields": { "maxValue": 5 } } ] } ] } })");
    folder.Scene("Hub", R"({ "format": "scene/1", "objects": [
      { "id": "m", "template": "UI/Menu", "name": "HubMenu",
        "overrides": { "title": { "components": [ { "type": "Label", "fields": { "text": "<b>Hub</b>" } } ] },
                       "count": { "components": [ { "type": "Slider", "fields": { "value": 9 } } ] } } } ] })");
    ASSERT_TRUE(engine::Scenes::Load("Hub"));
    Frame();
    const Ref<SceneObject> menu = Find("HubMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->GetTransform().Child(0)->Get<ui::Label>()->ReadableText(), "Hub");
    EXPECT_FLOAT_EQ(menu->GetTransform().Child(1)->Get<ui::Slider>()->Value(), 5.0f);
}

}  // namespace
