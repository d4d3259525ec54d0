/*
 * Runs the screen where a player picks an agent and its clothes, previews them on the party model
 * and unlocks them with coins or ads. Choices live in five current ids, one for each clothing
 * slot, which tile and tab listeners change and `UpdateUIAndModel` then shows. Choosing an agent
 * loads its default outfit and rebuilds the open tab's tiles; choosing a cloth changes its slot
 * and sets the item that the buy buttons act on. `OpenPopup` copies the saved outfit in from
 * `GameManager`, and `ClosePopup` writes it back with locked items replaced.
 */
#include <game/economy/ClothSelection/CharecterClothSelection.h>

#include <game/core/GameManager.h>
#include <game/economy/EconomyScreens.h>
#include <game/economy/Store/BuyAssetManager.h>
#include <game/economy/Store/StoreManager.h>
#include <game/server/Ads/AdManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyPlayerUI.h>
#include <game/social/FriendsAndParty/Party/PartyUI.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/ui/Canvas.h>

#include <algorithm>

namespace game {

namespace {

using economy::CanAfford;
using economy::DestroyChildrenNow;
using economy::SetShown;
using economy::ShowPicture;

constexpr std::string_view kLog = "game.agents";

// Keeps the order of `items`, not that of the ids. An item is added once for each id that matches
// it, so an id repeated in the reply repeats the item in the result. Null items are skipped.
AssetItemList Among(const AssetItemList& items, const base::Json& duplicateIds) {
    AssetItemList found;
    for (const auto& item : items) {
        for (const base::Json& id : duplicateIds) {
            if (item && base::json::ValueText(id) == item->AssetId) found.push_back(item);
        }
    }
    return found;
}

// Does nothing when the scene has no `BuyAssetManager`; the unlock itself does not depend on this
// display.
void Reveal(const AssetItemList& items, const AssetItemList& duplicates) {
    if (BuyAssetManager::intance) BuyAssetManager::intance->ShowCongratulations(items, duplicates);
}

}  // namespace

// Ties a clothing type to the four things that vary by slot, so that tab and list code can be
// written once with member pointers. For `Cloth_Shirt` that is `currentShirtId`, the agent's
// `defaultShirt`, the `shirts` catalogue and the title "Select Shirt". A type outside the table
// gets the head gear row, the same fallback as in `TabOf`. A new slot needs a row here, a case in
// `TabOf` and an entry in the type lists that the tab loops walk.
const CharecterClothSelection::Slot& CharecterClothSelection::SlotOf(AssetType type) {
    static const Slot slots[] = {
        {AssetType::Cloth_HeadGear, &CharecterClothSelection::currentHeadGearId, &DBPlayerInfo::defaultHeadGear, &GameData::headGears, "Select Head"},
        {AssetType::Cloth_Suit, &CharecterClothSelection::currentSuitId, &DBPlayerInfo::defaultSuit, &GameData::suits, "Select Suit"},
        {AssetType::Cloth_Shirt, &CharecterClothSelection::currentShirtId, &DBPlayerInfo::defaultShirt, &GameData::shirts, "Select Shirt"},
        {AssetType::Cloth_Pant, &CharecterClothSelection::currentPantId, &DBPlayerInfo::defaultPant, &GameData::pants, "Select Pant"},
        {AssetType::Cloth_Gloves, &CharecterClothSelection::currentGloveId, &DBPlayerInfo::defaultGlove, &GameData::gloves, "Select Gloves"},
    };
    for (const Slot& slot : slots) {
        if (slot.type == type) return slot;
    }
    return slots[0];
}

void CharecterClothSelection::Serialize(engine::Archive& a) {
    a.Field("popup", popup);
    a.Field("playerContent", playerContent);
    a.Field("playerItem", playerItem);
    a.Field("playerBuyBtn", playerBuyBtn);
    a.Field("playerAdsBuyBtn", playerAdsBuyBtn);
    a.Field("playerAdsBuyAdsCountLbl", playerAdsBuyAdsCountLbl);
    a.Field("playerAdsBuyIntervalLbl", playerAdsBuyIntervalLbl);
    a.Field("playerBuyBtnLbl", playerBuyBtnLbl);
    a.Field("tagLineAudioSource", tagLineAudioSource);
    a.Field("clothLockPanel", clothLockPanel);
    a.Field("tabGroup", tabGroup);
    a.Field("headTab", headTab);
    a.Field("suitTab", suitTab);
    a.Field("shirtTab", shirtTab);
    a.Field("pantTab", pantTab);
    a.Field("glovesTab", glovesTab);
    a.Field("titleLbl", titleLbl);
    a.Field("iconNormalColor", iconNormalColor);
    a.Field("iconSelectedColor", iconSelectedColor);
    a.Field("bgSprites", bgSprites);
    a.Field("itemScroll", itemScroll);
    a.Field("clothSelectionItem", clothSelectionItem);
    a.Field("clothBuyBtn", clothBuyBtn);
    a.Field("clothBuyBtnLbl", clothBuyBtnLbl);
    a.Field("clothAdsBuyBtn", clothAdsBuyBtn);
    a.Field("clothAdsBuyAdsCountLbl", clothAdsBuyAdsCountLbl);
    a.Field("clothAdsBuyIntervalLbl", clothAdsBuyIntervalLbl);
    a.Field("cameraObject", cameraObject);
    a.Method("OpenPopup", &CharecterClothSelection::OpenPopup);
    a.Method("ClosePopup", &CharecterClothSelection::ClosePopup);
    a.Method("OnPlayerBuyBtn", &CharecterClothSelection::OnPlayerBuyBtn);
    a.Method("OnPlayerBuyByAds", &CharecterClothSelection::OnPlayerBuyByAds);
    a.Method("OnClothBuyBtn", &CharecterClothSelection::OnClothBuyBtn);
    a.Method("OnClothBuyByAds", &CharecterClothSelection::OnClothBuyByAds);
    a.Method("UpdateUIAndModelDelay", &CharecterClothSelection::UpdateUIAndModelDelay);
}

// Stores the result of the lookup as it is, so `currentPlayer` has to be tested for null before
// use.
void CharecterClothSelection::currentPlayerId(std::string_view id) { currentPlayer = GameData::intance().GetPlayerInfoById(id); }

// An empty id means that nothing, or the "None" tile, was picked last. The null returned for it
// makes `UpdateUI` hide the cloth buy buttons and the cloth purchase methods return early.
std::shared_ptr<AssetItemInfo> CharecterClothSelection::lastSelectedItem() const {
    return lastSelectedItemId.empty() ? nullptr : GameData::intance().GetAssetItemInfo(lastSelectedItemId);
}

engine::Ref<ui::Toggle> CharecterClothSelection::TabOf(AssetType type) const {
    switch (type) {
        case AssetType::Cloth_Suit: return suitTab;
        case AssetType::Cloth_Shirt: return shirtTab;
        case AssetType::Cloth_Pant: return pantTab;
        case AssetType::Cloth_Gloves: return glovesTab;
        default: return headTab;
    }
}

// Takes the first tab that is on, in slot order, and falls back to head gear when none is on, so
// callers get a valid slot even if tabs are unset.
AssetType CharecterClothSelection::ActiveSlot() const {
    for (const AssetType type : {AssetType::Cloth_HeadGear, AssetType::Cloth_Suit, AssetType::Cloth_Shirt, AssetType::Cloth_Pant,
                                 AssetType::Cloth_Gloves}) {
        if (const auto tab = TabOf(type); tab && tab->IsOn()) return type;
    }
    return AssetType::Cloth_HeadGear;
}

// Takes the waiting time handler back from the ads manager, which may outlive this screen.
// `intance` is cleared only if it still points here, so that a screen which has already taken over
// the pointer keeps it.
void CharecterClothSelection::OnDestroyed() {
    if (GeneralFunction::intance && GeneralFunction::intance->adsManager) {
        GeneralFunction::intance->adsManager->rewardAdsWaitingTime.RemoveOnChange(adsWaiting_);
    }
    adsWaiting_ = {};
    if (intance.Get() == this) intance = {};
}

// The order matters: the agent and outfit are loaded before the tiles, because building the tiles
// compares them with the current ids. If the current agent has a tile with a toggle,
// `BuildPlayerTiles` selects it and so puts that agent's defaults in place of the ids copied here;
// `OpenPopup` copies the saved outfit again.
void CharecterClothSelection::OnStart() {
    intance = engine::Ref<CharecterClothSelection>(this);
    if (cameraObject) cameraObject->SetActive(false);
    currentPlayerId(GameManager::currentPlayerId);
    currentHeadGearId = GameManager::currentHeadGearId;
    currentSuitId = GameManager::currentSuitId;
    currentShirtId = GameManager::currentShirtId;
    currentPantId = GameManager::currentPantId;
    currentGloveId = GameManager::currentGloveId;
    BuildPlayerTiles();
    const engine::Ref<CharecterClothSelection> self(this);
    // Puts the tabs in a known state before they have listeners from this method.
    // `SetIsOnWithoutNotify` raises no event, so `OnTabSelect` is called by hand: once with true
    // for head gear, which builds its list, and with false for the others, which resets their
    // icons and replaces locked items.
    for (const AssetType type : {AssetType::Cloth_HeadGear, AssetType::Cloth_Suit, AssetType::Cloth_Shirt, AssetType::Cloth_Pant,
                                 AssetType::Cloth_Gloves}) {
        const auto tab = TabOf(type);
        if (!tab) continue;
        const bool on = type == AssetType::Cloth_HeadGear;
        tab->SetIsOnWithoutNotify(on);
        OnTabSelect(type, on);
    }
    for (const AssetType type : {AssetType::Cloth_HeadGear, AssetType::Cloth_Suit, AssetType::Cloth_Shirt, AssetType::Cloth_Pant,
                                 AssetType::Cloth_Gloves}) {
        if (const auto tab = TabOf(type)) {
            tab->onValueChanged.AddListener([self, type](bool on) {
                if (self) self->OnTabSelect(type, on);
            });
        }
    }
    if (GeneralFunction::intance && GeneralFunction::intance->adsManager) {
        // The handler is kept in `adsWaiting_` because `OnDestroyed` needs the same one to remove
        // it.
        adsWaiting_ = ChangeHandler<std::int32_t>([self](const std::int32_t& seconds) { self->OnRewardAdsWaitingTimeChange(seconds); },
                                                  [self] { return static_cast<bool>(self); });
        GeneralFunction::intance->adsManager->rewardAdsWaitingTime.AddOnChange(adsWaiting_);
    }
}

// The passed value is not needed, since `UpdateUI` reads the waiting time itself. Changes while
// the popup is closed are skipped; `OpenPopup` redraws the buttons anyway.
void CharecterClothSelection::OnRewardAdsWaitingTimeChange(std::int32_t /*seconds*/) {
    if (popup && popup->isOpen) UpdateUI();
}

// Makes a tile for each agent in the catalogue, including those that may not be viewed yet. Such
// tiles are just inactive, so `RefreshTiles` can show them later without a rebuild. The current
// agent's tile is remembered during the loop and selected after it, when the list is complete.
void CharecterClothSelection::BuildPlayerTiles() {
    playerOptions.clear();
    if (playerContent) DestroyChildrenNow(engine::Ref<engine::SceneObject>(playerContent->Owner()));
    const engine::Ref<CharecterClothSelection> self(this);
    engine::Ref<ClothSelectionPlayerItem> current;
    for (const auto& agent : GameData::intance().players) {
        if (!agent || !playerItem || !playerContent) continue;
        const auto tile = engine::Clone(playerItem, engine::Ref<engine::SceneObject>(playerContent->Owner()));
        if (!tile) continue;
        tile->playerInfo = agent;
        tile->Owner()->SetName(agent->AssetId);
        tile->Owner()->SetActive(agent->canView());
        if (tile->playerNameText) tile->playerNameText->SetText(agent->AssetName);
        ShowPicture(tile->playerImage, agent->previewPlayer2dPath);
        if (tile->lockObject) tile->lockObject->SetActive(!agent->canUse());
        if (tile->toggle) {
            tile->toggle->SetGroup(playerContent);
            tile->toggle->SetIsOnWithoutNotify(false);
            const std::string id = agent->AssetId;
            // The listener holds a copy of the id and looks the agent up again when clicked. The
            // off event, which the previously chosen tile gets, is ignored; otherwise one click
            // would select two agents.
            tile->toggle->onValueChanged.AddListener([self, id](bool on) {
                if (!on || !self) return;
                self->OnPlayerOptionSelect(id);
                const auto chosen = GameData::intance().GetPlayerInfoById(id);
                if (!chosen) return;
                self->PlayPlayerTagLine(chosen->taglineAudioClipPath);
                if (const auto model = economy::OwnPartyCharacter()) model->PlayEmoteAnimation(chosen->defaultEmote, 0.2f);
                GameManager::ReportEvent("Agent_Clicked", chosen->AssetName);
            });
        }
        if (agent->AssetId == currentPlayerId()) current = tile;
        playerOptions.push_back(tile);
    }
    // Selects without raising the toggle's event, so the tagline, the emote and the
    // "Agent_Clicked" report stay reserved for real changes of the toggle. The selection work
    // itself is then done by a direct call.
    if (current && current->toggle) {
        current->toggle->SetIsOnWithoutNotify(true);
        OnPlayerOptionSelect(current->playerInfo->AssetId);
    }
}

// Updates existing tiles in place after an unlock. For cloth tiles this covers the lock icon;
// their order and visibility are worked out in `RebuildClothList`, which is why the unlock
// callbacks also call `RerunActiveTab`.
void CharecterClothSelection::RefreshTiles() {
    for (const auto& tile : playerOptions) {
        if (!tile || !tile->playerInfo) continue;
        tile->Owner()->SetActive(tile->playerInfo->canView());
        if (tile->lockObject) tile->lockObject->SetActive(!tile->playerInfo->canUse());
    }
    for (const auto& tile : clothOptions) {
        if (tile && tile->clothInfo && tile->LockObject) tile->LockObject->SetActive(!tile->clothInfo->canUse());
    }
}

// An agent without a clip returns before `Stop`, so a line that is already playing goes on. With a
// clip, the old line is stopped before the source gets the new one.
void CharecterClothSelection::PlayPlayerTagLine(const std::string& clipPath) {
    if (!tagLineAudioSource || clipPath.empty()) return;
    tagLineAudioSource->Stop();
    tagLineAudioSource->SetClip(engine::ClipOf(ABResources::Load<engine::AudioClipAsset>(clipPath)));
    tagLineAudioSource->Play();
}

// The five ids have to be replaced before the tab is rerun, because the rebuilt list marks the
// tile whose id equals the slot's current one. With an unknown agent the ids stay as they were and
// the rebuilt list is empty.
void CharecterClothSelection::OnPlayerOptionSelect(const std::string& agentId) {
    currentPlayerId(agentId);
    if (currentPlayer) {
        currentHeadGearId = currentPlayer->defaultHeadGear;
        currentSuitId = currentPlayer->defaultSuit;
        currentShirtId = currentPlayer->defaultShirt;
        currentPantId = currentPlayer->defaultPant;
        currentGloveId = currentPlayer->defaultGlove;
    }
    RerunActiveTab();
    UpdateUIAndModel();
}

// Rebuilds the open tab's list as if the tab had just been switched on. If a tile matches the
// slot's current id, this also selects it again and so resets `lastSelectedItemId` to that item.
void CharecterClothSelection::RerunActiveTab() { OnTabSelect(ActiveSlot(), true); }

void CharecterClothSelection::OnHeadTabSelect(bool on) { OnTabSelect(AssetType::Cloth_HeadGear, on); }
void CharecterClothSelection::OnSuitTabSelect(bool on) { OnTabSelect(AssetType::Cloth_Suit, on); }
void CharecterClothSelection::OnShirtTabSelect(bool on) { OnTabSelect(AssetType::Cloth_Shirt, on); }
void CharecterClothSelection::OnPantTabSelect(bool on) { OnTabSelect(AssetType::Cloth_Pant, on); }
void CharecterClothSelection::OnGlovesTabSelect(bool on) { OnTabSelect(AssetType::Cloth_Gloves, on); }

// Switching on rebuilds the list for the slot; switching off settles what the slot may keep. Both
// sides change the icon, and a tab with fewer than three images simply has none to colour.
void CharecterClothSelection::OnTabSelect(AssetType type, bool on) {
    const Slot& slot = SlotOf(type);
    // The tab's icon is its third image, counted over the tab and its children.
    engine::Ref<ui::Image> icon;
    if (const auto tab = TabOf(type); tab && tab->Owner()) {
        const auto images = tab->Owner()->FindAllInChildren<ui::Image>(true);
        if (images.size() >= 3) icon = images[2];
    }
    if (on) {
        if (titleLbl) titleLbl->SetText(slot.title);
        RebuildClothList(slot);
        if (icon) icon->SetColor(iconSelectedColor);
        return;
    }
    if (icon) icon->SetColor(iconNormalColor);
    // A locked item is only worn while its tab is open.
    std::string& id = this->*slot.current;
    if (!id.empty()) {
        const auto item = GameData::intance().GetAssetItemInfo(id);
        if ((!item || !item->canUse()) && currentPlayer) id = (*currentPlayer).*slot.fallback;
    }
}

// Old tiles are removed before the checks, so a locked agent ends with an empty list rather than
// the previous agent's clothes. `clothOptions` is cleared along with them because it refers to the
// destroyed tiles.
void CharecterClothSelection::RebuildClothList(const Slot& slot) {
    const engine::Ref<engine::SceneObject> content =
        itemScroll && itemScroll->content ? engine::Ref<engine::SceneObject>(itemScroll->content->Owner()) : engine::Ref<engine::SceneObject>();
    DestroyChildrenNow(content);
    clothOptions.clear();
    if (!currentPlayer || !currentPlayer->canUse() || !content || !clothSelectionItem) return;
    auto& list = GameData::intance().*slot.list;
    // The order persists in the catalogue: by rank, usable first within a rank.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        if (a->clothRank != b->clothRank) return a->clothRank < b->clothRank;
        return a->canUse() && !b->canUse();
    });
    const engine::Ref<ui::ToggleGroup> group = content->Get<ui::ToggleGroup>();
    const engine::Ref<CharecterClothSelection> self(this);
    const AssetType type = slot.type;
    // Copied before any tile is made, because `OnClothOptionSelect` writes the slot's id while the
    // tiles are still being added.
    const std::string current = this->*slot.current;
    // The id is passed apart from the cloth because the "None" tile stands for an empty id,
    // whatever `AssetId` its catalogue entry has. A tile that is not shown is still created and
    // can still be the selected one, so a worn item that is hidden from the list keeps its
    // selection.
    const auto addTile = [&](const std::shared_ptr<ClothInfo>& cloth, const std::string& id, bool shown) {
        const auto tile = engine::Clone(clothSelectionItem, content);
        if (!tile) return;
        tile->clothInfo = cloth;
        tile->Owner()->SetName(id.empty() ? std::string("None") : id);
        tile->Owner()->SetActive(shown);
        if (tile->clothNameText) tile->clothNameText->SetText(cloth->AssetName);
        ShowPicture(tile->clothImage, cloth->clothPreviewImagePath);
        if (tile->bgImage && !bgSprites.empty()) {
            // Ranks beyond the last sprite share that sprite: with 3 sprites, rank 5 uses index 2.
            // The test for an empty list above is needed, since `size() - 1` would wrap around at
            // zero.
            const auto rank = std::clamp<std::size_t>(static_cast<std::size_t>(cloth->clothRank), 0, bgSprites.size() - 1);
            tile->bgImage->SetSprite(engine::SpriteOf(bgSprites[rank]));
        }
        if (tile->LockObject) tile->LockObject->SetActive(!cloth->canUse());
        if (tile->toggle) {
            if (group) tile->toggle->SetGroup(group);
            tile->toggle->SetIsOnWithoutNotify(false);
            // Holding `cloth` by shared pointer keeps the item alive for the report, even if the
            // catalogue changes. "None" is selected like any other tile but is not reported.
            tile->toggle->onValueChanged.AddListener([self, type, id, cloth](bool on) {
                if (!on || !self) return;
                self->OnClothOptionSelect(type, id);
                if (!id.empty()) GameManager::ReportEvent("Cloth_Clicked", cloth->AssetName + "_" + cloth->AssetId);
            });
            // An empty slot matches the "None" tile, whose id is also empty. The toggle is set
            // silently and the selection made by a direct call, which updates the model and the
            // buttons but does not rebuild this list, so there is no recursion.
            if (id == current) {
                tile->toggle->SetIsOnWithoutNotify(true);
                OnClothOptionSelect(type, id);
            }
        }
        clothOptions.push_back(tile);
    };
    const auto& none = GameData::intance().noneOption;
    // "None" comes first and skips the fitting test. Clothes that do not fit the agent get no tile
    // at all, while fitting ones that may not be viewed get an inactive tile.
    addTile(none, "", none->canView());
    for (const auto& cloth : list) {
        if (cloth && cloth->canFitWithPlayer(*currentPlayer)) addTile(cloth, cloth->AssetId, cloth->canViewOnlyBuyableAndUnlock());
    }
}

