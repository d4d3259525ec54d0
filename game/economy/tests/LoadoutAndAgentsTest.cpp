// The hub's loadout and agents screens on their shipped templates and the shipped catalogue.
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/ClothSelection/CharecterClothSelection.h>
#include <game/economy/Loadout/LoadoutPopup.h>
#include <game/economy/Store/BuyAssetManager.h>

#include <base/Log.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>

#include "../../tests/TestClient.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::AssetType;
using game::CharecterClothSelection;
using game::GameData;
using game::GameManager;
using game::GameMode;
using game::LoadoutPopup;
using game::WeaponIdName;
namespace gt = game::test;

Ref<SceneObject> Instance(std::string_view templatePath) {
    const auto prototype = engine::Builtin::Load<SceneObject>(templatePath);
    EXPECT_TRUE(prototype) << templatePath;
    return prototype ? engine::Clone(prototype) : Ref<SceneObject>();
}

/// The row of the loadout's weapon list that shows `id`.
Ref<game::LoadoutWeaponItem> WeaponRow(const LoadoutPopup& screen, WeaponIdName id) {
    for (const auto& item : screen.weaponItems) {
        if (item->weaponInfo && item->weaponInfo->weaponId == id) return item;
    }
    return {};
}

std::vector<std::string> ShownTiles(const CharecterClothSelection& screen) {
    std::vector<std::string> names;
    for (const auto& tile : screen.clothOptions) {
        if (tile->Owner()->IsActiveSelf()) names.emplace_back(tile->Owner()->Name());
    }
    return names;
}

void Choose(const CharecterClothSelection& screen, std::string_view id) {
    for (const auto& tile : screen.clothOptions) {
        if (tile->Owner()->Name() == id) {
            tile->toggle->SetIsOn(true);
            return;
        }
    }
    ADD_FAILURE() << "no tile " << id;
}

/// The analytics events reported while it lives.
struct Events {
    std::vector<std::string> lines;
    base::ScopedLogTap tap{[this](const base::LogLine& line) {
        if (line.text.rfind("ReportEvent", 0) == 0) lines.push_back(line.text);
    }};
    [[nodiscard]] bool Has(std::string_view name) const {
        return std::any_of(lines.begin(), lines.end(), [name](const std::string& l) { return l.find(name) != std::string::npos; });
    }
};

}  // namespace

TEST(LoadoutPopup, StorySlotsTakeOnlyUsableWeaponsOnlineSlotsKeepLockedOnesAndEachPickSetsTheMode) {
    gt::RunGameClient([](engine::Client& client) {
        GameData& data = GameData::intance();
        data.storyModeWeapon.primaryWeaponId = WeaponIdName::AKM;  // locked: not free, not bought
        Instance("UI/LoadoutScreen");
        gt::Play(client, 0.1);
        const Ref<LoadoutPopup> screen = LoadoutPopup::intance;
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->weaponItems.size(), data.weaponList.size());
        screen->OpenPopup();
        gt::Play(client, 0.5);

        // The locked story primary is corrected at once to the first usable primary weapon.
        GameManager::currentGameMode(GameMode::DeathMatch);
        screen->OnMissionModePrimaryWeaponClick();
        EXPECT_EQ(data.storyModeWeapon.primaryWeaponId, WeaponIdName::M416);
        EXPECT_EQ(GameManager::currentGameMode(), GameMode::StoryMode);
        EXPECT_EQ(screen->titleLbl->Text(), "Primary Weapons");
        EXPECT_FALSE(WeaponRow(*screen, WeaponIdName::Pistol)->Owner()->IsActiveSelf());  // a secondary weapon
        EXPECT_TRUE(WeaponRow(*screen, WeaponIdName::AKM)->lockObject->IsActiveSelf());
        // A locked weapon tried in the story loadout does not stay.
        WeaponRow(*screen, WeaponIdName::AKM)->toggle->SetIsOn(true);
        EXPECT_EQ(screen->weaponName->Text(), data.GetWeaponInfo(WeaponIdName::AKM)->AssetName);
        screen->CloseSelectionPopup();
        EXPECT_EQ(data.storyModeWeapon.primaryWeaponId, WeaponIdName::M416);

        // Online: locked weapons may be chosen, the two sniper rifles are never offered.
        screen->OnMultiplayerModePrimaryWeaponClick();
        EXPECT_EQ(GameManager::currentGameMode(), GameMode::StoryMode);  // only a pick sets it
        EXPECT_FALSE(WeaponRow(*screen, WeaponIdName::Oprator)->Owner()->IsActiveSelf());
        EXPECT_FALSE(WeaponRow(*screen, WeaponIdName::CSRX300)->Owner()->IsActiveSelf());
        EXPECT_FALSE(WeaponRow(*screen, WeaponIdName::AKM)->lockObject->IsActiveSelf());
        WeaponRow(*screen, WeaponIdName::AKM)->toggle->SetIsOn(true);
        screen->CloseSelectionPopup();
        EXPECT_EQ(data.deathMatchWeapon.primaryWeaponId, WeaponIdName::AKM);
        EXPECT_EQ(GameManager::currentGameMode(), GameMode::DeathMatch);
        gt::Play(client, 0.5);
        EXPECT_TRUE(screen->mainPopup->isOpen);
    });
}

