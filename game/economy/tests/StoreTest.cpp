// The coin purchase popups, the store's packs and slide show, and the balance labels, on the
// shipped templates and catalogue, frame by frame.
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/RewardsModule/CurrencyBalanceUI.h>
#include <game/economy/Store/BannerSideShow.h>
#include <game/economy/Store/BuyAssetManager.h>
#include <game/economy/Store/StoreManager.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Clock.h>
#include <base/Log.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/LayoutComponents.h>

#include "../../tests/TestClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::AssetItemList;
using game::AssetPriceOption;
using game::BannerSideShow;
using game::BuyAssetItem;
using game::BuyAssetManager;
using game::GameData;
using game::GameManager;
using game::StoreManager;
namespace gt = game::test;

// Looks up a catalogue item and names the id in the failure message. An unknown id returns an
// empty pointer, so callers pass ids that the shipped catalogue holds.
std::shared_ptr<game::AssetItemInfo> Item(std::string_view id) {
    auto item = GameData::intance().GetAssetItemInfo(id);
    EXPECT_TRUE(item) << id;
    return item;
}

// Clones a template into the scene. Several callers drop the result because they reach the popup
// through its static instance once a few frames have played.
Ref<SceneObject> Instance(std::string_view templatePath) {
    const auto prototype = engine::Builtin::Load<SceneObject>(templatePath);
    EXPECT_TRUE(prototype) << templatePath;
    return prototype ? engine::Clone(prototype) : Ref<SceneObject>();
}

// The content object must carry a linear layout group, as its settings are read without a check.
float Spacing(const Ref<SceneObject>& content) { return content->Get<ui::LinearLayoutGroup>()->settings.spacing; }

// Collects the tiles in child order. Objects waiting to be destroyed can still hang under the
// content, so they are skipped; otherwise the tiles of the previous showing would be counted with
// the new ones.
std::vector<Ref<BuyAssetItem>> Tiles(const Ref<SceneObject>& content) {
    std::vector<Ref<BuyAssetItem>> tiles;
    for (const auto& child : content->GetTransform().Children()) {
        if (!child->IsPendingDestroy()) tiles.push_back(child->Get<BuyAssetItem>());
    }
    return tiles;
}

std::string Text(const Ref<ui::Label>& label) { return label ? label->Text() : "(no label)"; }

}  // namespace