// Keeps a suit and separate shirt or pant from being worn together. Choosing suit "S" while
// wearing shirt "A" and pant "B" empties both; choosing shirt "A" afterwards empties the suit and
// leaves the pant empty until another choice or `ClosePopup` fills it.
void CharecterClothSelection::OnClothOptionSelect(AssetType slot, const std::string& assetId) {
    switch (slot) {
        case AssetType::Cloth_Suit:
            currentSuitId = assetId;
            if (!assetId.empty()) currentShirtId = currentPantId = "";
            break;
        case AssetType::Cloth_Shirt:
        case AssetType::Cloth_Pant:
            (slot == AssetType::Cloth_Shirt ? currentShirtId : currentPantId) = assetId;
            // The test for an empty id matters when a shirt or pant tab opens on a player in a
            // suit. The slot is empty, so the list selects "None" by itself, and without the test
            // merely opening the tab would take the suit off.
            if (!assetId.empty()) currentSuitId = "";
            break;
        default:
            this->*SlotOf(slot).current = assetId;
            break;
    }
    // Set for "None" too, where the empty id clears the previous item and with it the cloth buy
    // buttons.
    lastSelectedItemId = assetId;
    UpdateUIAndModel();
}

// Shows the current choice, locked or not, on the player's own party model. The saved ids in
// `GameManager` are not touched, so this stays a preview until `ClosePopup`. Without a party model
// the buttons are still updated.
void CharecterClothSelection::UpdateUIAndModel() {
    if (currentPlayer && PartyUI::instance && PartyUI::instance->myPlayerObject) {
        const engine::Ref<PartyPlayerUI> own = PartyUI::instance->myPlayerObject;
        own->SetupPreviewPlayer(currentPlayer->AssetId);
        // Read after `SetupPreviewPlayer`, so that the clothes go on the model which that call
        // left in place.
        if (const auto model = own->currentPlayerObject) {
            if (model->clothManager) {
                model->clothManager->UpdateClothData(currentHeadGearId, currentSuitId, currentShirtId, currentPantId, currentGloveId);
            }
            model->UpdatePlayerDissolve();
        }
    }
    UpdateUI();
}

