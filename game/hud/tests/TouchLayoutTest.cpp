// The touch-control layout: the editor's copies pressed, dragged, resized and faded through the
// pointer, saved under "ButtonsData" exactly as the record says, reset, and applied by name to
// the match HUD's controls; a damaged or foreign saved layout counts as none.
#include "../../tests/TestClient.h"

#include <game/hud/CoustomizeButtons.h>
#include <game/hud/SetupGameControls.h>
#include <game/hud/UICoustmize.h>
#include <game/hud/UIDrag.h>

#include <base/Log.h>
#include <engine/content/Builtin.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/Preferences.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/Pointer.h>

#include <gtest/gtest.h>

#include <string>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Builds a 1920 by 1080 root, the size the expected screen points rest on: a control anchored
// bottom right at {-300, 200} has its centre at 1620, 200.
Ref<SceneObject> Canvas(const char* name) {
    const Ref<SceneObject> root = SceneObject::Create(name);
    root->AddComponent<ui::Rect>()->SetSizeDelta({1920, 1080});
    (void)root->AddComponent<ui::Canvas>();
    (void)root->AddComponent<ui::HitTester>();
    return root;
}

/// A control laid out like the HUD's: anchored bottom right, 200 wide.
Ref<SceneObject> Control(const char* name, const Ref<SceneObject>& parent, glm::vec2 position) {
    const Ref<SceneObject> object = SceneObject::Create(name, parent);
    const Ref<ui::Rect> rect = object->AddComponent<ui::Rect>();
    // Both anchors sit on the one corner, so the size delta is the real size and the position is
    // the offset of the pivot, here the centre, from the bottom right. A negative x leads into the
    // screen.
    rect->SetAnchorMin({1, 0});
    rect->SetAnchorMax({1, 0});
    rect->SetPivot({0.5f, 0.5f});
    rect->SetSizeDelta({200, 100});
    rect->SetAnchoredPosition(position);
    (void)object->AddComponent<ui::Image>();
    (void)object->AddComponent<ui::Group>();
    return object;
}

// What MakeEditor hands back: the editor component and the two copies the tests move, so a test
// need not look them up by name.
struct Editor {
    Ref<UICoustmize> editor;
    Ref<UIDrag> fire;
    Ref<UIDrag> jump;
};

// Builds by hand a layout page with its sliders, labels and two copies. The tests step the client
// once afterwards, and only then rely on the editor having loaded or saved a layout.
Editor MakeEditor() {
    const Ref<SceneObject> page = Canvas("LayoutPage");
    Editor e;
    e.editor = page->AddComponent<UICoustmize>();
    e.editor->Size = SceneObject::Create("Size", page)->AddComponent<ui::Slider>();
    e.editor->Transparency = SceneObject::Create("Transparency", page)->AddComponent<ui::Slider>();
    // The ranges hold the values used below: scales 1, 1.2 and 1.4 lie within 0.5 to 1.5, and
    // alphas 0.5, 0.735 and 1 within 0.1 to 1.
    e.editor->Size->model.SetRange(0.5f, 1.5f);
    e.editor->Transparency->model.SetRange(0.1f, 1.0f);
    e.editor->SizeText = SceneObject::Create("SizeText", page)->AddComponent<ui::Label>();
    e.editor->TransText = SceneObject::Create("TransText", page)->AddComponent<ui::Label>();
    // The labels take no pointer hits, so they cannot catch a press meant for a copy.
    e.editor->SizeText->SetHitTarget(false);
    e.editor->TransText->SetHitTarget(false);
    // The two colours differ in blue alone, 0 when selected and 1 when not, which is why the press
    // test reads just that channel.
    e.editor->selectedColor = {1, 1, 0, 1};
    e.editor->unSelectColor = {1, 1, 1, 1};
    e.fire = Control("FireButton", page, {-300, 200})->AddComponent<UIDrag>();
    e.jump = Control("JumpButton", page, {-150, 350})->AddComponent<UIDrag>();
    // Called while the copies stand at the positions given above; these are the places the reset
    // test expects back.
    e.fire->setData();
    e.jump->setData();
    // This order is also the order of the saved entries: the tests read the fire button as entry
    // 0.
    e.editor->UserButtons = {e.fire, e.jump};
    return e;
}

// Parses the raw preference text instead of going through CoustomizeButtons::Load, so the tests
// check what was really written and not what the loader makes of it.
base::Json Stored() { return base::json::Parse(engine::Preferences::GetString("ButtonsData")); }

