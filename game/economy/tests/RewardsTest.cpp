// The reward popups on the shipped templates and catalogue, frame by frame: the chest reveal, the
// daily-reward tiles and deal cards, the level-up and welcome reveals.
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/RewardsModule/ChestManager.h>
#include <game/economy/RewardsModule/DailyDealsPopup.h>
#include <game/economy/RewardsModule/DailyRewardsPopup.h>
#include <game/economy/RewardsModule/LevelUpPopupManager.h>
#include <game/economy/RewardsModule/WelcomePopup.h>

#include <base/Clock.h>
#include <base/DateTime.h>
#include <base/TimeZone.h>
#include <engine/content/AssetViews.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/Preferences.h>

#include "../../tests/TestClient.h"

#include <gtest/gtest.h>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::ChestManager;
using game::ChestType;
using game::GameManager;
using game::RewardItem;
namespace gt = game::test;

// Hands the test its own clone, so what it changes on the popups stays off the loaded template.
// EXPECT is used since ASSERT needs a void function, and a failed load comes back as an empty Ref.
Ref<SceneObject> Rewards() {
    const auto prototype = engine::Builtin::Load<SceneObject>("UI/RewardsPopups");
    EXPECT_TRUE(prototype);
    return prototype ? engine::Clone(prototype) : Ref<SceneObject>();
}

// Gives the test direct access to the popup component under the cloned root. The root is
// dereferenced at once, so it must not be empty; a component that is missing fails the test here
// and returns an empty Ref.
template <class T>
Ref<T> Find(const Ref<SceneObject>& root) {
    const auto found = root->FindInChildren<T>(true);
    EXPECT_TRUE(found);
    return found;
}

std::string Text(const Ref<ui::Label>& label) { return label ? label->Text() : "(no label)"; }
// The horizontal scale of the tile, not its size in pixels: 0 is fully folded and 1 fully
// unfolded.
float Width(const Ref<RewardItem>& tile) { return tile->Owner()->GetTransform().LocalScale().x; }
// Pictures are compared by sprite name. This overload reads what a tile shows and the next one
// reads the asset it should show, so both sides of a check are plain strings.
std::string Picture(const Ref<ui::Image>& image) { return image && image->GetSprite() ? image->GetSprite()->name : "(none)"; }
std::string Picture(const Ref<engine::SpriteAsset>& asset) { return asset ? engine::SpriteOf(asset)->name : "(none)"; }
// The label of a duplicate after it has turned to its refund, for example "+ 250" followed by the
// gold icon. The plain coin tiles carry the number without the icon.
std::string Gold(std::int64_t amount) { return "+ " + std::to_string(amount) + std::string(GameManager::GoldCoinIcon); }

}  // namespace