TEST(BuyAssetManager, TheConfirmationLaysOutItsTilesPriceAndOwnedMarksAndBuysOncePerShowing) {
    gt::RunGameClient([](engine::Client& client) {
        Instance("UI/BuyAssetPopups");
        gt::Play(client, 0.1);
        const Ref<BuyAssetManager> manager = BuyAssetManager::intance;
        ASSERT_TRUE(manager);

        // The spacing shrinks with the count and goes negative past eight (tiles overlap).
        struct Spaces {
            std::size_t count;
            float confirm, reveal;
        };
        // The expected values fit 15 * (8 - count) for the confirmation and 25 * (8 - count) for
        // the reveal: one item gives 105 and 175, eight give 0, and ten give -30 and -50.
        for (const Spaces& c : {Spaces{1, 105, 175}, Spaces{8, 0, 0}, Spaces{10, -30, -50}}) {
            SCOPED_TRACE(c.count);
            // The list repeats one item count times; equal items are not merged, so each entry
            // gets its own tile.
            const AssetItemList items(c.count, Item("Shirt_1"));
            manager->ShowPurchaseConfirm(items, AssetPriceOption::GoldCoins, 5, nullptr);
            manager->ShowCongratulations(items);
            // Read before any frame has played, so the spacing has to be set during the call
            // itself.
            EXPECT_EQ(Spacing(manager->PC_itemContent), c.confirm);
            EXPECT_EQ(Spacing(manager->CP_itemContent), c.reveal);
            gt::Play(client, 0.05);
            // The frames just played let the tiles of the previous count go away, leaving exactly
            // this showing's tiles.
            EXPECT_EQ(Tiles(manager->PC_itemContent).size(), c.count);
        }

        // Only gold shows the gold tag; every other option shows the space-coin tag.
        for (const auto option : {AssetPriceOption::GoldCoins, AssetPriceOption::SpaceCoins, AssetPriceOption::Both,
                                  AssetPriceOption::None}) {
            // The buy callback may be null here because the button is not pressed during these
            // showings.
            manager->ShowPurchaseConfirm({Item("Shirt_1")}, option, 1250, nullptr);
            const std::string_view tag = option == AssetPriceOption::GoldCoins ? GameManager::GoldCoinIcon : GameManager::SpaceCoinIcon;
            // The price follows its tag directly, with no space and no thousands separator.
            EXPECT_EQ(Text(manager->PC_priceLbl), std::string(tag) + "1250");
        }

        // A free item the player can use carries the owned mark; a skin sits smaller and turned.
        int bought = 0;
        // One item for each case: a free shirt that is usable, a vest that must be bought, and a
        // weapon skin.
        manager->ShowPurchaseConfirm({Item("Shirt_0"), Item("Shirt_1"), Item("M416_Skin_0")}, AssetPriceOption::GoldCoins, 300,
                                     [&bought] { ++bought; });
        gt::Play(client, 0.5);
        const auto tiles = Tiles(manager->PC_itemContent);
        ASSERT_EQ(tiles.size(), 3U);
        EXPECT_TRUE(tiles[0]->alreadyPurchased->IsActiveSelf());
        EXPECT_FALSE(tiles[1]->alreadyPurchased->IsActiveSelf());
        EXPECT_EQ(Text(tiles[1]->itemNameLbl), "Tactical Vest");
        // The skin's picture is scaled to 0.8; the vest beside it keeps the full size, so the
        // scaling is tied to the kind of item.
        EXPECT_FLOAT_EQ(tiles[2]->itemImage->Owner()->GetTransform().LocalScale().x, 0.8F);
        EXPECT_FLOAT_EQ(tiles[1]->itemImage->Owner()->GetTransform().LocalScale().x, 1.0F);
        EXPECT_TRUE(manager->purchaseConfirmPopup->isOpen);

        // Buy pressed twice while the popup closes buys once; the close button buys nothing.
        manager->OnBuyClick();
        manager->OnBuyClick();
        gt::Play(client, 0.5);
        EXPECT_EQ(bought, 1);
        EXPECT_FALSE(manager->purchaseConfirmPopup->isOpen);
        // A new showing closed without buying: its callback must be dropped, so the press after
        // closing leaves the count at 1.
        manager->ShowPurchaseConfirm({Item("Shirt_1")}, AssetPriceOption::GoldCoins, 500, [&bought] { ++bought; });
        manager->CloseConfirmPopup();
        manager->OnBuyClick();
        EXPECT_EQ(bought, 1);
        // Showing the popup again arms the purchase anew, even though no frame has played since
        // the last closing, and the count reaches 2.
        manager->ShowPurchaseConfirm({Item("Shirt_1")}, AssetPriceOption::GoldCoins, 500, [&bought] { ++bought; });
        manager->OnBuyClick();
        EXPECT_EQ(bought, 2);
    });
}