void CharecterClothSelection::UpdateUIAndModelDelay() {
    if (popup && popup->isOpen) UpdateUIAndModel();
}

// Chooses between offers in a fixed order. A locked agent comes first and hides the cloth buttons;
// with a usable agent, or none, the last selected item is offered if it is locked. The ads button
// is an addition to the price button, not a replacement for it.
void CharecterClothSelection::UpdateUI() {
    const std::int32_t wait = economy::AdsWaitingTime();
    const auto showAds = [wait](const engine::Ref<ui::Button>& button, const engine::Ref<ui::Label>& count,
                                const engine::Ref<ui::Label>& interval, const AssetItemInfo& item) {
        SetShown(button, true);
        // An item with 1 ad watched out of 3 shows "1/3". While the waiting time is above zero the
        // button stays visible but cannot be pressed, and the countdown text says why.
        if (count) count->SetText(std::to_string(item.AdsWatchedForUnlock()) + "/" + std::to_string(item.AdsToWatchForReward));
        if (button) button->SetInteractable(wait <= 0);
        if (interval) interval->SetText(wait <= 0 ? std::string() : economy::CoolDownText(wait));
    };
    if (!currentPlayer || currentPlayer->canUse()) {
        if (clothLockPanel) clothLockPanel->SetActive(false);
        SetShown(playerBuyBtn, false);
        SetShown(playerAdsBuyBtn, false);
        const auto item = lastSelectedItem();
        if (!item || item->canUse()) {
            SetShown(clothBuyBtn, false);
            SetShown(clothAdsBuyBtn, false);
            return;
        }
        SetShown(clothBuyBtn, true);
        if (clothBuyBtnLbl) clothBuyBtnLbl->SetText(item->PriceText());
        if (item->canUnlockByAds()) {
            showAds(clothAdsBuyBtn, clothAdsBuyAdsCountLbl, clothAdsBuyIntervalLbl, *item);
        } else {
            SetShown(clothAdsBuyBtn, false);
        }
        return;
    }
    if (clothLockPanel) clothLockPanel->SetActive(true);
    SetShown(clothBuyBtn, false);
    SetShown(clothAdsBuyBtn, false);
    SetShown(playerBuyBtn, true);
    if (playerBuyBtnLbl) playerBuyBtnLbl->SetText(currentPlayer->PriceText());
    if (currentPlayer->canUnlockByAds()) {
        showAds(playerAdsBuyBtn, playerAdsBuyAdsCountLbl, playerAdsBuyIntervalLbl, *currentPlayer);
    } else {
        SetShown(playerAdsBuyBtn, false);
    }
}