TEST(LoadoutPopup, ALockedSkinIsOnlyTriedOnAndTheCloseKeepsTheUsableChoices) {
    gt::RunGameClient([](engine::Client& client) {
        GameData& data = GameData::intance();
        Instance("UI/LoadoutScreen");
        Instance("UI/BuyAssetPopups");
        gt::Play(client, 0.1);
        const Ref<LoadoutPopup> screen = LoadoutPopup::intance;
        ASSERT_TRUE(screen);
        screen->OpenPopup();
        screen->OnMultiplayerModePrimaryWeaponClick();
        ASSERT_EQ(screen->SelectedWeapon()->weaponId, WeaponIdName::M416);
        // Default look first, then the skins; the locked ones carry the lock.
        ASSERT_GE(screen->skinItems.size(), 3U);
        EXPECT_TRUE(screen->skinItems[0]->toggle->IsOn());
        EXPECT_FALSE(screen->skinItems[0]->lockObject->IsActiveSelf());
        EXPECT_TRUE(screen->skinItems[1]->lockObject->IsActiveSelf());
        EXPECT_FALSE(screen->buySkinBtn->Owner()->IsActiveSelf());

        // Trying a locked skin offers it for coins and ads.
        screen->skinItems[1]->toggle->SetIsOn(true);
        const std::string tried = screen->skinItems[1]->nameLbl->Text();
        const auto skin = screen->SelectedSkin(*screen->SelectedWeapon());
        ASSERT_TRUE(skin);
        EXPECT_EQ(skin->AssetName, tried);
        EXPECT_TRUE(screen->buySkinBtn->Owner()->IsActiveSelf());
        EXPECT_EQ(screen->buySkinBtnLbl->Text(), skin->PriceText());
        EXPECT_TRUE(screen->buySkinAdsBuyBtn->Owner()->IsActiveSelf());
        EXPECT_EQ(screen->buySkinAdsCountLbl->Text(), "0/3");

        // Too few coins of the skin's currency: refused on the device, nothing confirmed.
        Events events;
        GameManager::GoldCoins.Value(0);
        GameManager::SpaceCoins.Value(0);
        screen->OnSkinBuy();
        gt::Play(client, 0.4);
        EXPECT_TRUE(events.Has("Unsufficient_For_GunSkinBuy"));
        EXPECT_FALSE(game::BuyAssetManager::intance->purchaseConfirmPopup->isOpen);
        GameManager::GoldCoins.Value(100000);
        GameManager::SpaceCoins.Value(100000);
        screen->OnSkinBuy();
        gt::Play(client, 0.4);
        EXPECT_TRUE(game::BuyAssetManager::intance->purchaseConfirmPopup->isOpen);
        game::BuyAssetManager::intance->CloseConfirmPopup();

        // Leaving the selection puts the stored choice back in place of the locked skin.
        screen->CloseSelectionPopup();
        EXPECT_EQ(base::json::GetValueText(screen->currentWeaponSkinData, "1"), "");
        screen->ClosePopup();
        EXPECT_EQ(base::json::GetValueText(data.GetWeaponSkinData(), "1"), "");
    });
}