TEST(BuyAssetManager, TheRevealUnfoldsTileByTileAndOnlyDuplicatesTurnToTheirGoldRefund) {
    gt::RunGameClient([](engine::Client& client) {
        Instance("UI/BuyAssetPopups");
        gt::Play(client, 0.1);
        const Ref<BuyAssetManager> manager = BuyAssetManager::intance;
        ASSERT_TRUE(manager);
        const auto vest = Item("Shirt_1");
        const auto gloves = Item("Gloves_1");
        // This item is not among the revealed ones, so naming it as a duplicate must change no
        // tile.
        const auto stranger = Item("Pant_1");

        struct Case {
            std::string name;
            AssetItemList duplicates;
            bool vestRefunded;
        };
        // The three cases share one manager, so each showing also has to wipe the marks and texts
        // that the previous one left.
        for (const Case& c : {Case{"no duplicates", {}, false}, Case{"one not revealed", {stranger}, false},
                              Case{"the vest", {vest}, true}}) {
            SCOPED_TRACE(c.name);
            // The gloves are in no duplicates list, so the second tile serves as the control in
            // each case.
            manager->ShowCongratulations({vest, gloves}, c.duplicates);
            gt::Play(client, 0.02);
            auto tiles = Tiles(manager->CP_itemContent);
            ASSERT_EQ(tiles.size(), 2U);
            // Folded to zero width until its turn.
            EXPECT_EQ(tiles[0]->Owner()->GetTransform().LocalScale(), glm::vec3(0, 1, 1));
            // 0.1 + 0.1 + 0.8 + 0.3 s of opening, then each tile's burst waits 0.5 s before it unfolds.
            gt::Play(client, 1.45);
            // 1.47 s after the call the popup is open, but the first tile unfolds no earlier than
            // 1.3 + 0.5 = 1.8 s, so it is still folded.
            EXPECT_TRUE(manager->congratulationsPopup->isOpen);
            EXPECT_EQ(tiles[0]->Owner()->GetTransform().LocalScale().x, 0.0F);
            gt::Play(client, 0.7);
            // At 2.17 s the first tile is open while the second is still folded, so the tiles do
            // not unfold together.
            EXPECT_NEAR(tiles[0]->Owner()->GetTransform().LocalScale().x, 1.0F, 1e-4);
            EXPECT_EQ(tiles[1]->Owner()->GetTransform().LocalScale().x, 0.0F);
            // Leaves time for the second tile and for the turn of a duplicate to finish.
            gt::Play(client, 4);
            for (const auto& tile : tiles) EXPECT_NEAR(tile->Owner()->GetTransform().LocalScale().x, 1.0F, 1e-4);
            EXPECT_EQ(tiles[0]->owned->IsActiveSelf(), c.vestRefunded);
            // The refund replaces the item's name. The 250 is written out, so changing the vest's
            // refund in the catalogue means changing this text too.
            EXPECT_EQ(Text(tiles[0]->itemNameLbl), c.vestRefunded ? "+ 250" + std::string(GameManager::GoldCoinIcon) : "Tactical Vest");
            EXPECT_FALSE(tiles[1]->owned->IsActiveSelf());
            EXPECT_EQ(Text(tiles[1]->itemNameLbl), "Kevlar Gloves");
            // Only OK closes it.
            EXPECT_TRUE(manager->congratulationsPopup->isOpen);
            // The OK button has to close the outer popup and the inner one, and both are checked
            // after the animation.
            manager->OnOKBtn();
            gt::Play(client, 0.5);
            EXPECT_FALSE(manager->congratulationsPopup->isOpen);
            EXPECT_FALSE(manager->CP_innerPopup->isOpen);
        }
    });
}