TEST(TouchLayout, TheEditorsFirstStartSavesTheFactoryLayoutExactly) {
    RunGameClient([](engine::Client& client) {
        // With a layout already stored the editor would show that one, and the save checked below
        // would prove nothing.
        ASSERT_FALSE(engine::Preferences::HasKey("ButtonsData"));
        const Editor e = MakeEditor();
        client.Advance(0.02);
        ASSERT_TRUE(engine::Preferences::HasKey("ButtonsData")) << "no layout yet: the copies' layout is saved";
        // The numbers come from Control: the positions are the offsets passed in, mySize is the
        // width 200 and not the height 100, and an untouched copy has alpha 1 and scale 1.
        const base::Json expected = base::json::Parse(R"({"CoustomButtonData": [
            {"ButtonName": "FireButton", "CurPositions": {"x": -300.0, "y": 200.0}, "mySize": 200.0,
             "myTransparancy": 1.0, "CurAnchorMin": {"x": 1.0, "y": 0.0}, "CurAnchorMax": {"x": 1.0, "y": 0.0},
             "CurPivot": {"x": 0.5, "y": 0.5}, "btnScale": 1.0},
            {"ButtonName": "JumpButton", "CurPositions": {"x": -150.0, "y": 350.0}, "mySize": 200.0,
             "myTransparancy": 1.0, "CurAnchorMin": {"x": 1.0, "y": 0.0}, "CurAnchorMax": {"x": 1.0, "y": 0.0},
             "CurPivot": {"x": 0.5, "y": 0.5}, "btnScale": 1.0}]})");
        EXPECT_EQ(Stored(), expected);
        // Members in declaration order, as the record is written.
        std::string order;
        // Copied by value on purpose: Stored() returns a temporary, and a reference into it would
        // dangle once this statement ends.
        const base::Json first = Stored()["CoustomButtonData"][0];
        // A comma follows each key, the last one too, so the expected string ends in a comma.
        for (auto it = first.begin(); it != first.end(); ++it) order += it.key() + ",";
        EXPECT_EQ(order, "ButtonName,CurPositions,mySize,myTransparancy,CurAnchorMin,CurAnchorMax,CurPivot,btnScale,");
    });
}

TEST(TouchLayout, PressDragResizeAndFadeThroughThePointerThenSave) {
    RunGameClient([](engine::Client& client) {
        const Editor e = MakeEditor();
        client.Advance(0.02);
        const glm::vec2 centre = e.fire->ScreenPoint();
        // Makes sure nothing covers the copy; otherwise the press below would land on another
        // object and the later checks would fail for the wrong reason.
        EXPECT_EQ(ui::Pointer::HitAt(centre), e.fire->Owner());

        // A press selects the copy and puts its scale and alpha on the sliders.
        ui::Pointer::Press(centre);
        EXPECT_EQ(e.editor->SelectButton, e.fire);
        EXPECT_FLOAT_EQ(e.editor->Size->Value(), 1);
        EXPECT_FLOAT_EQ(e.fire->Get<ui::Image>()->GetColor().b, 0) << "the selected colour";
        EXPECT_FLOAT_EQ(e.jump->Get<ui::Image>()->GetColor().b, 1);
        // Dragging moves it with the finger; its anchors stay.
        for (int i = 1; i <= 5; ++i) ui::Pointer::Move(centre + glm::vec2(-40.0f * i, 20.0f * i));
        // The fifth move already reached -40 * 5 = -200 and 20 * 5 = 100, so the release adds no
        // travel of its own.
        ui::Pointer::Release(centre + glm::vec2(-200, 100));
        client.Advance(0.02);
        EXPECT_NEAR(e.fire->ScreenPoint().x, centre.x - 200, 0.5);
        EXPECT_NEAR(e.fire->ScreenPoint().y, centre.y + 100, 0.5);
        // The anchored position moves by the same amount as the finger: -300 - 200 = -500.
        EXPECT_NEAR(e.fire->GetPosition().x, -500, 0.5);
        EXPECT_EQ(e.fire->tr->AnchorMin(), glm::vec2(1, 0));

        // The sliders drive the selected copy every frame.
        e.editor->Size->SetValue(1.2f);
        e.editor->Transparency->SetValue(0.735f);
        // The slider values reach the copy during a frame, so a step is needed between setting
        // them and checking.
        client.Advance(0.02);
        EXPECT_FLOAT_EQ(e.fire->GetTransform().LocalScale().x, 1.2f);
        EXPECT_FLOAT_EQ(e.fire->myCanvasGroup->Alpha(), 0.735f);
        // The percentage is cut, not rounded: 0.735 gives 73.5 and must show as 73%, where
        // rounding would show 74%.
        EXPECT_EQ(e.editor->TransText->Text(), "73%");
        EXPECT_EQ(e.editor->SizeText->Text(), "120%");

        // Must exist before SaveData runs, or the message would be logged with nothing capturing
        // it.
        base::LogCapture log;
        e.editor->SaveData();
        EXPECT_TRUE(log.Contains("Saved Data!"));
        const base::Json fire = Stored()["CoustomButtonData"][0];
        EXPECT_EQ(fire["ButtonName"], "FireButton");
        EXPECT_NEAR(fire["CurPositions"]["x"].get<double>(), -500, 0.5);
        // The float 1.2 widened to double is about 1.20000005, so an exact comparison with 1.2
        // would fail.
        EXPECT_NEAR(fire["btnScale"].get<double>(), 1.2, 1e-6);
        EXPECT_NEAR(fire["myTransparancy"].get<double>(), 0.735, 1e-6);
        EXPECT_NEAR(fire["mySize"].get<double>(), 200, 1e-6) << "the width, not the scaled width";
    });
}