void CharecterClothSelection::OnPlayerBuyBtn() {
    // Held in a local because the player may choose another agent while the confirmation or the
    // purchase is pending; the callbacks must unlock the agent that was priced.
    const std::shared_ptr<DBPlayerInfo> agent = currentPlayer;
    if (!agent) return;
    if (!CanAfford(*agent)) {
        StoreManager::ShowUnsufficientGoldCoins("You don't have enough coins!", "PlayerBuy");
        return;
    }
    if (!BuyAssetManager::intance) {
        base::Log::Error(kLog, "no purchase confirmation in this scene for " + agent->AssetId);
        return;
    }
    const engine::Ref<CharecterClothSelection> self(this);
    BuyAssetManager::intance->ShowPurchaseConfirm(agent->GetDefaultClothListWithPlayerInfo(), agent->BuyThrough, agent->CommanPrice(),
                                                  [self, agent] {
                                                      if (!GeneralFunction::intance) return;
                                                      GeneralFunction::intance->BuyAsset(agent->AssetId, agent->BuyThrough, [self, agent] {
                                                          // Marked here before the clothes are granted, so the
                                                          // refresh in the reward callback already sees the
                                                          // new flag. The agent is unlocked even if the screen
                                                          // has gone by then, but its clothes are requested
                                                          // through `self`.
                                                          agent->IsUnlock = true;
                                                          if (self) self->GrantDefaultClothes(agent);
                                                          GameManager::ReportEvent("Agent_Purchased_With_Coins", agent->AssetName);
                                                      });
                                                  });
}