TEST(ChestManager, TheChestDropsOpensAndRevealsItemsThenCoinsTileByTileAndOnlyListedDuplicatesTurn) {
    gt::RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> root = Rewards();
        gt::Play(client, 0.1);
        // The static instance is read after some frames have played, so that the cloned popups
        // have had time to start.
        const Ref<ChestManager> chests = ChestManager::instance;
        ASSERT_TRUE(chests);
        const auto skin = game::GameData::intance().GetAssetItemInfo("Pistol_Skin_0");
        const auto vest = game::GameData::intance().GetAssetItemInfo("Shirt_1");
        // Both records are dereferenced below, so an id that left the catalogue stops the test
        // here.
        ASSERT_TRUE(skin && vest);
        vest->IsUnlock = true;  // owned before, yet not listed as a duplicate: it never turns

        // The arguments are the items, the duplicates among them, then 40 space coins and 75 gold.
        // The two amounts differ so that a swap of the coin tiles would show.
        chests->OpenChest(ChestType::Epic, {"Pistol_Skin_0", "Shirt_1"}, {"Pistol_Skin_0"}, 40, 75);
        gt::Play(client, 0.05);
        EXPECT_FALSE(chests->btnContinue->IsActiveSelf());
        EXPECT_EQ(chests->chestContent->GetTransform().ChildCount(), 1U);  // the Epic chest model
        const auto tiles = chests->Tiles();
        // Two items and two coin amounts make four tiles, all created at the start and unfolded
        // later. ASSERT protects the indexing that follows.
        ASSERT_EQ(tiles.size(), 4U);
        EXPECT_EQ(tiles[0]->assetId, "Pistol_Skin_0");
        EXPECT_EQ(tiles[1]->assetId, "Shirt_1");
        EXPECT_EQ(Text(tiles[2]->itemNameLbl), "+ 75");  // gold before space
        EXPECT_EQ(Text(tiles[3]->itemNameLbl), "+ 40");
        // The mark follows the duplicates list and not the catalogue's IsUnlock, which was set on
        // the vest for this purpose.
        EXPECT_TRUE(tiles[0]->isRepeatPurchase);
        EXPECT_FALSE(tiles[1]->isRepeatPurchase);
        // The colour behind an item depends on the kind of chest: an Epic chest takes the entry at
        // index 2.
        EXPECT_EQ(tiles[0]->mainBg->GetColor(), tiles[0]->chestColors[2]);
        EXPECT_FLOAT_EQ(tiles[0]->itemImage->Owner()->GetTransform().EulerAngles().z, 45);  // a skin sits turned
        for (const auto& tile : tiles) EXPECT_EQ(Width(tile), 0) << "folded until it flies out";

        // 1.1 s of pauses, then the first tile flies out and unfolds.
        gt::Play(client, 1.0);
        // 1.05 s have passed since OpenChest, just short of the pauses, so the popup is open while
        // the first tile is still folded.
        EXPECT_TRUE(chests->chestOpenPopup->isOpen);
        EXPECT_EQ(Width(tiles[0]), 0);
        gt::Play(client, 0.6);
        // At 1.65 s the first tile has unfolded and still shows its own name, because the refund
        // comes as a separate step afterwards.
        EXPECT_NEAR(Width(tiles[0]), 1, 1e-3);
        EXPECT_EQ(Text(tiles[0]->itemNameLbl), skin->AssetName);
        // The duplicate turns to its refund and the owned mark.
        gt::Play(client, 1.2);
        // At 2.85 s the label holds the refund from the catalogue record, so the test follows the
        // catalogue if the amount changes.
        EXPECT_EQ(Text(tiles[0]->itemNameLbl), Gold(skin->GoldCoinsRewardForDuplicate));
        EXPECT_TRUE(tiles[0]->owned->IsActiveSelf());
        gt::Play(client, 2.0);
        // At 4.85 s the remaining tiles are done too. The continue button appears after the whole
        // sequence, and the vest still shows its name without the owned mark.
        EXPECT_TRUE(chests->btnContinue->IsActiveSelf());
        EXPECT_EQ(Text(tiles[1]->itemNameLbl), vest->AssetName);
        EXPECT_FALSE(tiles[1]->owned->IsActiveSelf());
        for (const auto& tile : tiles) EXPECT_NEAR(Width(tile), 1, 1e-3);

        // Nothing in the set: the chest still drops and opens, and continue shows after the pauses.
        chests->OpenChest(ChestType::Common, {}, {}, 0, 0);
        gt::Play(client, 0.05);
        // Opening again must clear the previous set: the four old tiles are gone both from the
        // list and from the content object.
        EXPECT_TRUE(chests->Tiles().empty());
        EXPECT_EQ(chests->reward_ItemContent->GetTransform().ChildCount(), 0U);
        EXPECT_FALSE(chests->btnContinue->IsActiveSelf());
        gt::Play(client, 1.3);
        // 1.35 s after opening, which is past the 1.1 s of pauses with no tile to wait for.
        EXPECT_TRUE(chests->btnContinue->IsActiveSelf());
        chests->CloseChestPopup();
        // Closing is animated, so isOpen is checked after half a second of frames.
        gt::Play(client, 0.5);
        EXPECT_FALSE(chests->chestOpenPopup->isOpen);
        (void)root;
    });
}