TEST(CharecterClothSelection, SlotsFollowTheOutfitRulesAndOnlyUsableItemsAreSaved) {
    gt::RunGameClient([](engine::Client& client) {
        GameManager::currentPlayerId = "Male_0";
        GameManager::currentHeadGearId = "";
        GameManager::currentSuitId = "";
        GameManager::currentShirtId = "Shirt_0";
        GameManager::currentPantId = "Pant_0";
        GameManager::currentGloveId = "";
        Instance("UI/AgentsScreen");
        gt::Play(client, 0.1);
        const Ref<CharecterClothSelection> screen = CharecterClothSelection::intance;
        ASSERT_TRUE(screen);
        Events events;
        screen->OpenPopup();
        gt::Play(client, 0.5);
        EXPECT_TRUE(events.Has("Dashboard_Agents_ButtonClicked"));
        EXPECT_EQ(screen->titleLbl->Text(), "Select Head");
        EXPECT_FALSE(screen->clothLockPanel->IsActiveSelf());

        // The shirt list: the empty choice, then what fits a male agent, by rank.
        screen->shirtTab->SetIsOn(true);
        EXPECT_EQ(screen->titleLbl->Text(), "Select Shirt");
        EXPECT_EQ(ShownTiles(*screen), (std::vector<std::string>{"None", "Shirt_0", "Shirt_1"}));

        // A locked shirt is tried on: its buy controls show; it empties the suit.
        screen->currentSuitId = "Suit_0";
        Choose(*screen, "Shirt_1");
        EXPECT_EQ(screen->currentShirtId, "Shirt_1");
        EXPECT_EQ(screen->currentSuitId, "");
        EXPECT_TRUE(screen->clothBuyBtn->Owner()->IsActiveSelf());
        EXPECT_TRUE(events.Has("Cloth_Clicked : Tactical Vest_Shirt_1"));
        // ... and taken off for the agent's default when another tab opens.
        screen->suitTab->SetIsOn(true);
        EXPECT_EQ(screen->currentShirtId, "Shirt_0");

        // A suit empties shirt and pant; the empty choice in the suit tab keeps them.
        Choose(*screen, "Suit_0");
        EXPECT_EQ(screen->currentShirtId, "");
        EXPECT_EQ(screen->currentPantId, "");
        screen->currentShirtId = "Shirt_0";
        screen->currentPantId = "Pant_0";
        Choose(*screen, "None");
        EXPECT_EQ(screen->currentSuitId, "");
        EXPECT_EQ(screen->currentShirtId, "Shirt_0");

        // Saving: the locked suit falls back to the agent's default (none), so the default
        // shirt and pant stand in.
        Choose(*screen, "Suit_0");
        screen->ClosePopup();
        EXPECT_EQ(GameManager::currentPlayerId, "Male_0");
        EXPECT_EQ(GameManager::currentSuitId, "");
        EXPECT_EQ(GameManager::currentShirtId, "Shirt_0");
        EXPECT_EQ(GameManager::currentPantId, "Pant_0");
    });
}

TEST(CharecterClothSelection, ALockedAgentShowsItsPriceAnEmptyListAndIsNeverSaved) {
    gt::RunGameClient([](engine::Client& client) {
        GameManager::currentPlayerId = "Male_0";
        GameManager::currentShirtId = "Shirt_0";
        GameManager::currentPantId = "Pant_0";
        Instance("UI/AgentsScreen");
        Instance("UI/BuyAssetPopups");
        gt::Play(client, 0.1);
        const Ref<CharecterClothSelection> screen = CharecterClothSelection::intance;
        ASSERT_TRUE(screen);
        screen->OpenPopup();
        gt::Play(client, 0.5);
        Events events;
        Ref<game::ClothSelectionPlayerItem> viper;
        for (const auto& tile : screen->playerOptions) {
            if (tile->Owner()->Name() == "Male_1") viper = tile;
        }
        ASSERT_TRUE(viper);
        EXPECT_TRUE(viper->lockObject->IsActiveSelf());
        viper->toggle->SetIsOn(true);
        EXPECT_TRUE(events.Has("Agent_Clicked : Viper"));
        EXPECT_EQ(screen->currentPlayerId(), "Male_1");
        EXPECT_EQ(screen->currentHeadGearId, "HeadGear_1");  // the agent's defaults
        EXPECT_TRUE(screen->clothLockPanel->IsActiveSelf());
        EXPECT_TRUE(screen->clothOptions.empty());
        EXPECT_TRUE(screen->playerBuyBtn->Owner()->IsActiveSelf());
        EXPECT_EQ(screen->playerBuyBtnLbl->Text(), GameData::intance().GetPlayerInfoById("Male_1")->PriceText());
        EXPECT_FALSE(screen->clothBuyBtn->Owner()->IsActiveSelf());

        // 1500 gold: too few coins are refused on the device; enough opens the confirmation
        // of the agent's default clothes and the agent.
        GameManager::GoldCoins.Value(1499);
        screen->OnPlayerBuyBtn();
        gt::Play(client, 0.4);
        EXPECT_TRUE(events.Has("Unsufficient_For_PlayerBuy"));
        EXPECT_FALSE(game::BuyAssetManager::intance->purchaseConfirmPopup->isOpen);
        GameManager::GoldCoins.Value(1500);
        screen->OnPlayerBuyBtn();
        gt::Play(client, 0.4);
        EXPECT_TRUE(game::BuyAssetManager::intance->purchaseConfirmPopup->isOpen);
        std::vector<std::string> offered;
        for (const auto& child : game::BuyAssetManager::intance->PC_itemContent->GetTransform().Children()) {
            offered.push_back(child->Get<game::BuyAssetItem>()->GetAssetId());
        }
        EXPECT_EQ(offered, (std::vector<std::string>{"HeadGear_1", "Shirt_0", "Pant_0", "Gloves_0", "Male_1"}));
        game::BuyAssetManager::intance->CloseConfirmPopup();

        // Closing with the locked agent keeps the saved outfit.
        screen->ClosePopup();
        EXPECT_EQ(GameManager::currentPlayerId, "Male_0");
        EXPECT_EQ(GameManager::currentShirtId, "Shirt_0");
    });
}