// Second half of a coin purchase: the agent has been bought, so the request lists just its default
// clothes. The ids that come back name clothes the reply counts as duplicates, and `Among` turns
// them into items for the reveal.
void CharecterClothSelection::GrantDefaultClothes(const std::shared_ptr<DBPlayerInfo>& agent) {
    if (!GeneralFunction::intance) return;
    const AssetItemList clothes = agent->GetDefaultClothList();
    std::vector<std::string> ids;
    for (const auto& cloth : clothes) ids.push_back(cloth->AssetId);
    const engine::Ref<CharecterClothSelection> self(this);
    GeneralFunction::intance->GiveRewards(
        "UnlockDefaultCloaths",
        [self, clothes](const base::Json& duplicateIds) {
            if (!self) return;
            self->RefreshTiles();
            self->UpdateUIAndModel();
            self->RerunActiveTab();
            Reveal(clothes, Among(clothes, duplicateIds));
        },
        ids, 0, 0);
}

void CharecterClothSelection::OnPlayerBuyByAds() {
    const std::shared_ptr<DBPlayerInfo> agent = currentPlayer;
    if (!agent || !GeneralFunction::intance || !GeneralFunction::intance->adsManager) return;
    GameManager::ReportEvent("Agent_Purchased_With_Ads_Click", agent->AssetName);
    const engine::Ref<CharecterClothSelection> self(this);
    // Runs after a rewarded ad. With 3 ads needed and 1 watched, this one makes 2 and returns
    // after refreshing the counter; the next makes 3 and asks for the reward.
    GeneralFunction::intance->adsManager->ShowFreeRewardsAds([self, agent] {
        agent->AdsWatchedForUnlock(agent->AdsWatchedForUnlock() + 1);
        if (self) self->UpdateUIAndModel();
        if (agent->AdsWatchedForUnlock() < agent->AdsToWatchForReward || !GeneralFunction::intance) return;
        const AssetItemList clothes = agent->GetDefaultClothList();
        // Unlike a coin purchase, nothing has been bought yet, so the ids requested come from the
        // list that includes the agent. Duplicates are searched among the clothes alone.
        const AssetItemList revealed = agent->GetDefaultClothListWithPlayerInfo();
        std::vector<std::string> ids;
        for (const auto& item : revealed) ids.push_back(item->AssetId);
        GeneralFunction::intance->GiveRewards(
            "UnlockPlayerByAds",
            [self, clothes, revealed](const base::Json& duplicateIds) {
                if (!self) return;
                self->RefreshTiles();
                self->RerunActiveTab();
                Reveal(revealed, Among(clothes, duplicateIds));
                self->UpdateUIAndModel();
            },
            ids, 0, 0);
        GameManager::ReportEvent("Agent_Purchased_With_Ads", agent->AssetName);
    });
}