TEST(DailyRewardsPopup, ThreeListedDaysFillTheirTilesAndTheCurrentDayIsClaimable) {
    gt::RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> root = Rewards();
        gt::Play(client, 0.1);
        const auto popup = Find<game::DailyRewardsPopup>(root);
        ASSERT_EQ(popup->DailyRewardsItems.size(), 7U);
        const auto& tiles = popup->DailyRewardsItems;
        // Read before the first setup, so it holds the template's own picture, against which both
        // later setups of day 7 are compared.
        const auto day7Background = Picture(tiles[6]->bgImage);
        // Day 5 is not in the three-day list below, so its text must come through the setup
        // unchanged.
        const auto untouched = Text(tiles[4]->txtCollect);
        // Day N fills the tile at index N - 1. Days 1 and 2 are claimed and day 3 is open, so one
        // setup covers a claimed tile, a claimable tile and tiles that are not listed.
        popup->setupRewardsPopup(base::Json::parse(R"([{"Day":1,"Claimed":true},{"Day":2,"Claimed":true},{"Day":3,"Claimed":false}])"));
        EXPECT_TRUE(popup->isRewardsAvailable);
        // A claimed day shows its number, while the claimable one invites the player to collect.
        EXPECT_EQ(Text(tiles[0]->txtCollect), "Day 1");
        EXPECT_EQ(Text(tiles[1]->txtCollect), "Day 2");
        EXPECT_EQ(Text(tiles[2]->txtCollect), "Collect");
        const auto chests = ChestManager::instance;
        ASSERT_TRUE(chests);
        // The settings' chest of the day, open when claimed and closed when claimable.
        EXPECT_EQ(Picture(tiles[0]->chestImage), Picture(chests->chestOpen[static_cast<std::size_t>(tiles[0]->chestType)]));
        // The same chestType indexes the open and the closed pictures, so both lists have to keep
        // the order of the enum.
        EXPECT_EQ(Picture(tiles[2]->chestImage), Picture(chests->chestClosed[static_cast<std::size_t>(tiles[2]->chestType)]));
        EXPECT_TRUE(tiles[0]->claimed->IsActiveSelf());
        EXPECT_FALSE(tiles[2]->claimed->IsActiveSelf());
        EXPECT_TRUE(tiles[2]->selectedEffect->IsActiveSelf());
        EXPECT_FALSE(tiles[0]->selectedEffect->IsActiveSelf());
        // Of the three states, claimed, claimable and not listed, the claimable one alone takes a
        // press.
        EXPECT_TRUE(tiles[2]->button->Interactable());
        EXPECT_FALSE(tiles[0]->button->Interactable());
        EXPECT_FALSE(tiles[3]->button->Interactable());
        EXPECT_EQ(Text(tiles[4]->txtCollect), untouched);
        // The highlighted background follows the claimable day; a claimed day goes back to the
        // normal one.
        EXPECT_EQ(Picture(tiles[2]->bgImage), Picture(popup->highlightImage));
        EXPECT_EQ(Picture(tiles[0]->bgImage), Picture(popup->normalImage));

        // Day 7 keeps its own background claimed or not; a week all claimed offers nothing.
        base::Json week = base::Json::array();
        // Days 1 to 6 come out claimed and day 7 open, since day < 7 is false for the last one.
        for (int day = 1; day <= 7; ++day) week.push_back(base::Json{{"Day", day}, {"Claimed", day < 7}});
        // The same popup is set up again without being rebuilt, so each setup must overwrite what
        // the previous one left on the tiles.
        popup->setupRewardsPopup(week);
        EXPECT_TRUE(popup->isRewardsAvailable);
        EXPECT_EQ(Picture(tiles[6]->bgImage), day7Background);
        week[6]["Claimed"] = true;
        popup->setupRewardsPopup(week);
        // The flag was true after the previous setup, so a week without an open day has to switch
        // it off and not merely leave it alone.
        EXPECT_FALSE(popup->isRewardsAvailable);
        EXPECT_EQ(Picture(tiles[6]->bgImage), day7Background);
        EXPECT_EQ(Text(tiles[6]->txtCollect), "Day 7");
    });
}