TEST(TouchLayout, ACopyDraggedOffTheScreenIsClampedBackOntoIt) {
    RunGameClient([](engine::Client& client) {
        const Editor e = MakeEditor();
        client.Advance(0.02);
        // The target lies 580 to the right of the 1920 wide screen and 300 below its bottom edge,
        // so both axes have to be clamped.
        ui::Pointer::Drag(e.jump->ScreenPoint(), {2500, -300}, 5);
        client.Advance(0.02);
        // The clamp acts on the copy's centre and not on its edges: the centre stops in the
        // corner, leaving a quarter of the copy on the screen to take hold of again.
        EXPECT_NEAR(e.jump->ScreenPoint().x, 1920, 0.5);
        EXPECT_NEAR(e.jump->ScreenPoint().y, 0, 0.5);
    });
}

TEST(TouchLayout, ResetRestoresTheFactoryPlaceWithoutSavingAndTheEditorReopensOnTheSavedLayout) {
    RunGameClient([](engine::Client& client) {
        {
            // The scope ends the first editor's references before a second page with the same
            // names is built.
            const Editor e = MakeEditor();
            client.Advance(0.02);
            e.fire->tr->SetAnchoredPosition({-700, 500});
            e.fire->SetBtnSizeAndTrans(1.4f, 0.5f);
            e.editor->SaveData();
            // Moved again without saving, so three places can be told apart: factory -300, saved
            // -700 and present -800. The reset must give the first and leave the second stored.
            e.fire->tr->SetAnchoredPosition({-800, 600});
            e.editor->SetButtonData(1.4f, 0.5f, e.fire);
            e.editor->ResetData();  // no session: the reset runs at once
            // No copy may stay selected after a reset.
            EXPECT_FALSE(e.editor->SelectButton);
            EXPECT_EQ(e.fire->GetPosition(), glm::vec2(-300, 200));
            EXPECT_FLOAT_EQ(e.fire->GetTransform().LocalScale().x, 1);
            EXPECT_FLOAT_EQ(e.fire->myCanvasGroup->Alpha(), 1);
            EXPECT_NEAR(Stored()["CoustomButtonData"][0]["CurPositions"]["x"].get<double>(), -700, 0.5)
                << "reset does not write the preference";
            // The old page goes at once, so the first editor gets no further step beside the
            // reopened one.
            engine::DestroyNow(e.editor->Owner());
        }
        // Reopened, the editor shows the saved layout again.
        const Editor again = MakeEditor();
        client.Advance(0.02);
        // MakeEditor put this copy at -300, 200 again, so -700, 500 can only have come from the
        // preference.
        EXPECT_EQ(again.fire->GetPosition(), glm::vec2(-700, 500));
        EXPECT_FLOAT_EQ(again.fire->GetTransform().LocalScale().x, 1.4f);
        EXPECT_FLOAT_EQ(again.fire->myCanvasGroup->Alpha(), 0.5f);
        // Saving covers every copy, moved or not, so the untouched one comes back to its own
        // place.
        EXPECT_EQ(again.jump->GetPosition(), glm::vec2(-150, 350));

        // storeDate makes the present places the factory ones.
        again.jump->tr->SetAnchoredPosition({-100, 100});
        again.editor->storeDate();
        again.jump->tr->SetAnchoredPosition({0, 0});
        // Resets this copy alone. It must return to -100, 100, neither to the 0, 0 it was just
        // given nor to the -150, 350 it was built with.
        again.jump->ResetUI();
        EXPECT_EQ(again.jump->GetPosition(), glm::vec2(-100, 100));
    });
}