void CharecterClothSelection::OnClothBuyBtn() {
    // The item is kept by shared pointer through the confirmation and purchase, since another
    // click may change `lastSelectedItemId` in the meantime.
    const std::shared_ptr<AssetItemInfo> item = lastSelectedItem();
    if (!item) return;
    if (!CanAfford(*item)) {
        StoreManager::ShowUnsufficientGoldCoins("You don't have enough coins!", "ClothBuy");
        return;
    }
    if (!BuyAssetManager::intance) {
        base::Log::Error(kLog, "no purchase confirmation in this scene for " + item->AssetId);
        return;
    }
    const engine::Ref<CharecterClothSelection> self(this);
    BuyAssetManager::intance->ShowPurchaseConfirm({item}, item->BuyThrough, item->CommanPrice(), [self, item] {
        if (!GeneralFunction::intance) return;
        GeneralFunction::intance->BuyAsset(item->AssetId, item->BuyThrough, [self, item] {
            item->IsUnlock = true;
            if (self) {
                // The lock icons are updated in place, then the list is rebuilt so that the item
                // takes its new position among the usable ones of its rank.
                self->RefreshTiles();
                self->UpdateUIAndModel();
                self->RerunActiveTab();
            }
            Reveal({item}, {});
            GameManager::ReportEvent("Cloth_Purchased_With_Coins", item->AssetName + "_" + item->AssetId);
        });
    });
}

