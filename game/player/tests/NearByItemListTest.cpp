// The HUD's nearby-items list on real frames: one row per pile in the player's order, rows
// reused and stale ones dropped, a destroyed pile leaving at the next refresh, and a tap that
// picks the pile up only while the local player lives.
#include <game/GameTypes.h>
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>
#include <game/player/NearByItemList.h>

#include <base/Log.h>
#include <character/Damage.h>
#include <character/GenericAction.h>
#include <character/ItemList.h>
#include <character/ItemManager.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Hands piles of items to the nearby list, then checks its rows, its panel and what a tap does.
// NearbyHud builds a level that knows its local player, a HUD panel and an inactive template row,
// and both tests drive these through UpdateItemList, UpdatePopup and OnClick. Rows change within
// those calls, while the panel's opening and closing is checked only after half a second of
// frames. Refused taps are recognised by their log messages, which the capture collects for the
// fixture's whole life.
struct NearbyHud {
    engine::Client client;
    base::LogCapture log;
    Ref<kit::ItemList> items = engine::MakeRef<kit::ItemList>();
    Ref<LevelManager> level = SceneObject::Create("LevelManager")->AddComponent<LevelManager>();
    Ref<SceneObject> playerObject = SceneObject::Create("Player");
    Ref<MyPlayerController> player;
    Ref<NearByItemList> list;
    Ref<AnimPopup> popup;

    NearbyHud() {
        RegisterGameTypes();  // rows are copied as content copies them
        // The rows take their names from this list, so an id used for a pile needs an entry here.
        for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{{18, "Grenade"}, {8, "HealthKit"}}) {
            kit::Item item;
            item.id = id;
            item.name = name;
            items->Add(item);
        }
        playerObject->AddComponent<HealthController>();
        playerObject->AddComponent<kit::ItemManager>()->itemList = items;
        playerObject->AddComponent<kit::GenericAction>();
        // The controller is added last, when the health, item and action components it works with
        // are already on the object.
        player = playerObject->AddComponent<MyPlayerController>();
        // A tap reaches the local player through the level, so without this link no pile could be
        // picked up.
        level->localPlayerController = player;

        const Ref<SceneObject> hud = SceneObject::Create("HUD");
        hud->AddComponent<ui::Rect>()->SetSizeDelta({1920, 1080});
        hud->AddComponent<ui::Canvas>();
        const Ref<SceneObject> panel = SceneObject::Create("NearByItemPopup", hud);
        panel->AddComponent<ui::Rect>();
        popup = panel->AddComponent<AnimPopup>();
        list = panel->AddComponent<NearByItemList>();
        list->popup = popup;
        const Ref<SceneObject> content = SceneObject::Create("Content", panel);
        list->content = content->AddComponent<ui::Rect>();
        const Ref<SceneObject> row = SceneObject::Create("Row", panel);
        row->AddComponent<ui::Rect>();
        const Ref<NearByItem> template_ = row->AddComponent<NearByItem>();
        const Ref<SceneObject> name = SceneObject::Create("Name", row);
        // The labels are children of the template row, so a copy of the row brings its own pair
        // and the rows do not share texts.
        template_->itemName = name->AddComponent<ui::Label>();
        const Ref<SceneObject> count = SceneObject::Create("Count", row);
        template_->itemCount = count->AddComponent<ui::Label>();
        // The template is switched off and sits beside the content rather than in it, so it does
        // not appear as a row itself.
        row->SetActive(false);
        list->nearByItemPrefab = template_;
        Run(0.1);
    }
    // Advances in steps of 0.05 seconds. Rounding in the running sum can add one more step, so the
    // run covers at least the time asked for.
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) client.Advance(0.05);
    }
    // A pile holds a single item reference, so id 18 with amount 3 becomes the one row "Grenade x
    // 3". It also gets the shared item list, through which the id can be turned into a name.
    Ref<kit::ItemCollection> Pile(int id, int amount) {
        const Ref<SceneObject> o = SceneObject::Create("Pile" + std::to_string(id));
        o->AddComponent<kit::TriggerGenericAction>();
        const Ref<kit::ItemCollection> pile = o->AddComponent<kit::ItemCollection>();
        kit::ItemReference reference;
        reference.id = id;
        reference.amount = amount;
        pile->items = {reference};
        pile->itemList = items;
        return pile;
    }
    // Reads the rows in list order as name and count, so one comparison checks order, number and
    // texts.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const Ref<NearByItem>& r : list->itemList) rows.push_back(r->itemName->Text() + " " + r->itemCount->Text());
        return rows;
    }
};