TEST(DailyDealsPopup, TheCountersStartAgainAtTheFirstOpeningOfEachLocalDay) {
    gt::RunGameClient([](engine::Client& client) {
        // A fixed zone keeps the day boundary the same on each machine; with UTC the local times
        // below are also the clock's times.
        base::TimeZone::SetCurrent(base::TimeZone::Utc());
        auto clock = std::make_shared<base::ManualWallClock>();
        // While this object lives the game reads the manual clock, so the date changes where the
        // test sets it and not while frames play.
        base::ScopedWallClock scoped(clock);
        // Takes a day and time in March 2026. The result of MakeLocalTime is dereferenced
        // unchecked, so the values must form a valid date.
        const auto at = [&clock](int day, int hour, int minute) {
            clock->Set(base::TimeZone::Utc().ToUtc(*base::MakeLocalTime(2026, 3, day, hour, minute)));
        };
        // The starting moment is set before the popups exist, so that whatever they read on
        // starting falls on 9 March.
        at(9, 12, 0);
        const Ref<SceneObject> root = Rewards();
        gt::Play(client, 0.1);
        const auto deals = Find<game::DailyDealsPopup>(root);
        ASSERT_EQ(deals->dailyDealsItems.size(), 4U);
        const auto card = deals->dailyDealsItems[1];
        // With a target of at least 2, one watched ad leaves the card unfinished, which the "1/"
        // text below relies on.
        ASSERT_GE(card->totalAdsCount, 2);

        struct Step {
            int day, hour, minute;
            bool reset;
        };
        // The steps tell a calendar day from a 24-hour span. From 9 March 12:00 to 10 March 00:30
        // is 12.5 hours, yet the counter resets; at 06:00 on the same day it stays at 1; on 11
        // March it resets again.
        for (const Step& s : {Step{10, 0, 30, true}, Step{10, 6, 0, false}, Step{11, 23, 0, true}}) {
            SCOPED_TRACE(std::to_string(s.day) + " " + std::to_string(s.hour));
            // The count is set before the clock moves, so it belongs to the earlier moment and the
            // opening below decides whether it survives.
            card->adsWatched(1);
            at(s.day, s.hour, s.minute);
            deals->OpenPopup(false);
            EXPECT_EQ(card->adsWatched(), s.reset ? 0 : 1);
            EXPECT_EQ(Text(card->adsCount), (s.reset ? "0/" : "1/") + std::to_string(card->totalAdsCount));
            // Closed again so that the next step is a fresh opening, which is when the date is
            // compared.
            deals->ClosePopup();
        }

        // A card at its target shows claimed and no watch button.
        card->adsWatched(card->totalAdsCount);
        // Setting the count updates the card at once, with no opening of the popup in between.
        EXPECT_TRUE(card->claimed->IsActiveSelf());
        EXPECT_FALSE(card->AdsObject->IsActiveSelf());
        // Back at 0 the watch button is visible again, so the cool-down check below starts from a
        // shown button.
        card->adsWatched(0);
        EXPECT_FALSE(card->claimed->IsActiveSelf());
        EXPECT_TRUE(card->AdsObject->IsActiveSelf());
        // While the cool-down shows, the watch button hides.
        card->TimerObject->SetActive(true);
        // The count is still 0 here, so the button can be hidden by the active timer object alone
        // and not by a reached target.
        card->UpdateAdsCount();
        EXPECT_FALSE(card->AdsObject->IsActiveSelf());
        // The zone is set by a static call that no scope object undoes, so it is cleared here to
        // keep later tests on the default zone.
        base::TimeZone::SetCurrent(std::nullopt);
    });
}