void CharecterClothSelection::OnClothBuyByAds() {
    const std::shared_ptr<AssetItemInfo> item = lastSelectedItem();
    if (!item || !GeneralFunction::intance || !GeneralFunction::intance->adsManager) return;
    GameManager::ReportEvent("Cloth_Purchase_With_Ads_Click", item->AssetName + "_" + item->AssetId);
    const engine::Ref<CharecterClothSelection> self(this);
    // Counts towards the item that was selected when the button was pressed, even if another is
    // selected by the time the ad ends. The unlock is requested once the count reaches
    // `AdsToWatchForReward`.
    GeneralFunction::intance->adsManager->ShowFreeRewardsAds([self, item] {
        item->AdsWatchedForUnlock(item->AdsWatchedForUnlock() + 1);
        if (self) self->UpdateUIAndModel();
        if (item->AdsWatchedForUnlock() < item->AdsToWatchForReward || !GeneralFunction::intance) return;
        GeneralFunction::intance->GiveRewards(
            "UnlockCloathItemByAds",
            [self, item](const base::Json&) {
                if (self) {
                    self->RefreshTiles();
                    self->UpdateUIAndModel();
                    self->RerunActiveTab();
                }
                // Outside the `self` test, so the unlocked item is revealed even when this screen
                // no longer exists.
                Reveal({item}, {});
            },
            {item->AssetId}, 0, 0);
        GameManager::ReportEvent("Cloth_Purchased_With_Ads", item->AssetName + "_" + item->AssetId);
    });
}