TEST(NearByItemList, OneRowPerPileInOrderReusedAndPrunedAndOpenWhileThePlayerLives) {
    NearbyHud h;
    EXPECT_FALSE(h.popup->isOpen);
    const Ref<kit::ItemCollection> grenades = h.Pile(18, 3);
    const Ref<kit::ItemCollection> kit = h.Pile(8, 1);
    h.list->UpdateItemList({grenades, kit});
    EXPECT_EQ(h.Rows(), (std::vector<std::string>{"Grenade x 3", "HealthKit x 1"}));
    // Kept to compare identity later: a rebuilt row would show the same text but be another
    // object.
    const Ref<NearByItem> kitRow = h.list->itemList[1];
    h.Run(0.5);
    EXPECT_TRUE(h.popup->isOpen);

    // The grenades leave reach: their row goes, the kit's row is the same object.
    h.list->UpdateItemList({kit});
    EXPECT_EQ(h.Rows(), (std::vector<std::string>{"HealthKit x 1"}));
    EXPECT_EQ(h.list->itemList[0], kitRow);
    // The kit's pile is destroyed while listed: it vanishes at the next refresh, and the panel closes.
    engine::DestroyNow(kit->Owner());
    // Destroying the pile does not touch the list by itself. UpdatePopup is what notices the dead
    // pile and removes its row.
    h.list->UpdatePopup();
    EXPECT_TRUE(h.list->itemList.empty());
    // Closing takes time as opening does, so the panel is checked only after further frames.
    h.Run(0.5);
    EXPECT_FALSE(h.popup->isOpen);
}

TEST(NearByItem, ATapPicksThePileUpOnlyWhileTheLocalPlayerLives) {
    NearbyHud h;
    const Ref<kit::ItemCollection> grenades = h.Pile(18, 3);
    h.list->UpdateItemList({grenades});
    // The pickup completes inside the call: no frame runs before the row, the player's items and
    // the pile are checked.
    h.list->itemList[0]->OnClick();
    EXPECT_TRUE(h.list->itemList.empty()) << "the row goes";
    const Ref<kit::Item> held = h.playerObject->Get<kit::ItemManager>()->GetItem(18);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->amount, 3);
    // The items are moved, not copied, so the same pile cannot be collected twice.
    EXPECT_TRUE(grenades->items.empty());

    // Dead: the tap is logged and nothing is collected; the panel stays closed.
    const Ref<kit::ItemCollection> kit = h.Pile(8, 1);
    // The row is listed while the player still lives, so the refusal has to come from a check made
    // at the tap, not from the list being empty.
    h.list->UpdateItemList({kit});
    kit::Damage hit;
    hit.damageValue = 1000;
    h.player->healthController->TakeDamage(hit);
    h.list->itemList[0]->OnClick();
    // The text is matched exactly, so it has to change together with the message it quotes.
    EXPECT_TRUE(h.log.Contains("Near by item not collected ---------------> player jivto nathi"));
    EXPECT_FALSE(h.playerObject->Get<kit::ItemManager>()->GetItem(8));
    h.Run(0.5);
    EXPECT_FALSE(h.popup->isOpen);
    // Outside a level, the tap is logged as such.
    engine::DestroyNow(h.level->Owner());
    // The refused tap left the row in place, so it can be tapped again. The player is still dead,
    // yet the missing level is what gets reported.
    h.list->itemList[0]->OnClick();
    EXPECT_TRUE(h.log.Contains("Near by item not collected ---------------> LevelManager null ave 6e"));
}

}  // namespace
}  // namespace game::test