TEST(TouchLayout, TheMatchHudAppliesEntriesByNameAndKeepsTheRest) {
    RunGameClient([](engine::Client& client) {
        CoustomizeButtons layout;
        CoustomButton fire;
        fire.ButtonName = "FireButton";
        fire.CurPositions = {-420, 260};
        fire.myTransparancy = 0.5f;
        fire.CurAnchorMin = {1, 0};
        fire.CurAnchorMax = {1, 0};
        fire.CurPivot = {0.5f, 0.5f};
        fire.btnScale = 1.2f;
        // Differs from the fire entry in its name alone and is placed first in the list: an entry
        // without a control must be passed over without ending the search for the next one.
        CoustomButton ghost = fire;
        ghost.ButtonName = "NoSuchControl";
        layout.CoustomButtonData = {ghost, fire};
        // Stored before the HUD is built, since its first step is where the layout has to be
        // applied.
        layout.Store();

        const Ref<SceneObject> hud = Canvas("HUD");
        const Ref<SetupGameControls> controls = hud->AddComponent<SetupGameControls>();
        const Ref<SceneObject> fireControl = Control("FireButton", hud, {-300, 200});
        const Ref<SceneObject> crouch = Control("CrouchButton", hud, {-100, 100});
        // Filled in before the first step, when the controls are set up. The empty last reference
        // checks that an unassigned slot is skipped.
        controls->Buttons = {fireControl->Get<ui::Rect>(), crouch->Get<ui::Rect>(), {}};
        client.Advance(0.02);
        EXPECT_EQ(fireControl->Get<ui::Rect>()->AnchoredPosition(), glm::vec2(-420, 260));
        EXPECT_FLOAT_EQ(fireControl->GetTransform().LocalScale().x, 1.2f);
        // The scale is uniform, so z follows btnScale as well as x.
        EXPECT_FLOAT_EQ(fireControl->GetTransform().LocalScale().z, 1.2f);
        EXPECT_FLOAT_EQ(fireControl->Get<ui::Group>()->Alpha(), 0.5f);
        EXPECT_EQ(crouch->Get<ui::Rect>()->AnchoredPosition(), glm::vec2(-100, 100)) << "no entry: unchanged";
        EXPECT_FLOAT_EQ(crouch->Get<ui::Group>()->Alpha(), 1);
    });
}

TEST(TouchLayout, ADamagedOrForeignSavedLayoutCountsAsNone) {
    RunGameClient([](engine::Client& client) {
        // Each text fails in its own way. The last one is well formed, and its x of 1e30 even fits
        // a float, but it lies far beyond any screen, so parsing alone is not enough to accept a
        // layout.
        const char* bad[] = {
            "{\"CoustomButtonData\": [",                                     // a cut write
            "[1, 2, 3]",                                                     // not a layout
            "{\"buttons\": []}",                                             // another format
            R"({"CoustomButtonData": [{"ButtonName": "FireButton"}]})",      // members missing
            R"({"CoustomButtonData": [{"ButtonName": "FireButton", "CurPositions": {"x": 1, "y": 2}, "mySize": 1,
                "myTransparancy": 7, "CurAnchorMin": {"x": 1, "y": 0}, "CurAnchorMax": {"x": 1, "y": 0},
                "CurPivot": {"x": 0.5, "y": 0.5}, "btnScale": 1}]})",        // alpha out of range
            R"({"CoustomButtonData": [{"ButtonName": "FireButton", "CurPositions": {"x": 1, "y": 2}, "mySize": 1,
                "myTransparancy": 1, "CurAnchorMin": {"x": 1, "y": 0}, "CurAnchorMax": {"x": 1, "y": 0},
                "CurPivot": {"x": 0.5, "y": 0.5}, "btnScale": -3}]})",       // a scale below 0
            R"({"CoustomButtonData": [{"ButtonName": "FireButton", "CurPositions": {"x": 1e30, "y": 2},
                "mySize": 1, "myTransparancy": 1, "CurAnchorMin": {"x": 1, "y": 0},
                "CurAnchorMax": {"x": 1, "y": 0}, "CurPivot": {"x": 0.5, "y": 0.5}, "btnScale": 1}]})",
        };
        for (const char* text : bad) {
            engine::Preferences::SetString("ButtonsData", text);
            // A new capture for each text, so an error logged for an earlier one cannot satisfy
            // the check below.
            base::LogCapture log;
            const Ref<SceneObject> hud = Canvas("HUD");
            const Ref<SetupGameControls> controls = hud->AddComponent<SetupGameControls>();
            const Ref<SceneObject> fireControl = Control("FireButton", hud, {-300, 200});
            controls->Buttons = {fireControl->Get<ui::Rect>()};
            client.Advance(0.02);
            EXPECT_EQ(fireControl->Get<ui::Rect>()->AnchoredPosition(), glm::vec2(-300, 200)) << text;
            EXPECT_FLOAT_EQ(fireControl->GetTransform().LocalScale().x, 1) << text;
            EXPECT_TRUE(log.Contains("saved touch layout", base::LogLevel::Error)) << text;
            // Removed before the next text is stored, so each round has one HUD and one fire
            // button.
            engine::DestroyNow(hud);
        }
        // The editor replaces a damaged layout with the copies' present one.
        engine::Preferences::SetString("ButtonsData", bad[0]);
        const Editor e = MakeEditor();
        client.Advance(0.02);
        // The cut text stored above cannot load, so a value here shows the editor wrote over it;
        // the size of 2 means one entry for each copy.
        ASSERT_TRUE(CoustomizeButtons::Load().has_value());
        EXPECT_EQ(CoustomizeButtons::Load()->CoustomButtonData.size(), 2u);
        EXPECT_EQ(e.fire->GetPosition(), glm::vec2(-300, 200));
    });
}