TEST(BannerSideShow, SlidesLieAroundTheCurrentOneAndTheButtonsFollowTheRules) {
    gt::RunGameClient([](engine::Client& client) {
        const auto holder = SceneObject::Create("Holder");
        holder->AddComponent<ui::Rect>();
        // The slides are the holder's children, and their order of creation is their order in the
        // show.
        for (int i = 0; i < 4; ++i) SceneObject::Create("Slide" + std::to_string(i), holder)->AddComponent<ui::Rect>();
        const auto next = SceneObject::Create("Next")->AddComponent<ui::Button>();
        const auto previous = SceneObject::Create("Previous")->AddComponent<ui::Button>();
        const auto show = holder->AddComponent<BannerSideShow>();
        // With a centre index of 1, one slide lies to the left of the current one and the rest to
        // its right.
        show->centerSlideIndex = 1;
        show->nextBtn = next;
        show->preBtn = previous;
        // Called once the fields are set: it gathers the slides, lays them out and starts at slide
        // 0.
        show->ResetSlideShowManager();
        gt::Play(client, 0.02);
        // Reads the slides in list order, not from left to right, so a slide that was moved round
        // shows up by its index.
        const auto positions = [&] {
            std::vector<float> x;
            for (const auto& slide : show->slideList) x.push_back(slide->AnchoredPosition().x);
            return x;
        };
        // Slides stand 25 apart. With slide 0 current, slide 3 is taken round to -25 so that there
        // is a neighbour on the left.
        EXPECT_EQ(positions(), (std::vector<float>{0, 25, 50, -25}));
        EXPECT_TRUE(next->Interactable());
        // Without endless scrolling the first slide has nothing before it, so the previous button
        // is off although slide 3 lies to the left.
        EXPECT_FALSE(previous->Interactable());

        // A move disables both for its 0.3 s; the button press runs the slide show itself.
        next->Press();
        // The index changes with the press; what takes 0.3 s is the movement of the holder.
        EXPECT_EQ(show->currentSlideIndex, 1);
        EXPECT_FALSE(next->Interactable());
        EXPECT_FALSE(previous->Interactable());
        // With slide 1 current, slide 0 is the left neighbour, so slide 3 goes from -25 back to
        // its place at 75.
        EXPECT_EQ(positions(), (std::vector<float>{0, 25, 50, 75}));
        gt::Play(client, 0.4);
        // The holder moves and the slides keep their places: slide 1 stands at 25, so a shift of
        // -25 brings it to where slide 0 was.
        EXPECT_NEAR(holder->GetTransform().LocalPosition().x, -25, 1e-3);
        EXPECT_TRUE(next->Interactable());
        EXPECT_TRUE(previous->Interactable());
        // Each move is given 0.4 s to end before the next. Two moves from slide 1 reach slide 3,
        // the last one.
        for (int i = 0; i < 2; ++i) {
            show->NextSlide();
            gt::Play(client, 0.4);
        }
        EXPECT_EQ(show->currentSlideIndex, 3);
        EXPECT_FALSE(next->Interactable());
        show->infinateScroll = true;
        // Changing the flag does not touch the buttons, so they are worked out again here.
        show->UpdateUI();
        EXPECT_TRUE(next->Interactable());
        show->NextSlide();
        gt::Play(client, 0.4);
        // Endless scrolling wraps in both directions: 3 goes on to 0, and one step back returns to
        // 3.
        EXPECT_EQ(show->currentSlideIndex, 0);
        show->PreSlide();
        gt::Play(client, 0.4);
        EXPECT_EQ(show->currentSlideIndex, 3);

        // Autoplay moves every 5 s with more than two slides.
        show->ResetSlideShowManager();
        show->SetAutoPlay(true);
        gt::Play(client, 4.9);
        // The reset went back to slide 0. The checks at 4.9 s, 5.1 s and 10.1 s expect slides 0, 1
        // and 2, so the interval runs again after each move.
        EXPECT_EQ(show->currentSlideIndex, 0);
        gt::Play(client, 0.2);
        EXPECT_EQ(show->currentSlideIndex, 1);
        gt::Play(client, 5);
        EXPECT_EQ(show->currentSlideIndex, 2);
        show->SetAutoPlay(false);
        // Longer than one interval, so a timer that had kept running would show as slide 3.
        gt::Play(client, 6);
        EXPECT_EQ(show->currentSlideIndex, 2);

        // One slide: no buttons, no autoplay.
        for (int i = 1; i < 4; ++i) engine::DestroyNow(holder->GetTransform().Children().back());
        show->ResetSlideShowManager();
        show->SetAutoPlay(true);
        // With one slide the buttons are hidden altogether, not merely disabled as at the ends of
        // a longer show.
        EXPECT_FALSE(next->Owner()->IsActiveSelf());
        EXPECT_FALSE(previous->Owner()->IsActiveSelf());
        // Autoplay was switched on, yet more than one interval passes without a move.
        gt::Play(client, 6);
        EXPECT_EQ(show->currentSlideIndex, 0);
    });
}