// Throws away whatever was previewed last time and starts from the saved agent and outfit. If the
// saved agent is not found, the previous `currentPlayer` stays.
void CharecterClothSelection::OpenPopup() {
    if (const auto model = economy::OwnPartyCharacter()) model->UnEquipWeapon();
    if (const auto agent = GameData::intance().GetPlayerInfoById(GameManager::currentPlayerId)) {
        currentPlayer = agent;
        for (const auto& tile : playerOptions) {
            // Unlike in `BuildPlayerTiles`, the toggle is set with notification, so its listener
            // may run and load the agent's default clothes.
            if (tile && tile->playerInfo == agent && tile->toggle) tile->toggle->SetIsOn(true);
        }
    }
    // After the agent: the player's own outfit wins over the agent's defaults.
    currentHeadGearId = GameManager::currentHeadGearId;
    currentSuitId = GameManager::currentSuitId;
    currentShirtId = GameManager::currentShirtId;
    currentPantId = GameManager::currentPantId;
    currentGloveId = GameManager::currentGloveId;
    RefreshTiles();
    if (headTab) headTab->SetIsOn(true);
    // Called directly so that the head gear list is rebuilt from the restored outfit even when the
    // head tab was already on.
    RerunActiveTab();
    UpdateUIAndModel();
    economy::OpenOverHub(popup);
    if (cameraObject) cameraObject->SetActive(true);
    GameManager::ReportEvent("Dashboard_Agents_ButtonClicked", "");
}

// Saves the choice if the agent is usable; with a locked agent the ids in `GameManager` stay as
// they were, so the preview is dropped. The player data update and the closing of the popup happen
// in both cases.
void CharecterClothSelection::ClosePopup() {
    if (currentPlayer && currentPlayer->canUse()) {
        const GameData& data = GameData::intance();
        const auto usable = [&data](const std::string& id) {
            const auto item = data.GetAssetItemInfo(id);
            return item && item->canUse();
        };
        GameManager::currentPlayerId = currentPlayer->AssetId;
        // Head gear, suit and gloves keep an empty choice; a locked one falls back to the default.
        GameManager::currentHeadGearId = currentHeadGearId.empty() || usable(currentHeadGearId) ? currentHeadGearId : currentPlayer->defaultHeadGear;
        GameManager::currentSuitId = currentSuitId.empty() || usable(currentSuitId) ? currentSuitId : currentPlayer->defaultSuit;
        GameManager::currentGloveId = currentGloveId.empty() || usable(currentGloveId) ? currentGloveId : currentPlayer->defaultGlove;
        // Shirt and pant: without a suit the body needs them, so the default stands in.
        const bool noSuit = GameManager::currentSuitId.empty();
        GameManager::currentShirtId = !currentShirtId.empty() && usable(currentShirtId) ? currentShirtId
                                      : noSuit                                          ? currentPlayer->defaultShirt
                                                                                        : std::string();
        GameManager::currentPantId = !currentPantId.empty() && usable(currentPantId) ? currentPantId
                                     : noSuit                                         ? currentPlayer->defaultPant
                                                                                      : std::string();
    }
    if (cameraObject) cameraObject->SetActive(false);
    economy::CloseOverHub(popup);
    // Comes after the ids have been written, so the update starts with the new choice in place.
    GeneralFunction::UpdatePlayerData();
}

}  // namespace game