TEST(TouchLayout, TheShippedEditorsCopiesAreTheHudsControlsAndItsSavedLayoutReachesTheMatchHud) {
    RunGameClient([](engine::Client& client) {
        // Works on clones, so moving and scaling the controls leaves the loaded built-in objects
        // as they are.
        const Ref<SceneObject> settings = engine::Clone(engine::Builtin::Load<SceneObject>("UI/SettingScreen"));
        const Ref<SceneObject> hud = engine::Clone(engine::Builtin::Load<SceneObject>("UI/TeamHUD"));
        ASSERT_TRUE(settings && hud);
        const Ref<UICoustmize> editor = settings->FindInChildren<UICoustmize>(true);
        const Ref<SetupGameControls> controls = hud->FindInChildren<SetupGameControls>(true);
        ASSERT_TRUE(editor && controls);
        // Has to stop the test on a mismatch, because the loop uses one index for both lists.
        ASSERT_EQ(editor->UserButtons.size(), controls->Buttons.size());
        for (std::size_t i = 0; i < controls->Buttons.size(); ++i) {
            const Ref<UIDrag> copy = editor->UserButtons[i];
            const Ref<ui::Rect> control = controls->Buttons[i];
            ASSERT_TRUE(copy && control);
            EXPECT_EQ(copy->Name(), control->Name()) << "a copy and its control share their name";
            // If these drifted apart, a reset in the editor would show a place other than the one
            // the HUD gives the control by default.
            EXPECT_EQ(copy->DefaulutPos, control->AnchoredPosition()) << copy->Name();
            EXPECT_EQ(copy->anchorMin, control->AnchorMin()) << copy->Name();
            EXPECT_EQ(copy->pivot, control->Pivot()) << copy->Name();
        }
        // The copy of the fire button moved, made larger and fainter, saved...
        client.Advance(0.02);
        Ref<UIDrag> shoot;
        for (const auto& copy : editor->UserButtons) {
            if (copy->Name() == "Shoot") shoot = copy;
        }
        // The name is the link between a copy and its control, so a renamed button stops the test
        // here instead of failing later on an empty reference.
        ASSERT_TRUE(shoot);
        shoot->tr->SetAnchoredPosition({300, -150});
        shoot->SetBtnSizeAndTrans(1.3f, 0.6f);
        editor->SaveData();
        // ...and the next match's HUD puts its fire button there.
        const Ref<SceneObject> match = engine::Clone(engine::Builtin::Load<SceneObject>("UI/TeamHUD"));
        client.Advance(0.02);
        // Looks in the HUD cloned after the save; the first clone had already taken its step
        // before the layout was stored.
        const Ref<SetupGameControls> next = match->FindInChildren<SetupGameControls>(true);
        Ref<ui::Rect> fire;
        for (const auto& control : next->Buttons) {
            if (control->Name() == "Shoot") fire = control;
        }
        ASSERT_TRUE(fire);
        // Whole numbers like these survive the trip through the stored text exactly, so no
        // tolerance is needed.
        EXPECT_EQ(fire->AnchoredPosition(), glm::vec2(300, -150));
        EXPECT_FLOAT_EQ(fire->Owner()->GetTransform().LocalScale().x, 1.3f);
        EXPECT_FLOAT_EQ(fire->Owner()->Get<ui::Group>()->Alpha(), 0.6f);
    });
}

}  // namespace
}  // namespace game::test
