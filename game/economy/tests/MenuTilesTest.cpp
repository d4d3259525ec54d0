// The agent tile and the screenshot switch of the menu previews, on real frames.
#include <game/GameTypes.h>
#include <game/economy/ClothSelection/PlayerSelectionItem.h>
#include <game/economy/ClothSelection/ScreenshotManager.h>
#include <game/economy/ClothSelection/Weapon3dPreview.h>

#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include <memory>

namespace game {
namespace {

using engine::Ref;
using engine::SceneObject;

// The four cases fit one rule: a tile is open only when its agent is active and also free or
// unlocked. The last case is the telling one, since an inactive agent stays locked although it is
// both free and unlocked.
TEST(PlayerSelectionItem, ATileIsNamedAfterItsAgentAndLockedWhileTheAgentCannotBeUsed) {
    engine::Client client;
    RegisterGameTypes();
    struct Case {
        bool active, free, unlocked;
        bool locked;
    };
    for (const Case c : {Case{true, true, false, false}, Case{true, false, true, false}, Case{true, false, false, true},
                         Case{false, true, true, true}}) {
        // Message writes bools as words, so a failure in the third case is traced as
        // truefalsefalse.
        SCOPED_TRACE(testing::Message() << c.active << c.free << c.unlocked);
        const Ref<SceneObject> o = SceneObject::Create("Tile");
        const Ref<PlayerSelectionItem> tile = o->AddComponent<PlayerSelectionItem>();
        // No template is loaded here, so the label, picture and lock are wired by hand before
        // setupPlayerItem fills them.
        tile->playerNameText = SceneObject::Create("Name", o)->AddComponent<ui::Label>();
        tile->playerImage = SceneObject::Create("Picture", o)->AddComponent<ui::Image>();
        tile->LockObject = SceneObject::Create("Lock", o);
        auto agent = std::make_shared<DBPlayerInfo>();
        agent->AssetId = "Female_1";
        agent->AssetName = "Nova";
        agent->IsActive = c.active;
        agent->IsFree = c.free;
        agent->IsUnlock = c.unlocked;
        tile->setupPlayerItem(agent);
        EXPECT_EQ(o->Name(), "Female_1");
        EXPECT_EQ(tile->playerNameText->Text(), "Nova");
        EXPECT_EQ(tile->LockObject->IsActiveSelf(), c.locked);
        // Bought later: the next refresh takes the lock away.
        agent->IsActive = agent->IsUnlock = true;
        // UpdateUI takes no agent: the tile has to read the same shared record it was given at
        // setup, so the changed flags reach it without a second setup.
        tile->UpdateUI();
        EXPECT_FALSE(tile->LockObject->IsActiveSelf());
    }
}

TEST(ScreenshotManager, TheToggleShowsTheMenusAndTheSwitchHoldsThePreviewStill) {
    engine::Client client;
    RegisterGameTypes();
    const Ref<SceneObject> canvasObject = SceneObject::Create("Canvas");
    const Ref<ui::Canvas> canvas = canvasObject->AddComponent<ui::Canvas>();
    // Header and footer are not children of the canvas, so their active flags must be switched
    // apart from the canvas's enabled flag.
    const Ref<SceneObject> header = SceneObject::Create("Header");
    const Ref<SceneObject> footer = SceneObject::Create("Footer");
    const Ref<Weapon3dPreview> preview = SceneObject::Create("PreviewArea")->AddComponent<Weapon3dPreview>();
    const Ref<ui::Toggle> toggle = SceneObject::Create("ShowUi")->AddComponent<ui::Toggle>();
    // Starts off, and silently, so that finding it on later proves the switch turned it on.
    toggle->SetIsOnWithoutNotify(false);
    const Ref<SceneObject> switchObject = SceneObject::Create("Screenshots");
    // Kept inactive until every reference below is set, because activation is what drives the
    // toggle, the menus and the preview.
    switchObject->SetActive(false);
    const Ref<ScreenshotManager> screenshots = switchObject->AddComponent<ScreenshotManager>();
    screenshots->disableOnStartObject = {header, footer};
    screenshots->mainCanvas = canvas;
    screenshots->playerPreview = preview;
    screenshots->toggle = toggle;
    switchObject->SetActive(true);
    client.Advance(0.02);
    // Switched on: the toggle is on, the menus show, the preview keeps the angle it is turned to.
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_FALSE(preview->useAutoRotate);
    EXPECT_TRUE(canvas->IsEnabled());
    EXPECT_TRUE(header->IsActiveSelf() && footer->IsActiveSelf());
    // The toggle off clears the screen for the picture.
    toggle->SetIsOn(false);
    // No frame runs between the toggle change and these checks, so the listener has to act within
    // SetIsOn.
    EXPECT_FALSE(canvas->IsEnabled());
    EXPECT_FALSE(header->IsActiveSelf() || footer->IsActiveSelf());
    toggle->SetIsOn(true);
    EXPECT_TRUE(canvas->IsEnabled() && header->IsActiveSelf());
    // Switched off: toggle off, menus gone, the preview turns back on release again.
    switchObject->SetActive(false);
    // The toggle was put back on just before, so this shows a real change. The menus end as they
    // do with the toggle off, but only switching off gives the preview its auto-rotation back.
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_TRUE(preview->useAutoRotate);
    EXPECT_FALSE(canvas->IsEnabled());
}

}  // namespace
}  // namespace game