namespace {

// Builds one pack in the shape the settings carry. Both prices are filled in whatever buyThrough
// says, so a test can check which of them is used. The end time is the same for each pack.
base::Json Pack(std::string id, std::string type, std::string buyThrough, std::int64_t gold, std::int64_t space,
                std::vector<std::string> assets) {
    return base::Json{{"AssetPackId", id}, {"AssetPackType", type}, {"AssetPackName", id + " name"},
                      {"PriceInGoldCoins", gold}, {"PriceInSpaceCoins", space}, {"BuyThrough", buyThrough},
                      {"EndTime", "2031-01-02T03:04:05Z"}, {"Status", "Live"}, {"PackAssets", assets},
                      {"AssetPackImageUrl", "http://127.0.0.1:1/pack.png"}};
}

}  // namespace

TEST(StoreManager, BuildsTheSettingsPacksWithTheirPricesTimersAndSlides) {
    gt::RunGameClient([](engine::Client& client) {
        // The clock stands at midnight UTC on 1 January 2031. The packs end on 2 January at
        // 03:04:05, so exactly 1 day, 3 hours, 4 minutes and 5 seconds remain.
        base::ScopedWallClock clock(std::make_shared<base::ManualWallClock>(base::UtcTime(
            std::chrono::sys_days(std::chrono::year(2031) / 1 / 1).time_since_epoch())));
        // A copy of the current settings is edited and put back, so everything outside the packs
        // stays as it was.
        base::Json settings = GameManager::settingJson();
        // Each pack covers a case: A costs gold, B names an id the catalogue lacks, C has both
        // prices, D has no items, and E holds a shirt that is already usable.
        settings["AssetPacks"] = {
            {"Long", {Pack("A", "Long", "GoldCoins", 900, 0, {"Shirt_1"}), Pack("B", "Long", "SpaceCoins", 0, 40, {"Gone_7", "Pant_1"})}},
            {"Short", {Pack("C", "Short", "SpaceCoins", 5, 60, {"Gloves_1"}), Pack("D", "Short", "GoldCoins", 1, 2, {}),
                       Pack("E", "Short", "Both", 1, 2, {"Shirt_0"})}}};
        // Set before the store is created, so that its setup finds these packs.
        GameManager::settingJson(settings);
        SceneObject::Create("Pictures")->AddComponent<game::WebSeviceData>();
        Instance("UI/Store");
        gt::Play(client, 0.1);
        const Ref<StoreManager> store = StoreManager::intance;
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->isPackageSetupDone);

        // Two long packs are shown twice; the catalogue's unknown id is left out of its pack.
        std::vector<std::string> slides;
        for (const auto& pack : store->longPackObjects) slides.push_back(pack->packId);
        EXPECT_EQ(slides, (std::vector<std::string>{"A", "B", "A", "B"}));
        ASSERT_EQ(store->PP_longPackContent->Get<BannerSideShow>()->slideList.size(), 4U);
        // Short packs are not repeated: C, D and E give three entries.
        ASSERT_EQ(store->shortPackObjects.size(), 3U);
        // B lists two ids; the unknown one is dropped and the pack stays on sale with the other.
        EXPECT_EQ(store->longPackObjects[1]->packAssets.size(), 1U);
        EXPECT_EQ(Text(store->longPackObjects[0]->packPriceLbl), std::string(GameManager::GoldCoinIcon) + "900");
        EXPECT_EQ(Text(store->longPackObjects[1]->packPriceLbl), std::string(GameManager::SpaceCoinIcon) + "40");
        // C has a gold price of 5 and a space-coin price of 60; the currency it is bought with
        // decides which one is shown.
        EXPECT_EQ(Text(store->shortPackObjects[0]->packPriceLbl), std::string(GameManager::SpaceCoinIcon) + "60");
        EXPECT_EQ(store->shortPackObjects[0]->packBuyThrough, AssetPriceOption::SpaceCoins);

        // The pictures cannot arrive (nothing listens there): the store opens all the same.
        const auto ready = [&store] {
            for (const auto& pack : store->longPackObjects) {
                if (!pack->isSetupDone) return false;
            }
            for (const auto& pack : store->shortPackObjects) {
                if (!pack->isSetupDone) return false;
            }
            return true;
        };
        store->OpenPackPopup();
        // Playing frames moves game time, but a failing download needs real time, hence the sleep.
        // At 5 ms a pass the loop waits at least 5 s before giving up, and the assertion after it
        // reports that case.
        for (int i = 0; i < 1000 && !ready(); ++i) {
            gt::Play(client, 0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(ready());
        // Opened again now that the packs are ready, and given time for the animation before the
        // popup is checked.
        store->OpenPackPopup();
        gt::Play(client, 0.5);
        ASSERT_TRUE(store->packagePopup->isOpen);
        // Many frames may have played while waiting, yet the seconds still read 5, because the
        // timers follow the wall clock, which stands still here.
        EXPECT_EQ(Text(store->PP_shortPackFetureTime), "OFFERS | 1d 3h 4m 5s");
        EXPECT_EQ(Text(store->longPackObjects[0]->packFetureTimeLbl), "Featured | 1d 3h 4m 5s");

        // A pack whose items are all usable is refused before any confirmation.
        Instance("UI/BuyAssetPopups");
        gt::Play(client, 0.1);
        ASSERT_TRUE(BuyAssetManager::intance);
        // Index 2 is E, whose one item is already usable, and index 1 is D, which has no items and
        // so nothing left to buy. Neither may open the confirmation.
        store->shortPackObjects[2]->OnBuy();
        store->shortPackObjects[1]->OnBuy();
        gt::Play(client, 0.5);
        EXPECT_FALSE(BuyAssetManager::intance->purchaseConfirmPopup->isOpen);
        // C goes through last, which shows that the refusals came from the packs and not from a
        // popup that cannot open.
        store->shortPackObjects[0]->OnBuy();
        gt::Play(client, 0.5);
        EXPECT_TRUE(BuyAssetManager::intance->purchaseConfirmPopup->isOpen);
        EXPECT_EQ(Text(BuyAssetManager::intance->PC_priceLbl), std::string(GameManager::SpaceCoinIcon) + "60");

        // Without short packs the offers line says so; a new settings arrival rebuilds all.
        settings["AssetPacks"] = {{"Long", base::Json::array()}, {"Short", base::Json::array()}};
        GameManager::settingJson(settings);
        // Putting the settings back does not by itself serve this check: Setup rebuilds the packs,
        // and the timer update then rewrites the offers line without waiting for a tick.
        store->Setup();
        store->UpdatePackTimer();
        EXPECT_TRUE(store->longPackObjects.empty());
        EXPECT_EQ(Text(store->PP_shortPackFetureTime), "OFFERS | Not Avalible");
        store->ClosePackPopup();
        gt::Play(client, 0.5);
        EXPECT_FALSE(store->packagePopup->isOpen);
    });
}

TEST(CurrencyBalanceUI, FollowsTheBalancesWithTwoDigitsWhileEnabled) {
    gt::RunGameClient([](engine::Client& client) {
        const auto object = SceneObject::Create("Balances");
        const auto balances = object->AddComponent<game::CurrencyBalanceUI>();
        // The labels are assigned after the component was added, so the object is switched off and
        // on below to run its enabling with both in place.
        balances->goldCoinLbl = SceneObject::Create("Gold")->AddComponent<ui::Label>();
        balances->spaceCoinLbl = SceneObject::Create("Space")->AddComponent<ui::Label>();
        GameManager::GoldCoins.Value(7);
        object->SetActive(false);
        object->SetActive(true);
        gt::Play(client, 0.02);
        // Values below 10 are padded to two digits, so 7 becomes "07"; longer values such as 1250
        // are kept whole.
        EXPECT_EQ(balances->goldCoinLbl->Text(), "07");
        GameManager::GoldCoins.Value(1250);
        GameManager::SpaceCoins.Value(3);
        // No frame plays between the change and the check, so the label has to follow the balance
        // at once rather than on the next update.
        EXPECT_EQ(balances->goldCoinLbl->Text(), "1250");
        EXPECT_EQ(balances->spaceCoinLbl->Text(), "03");
        object->SetActive(false);
        GameManager::GoldCoins.Value(9);
        // While the object is inactive the change to 9 must not reach the label, which would
        // otherwise read "09".
        EXPECT_EQ(balances->goldCoinLbl->Text(), "1250");
    });
}