TEST(LevelUpPopupManager, TheRewardsUnfoldAfterTheAnimationAndContinueShowsAtTheEnd) {
    gt::RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> root = Rewards();
        gt::Play(client, 0.1);
        const auto levelUp = Find<game::LevelUpPopupManager>(root);

        // Nothing to give: the animations, then continue after 4 s.
        levelUp->ShowLevelUpPopup(3, 5, {}, 0, 0);
        // The two numbers are the levels before and after, shown as plain text as soon as the call
        // returns.
        EXPECT_EQ(Text(levelUp->oldXpText), "3");
        EXPECT_EQ(Text(levelUp->currentXpText), "5");
        // The checks at 3.9 s and 4.2 s bracket the 4 s mark closely enough to catch a changed
        // delay.
        gt::Play(client, 3.9);
        EXPECT_FALSE(levelUp->btnContinue->IsActiveSelf());
        gt::Play(client, 0.3);
        EXPECT_TRUE(levelUp->btnContinue->IsActiveSelf());

        levelUp->ShowLevelUpPopup(1, 2, {"Head_1", "Shirt_1"}, 50, 100);
        // The first showing left the button visible, so a new showing has to hide it right away.
        EXPECT_FALSE(levelUp->btnContinue->IsActiveSelf());
        gt::Play(client, 4.1);
        // Read after the opening animation: the tiles exist by now but are still folded.
        const auto tiles = levelUp->Tiles();
        ASSERT_EQ(tiles.size(), 4U);
        EXPECT_EQ(tiles[0]->assetId, "Head_1");
        EXPECT_EQ(tiles[1]->assetId, "Shirt_1");
        // The coin tiles follow the order of the arguments here, 50 then 100, whereas the chest
        // puts its fifth argument before its fourth.
        EXPECT_EQ(Text(tiles[2]->itemNameLbl), "+ 50");
        EXPECT_EQ(Text(tiles[3]->itemNameLbl), "+ 100");
        for (const auto& tile : tiles) EXPECT_EQ(Width(tile), 0);
        // Each tile: 0.4 s, its sound and burst, 0.4 s, 0.3 s of unfolding, 0.2 s.
        gt::Play(client, 1.2);
        // 5.3 s after the showing began the first tile is open and the second still folded, which
        // proves that they take turns.
        EXPECT_NEAR(Width(tiles[0]), 1, 1e-3);
        EXPECT_EQ(Width(tiles[1]), 0);
        gt::Play(client, 3.0);
        EXPECT_TRUE(levelUp->btnContinue->IsActiveSelf());
        for (const auto& tile : tiles) EXPECT_NEAR(Width(tile), 1, 1e-3);
        EXPECT_EQ(levelUp->reward_itemRevelContent->GetTransform().ChildCount(), 4U);  // one burst per tile
        levelUp->HideLevelUpPopup();
        gt::Play(client, 0.1);
        // Hiding also drops the tiles, so the next showing starts with an empty list.
        EXPECT_TRUE(levelUp->Tiles().empty());
    });
}

TEST(WelcomePopup, ShowsTheStarterItemsAndTheGoldWithoutGrantingAnything) {
    gt::RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> root = Rewards();
        gt::Play(client, 0.1);
        const auto welcome = Find<game::WelcomePopup>(root);
        // The balance is noted before the showing and compared at the end, since the popup only
        // displays the gold.
        const std::int64_t gold = GameManager::GoldCoins.Value();
        welcome->ShowWelcomePopup();
        // Long enough for all five tiles to finish unfolding before they are checked.
        gt::Play(client, 3.0);
        const auto tiles = welcome->Tiles();
        ASSERT_EQ(tiles.size(), 5U);
        // The order matters: each id is compared with the tile at the same index, and the gold
        // tile comes after the four items.
        const char* ids[] = {"Male_0", "Shirt_0", "Pant_0", "Head_1"};
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(tiles[i]->assetId, ids[i]);
        EXPECT_EQ(Text(tiles[4]->itemNameLbl), "+ 100");
        for (const auto& tile : tiles) EXPECT_NEAR(Width(tile), 1, 1e-3);
        EXPECT_EQ(GameManager::GoldCoins.Value(), gold);
        welcome->ClosePopup();
        gt::Play(client, 0.5);
        EXPECT_FALSE(welcome->WelcomeRewardsPopup->isOpen);
    });
}
