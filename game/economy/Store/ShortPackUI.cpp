/*
 * Turns one pack's JSON into a priced, buyable offer. SetupUI reads the fields, resolves asset ids
 * through GameData and starts the picture download, whose callbacks set isSetupDone; the store
 * waits for that flag before it opens. OnBuy hands the price and a callback to the confirmation
 * popup, the callback sends the purchase, and the reply opens the reveal. These steps run at
 * different times, so the callbacks hold a Ref or copies and check again that their targets exist.
 */
#include <game/economy/Store/ShortPackUI.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/Store/BuyAssetManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Clock.h>
#include <base/Log.h>
#include <engine/content/Archive.h>

#include <algorithm>
#include <chrono>

namespace game {

namespace {

constexpr std::string_view kLog = "game.store";

/// The member `key` names, or `fallback` (logged) when it names none.
template <typename E>
E ReadEnum(const base::Json& pack, std::string_view key, E fallback) {
    const std::string text = base::json::GetText(pack, key);
    if (const auto value = EnumFromText<E>(text)) return *value;
    base::Log::Error(kLog, "pack " + base::json::GetText(pack, "AssetPackId") + ": \"" + std::string(key) + "\" is \"" +
                               text + "\", which names nothing; kept the default");
    return fallback;
}

void Toast(std::string_view message) {
    if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(message, 2.5F, true);
}

}  // namespace

void ShortPackUI::Serialize(engine::Archive& a) {
    a.Field("packImage", packImage);
    a.Field("packPriceLbl", packPriceLbl);
    a.Method("OnBuy", &ShortPackUI::OnBuy);
}

void ShortPackUI::SetupUI(const base::Json& pack) {
    packId = base::json::GetText(pack, "AssetPackId");
    // The field's current value is the fallback: an unreadable type leaves Short on a fresh pack
    // and the earlier type on one that is set up again.
    packType = ReadEnum(pack, "AssetPackType", packType);
    packName = base::json::GetText(pack, "AssetPackName");
    packPriceInGoldCoins = base::json::GetInt64(pack, "PriceInGoldCoins");
    packPriceInSpaceCoins = base::json::GetInt64(pack, "PriceInSpaceCoins");
    packBuyThrough = ReadEnum(pack, "BuyThrough", packBuyThrough);
    const std::string end = base::json::GetText(pack, "EndTime");
    if (const auto parsed = base::ParseInstant(end)) {
        packEndTime = *parsed;
    } else {
        // An unreadable end reads as over: the count-down shows nothing left.
        base::Log::Error(kLog, "pack " + packId + ": \"EndTime\" \"" + end + "\" is not a date");
        packEndTime = {};
    }
    packStatus = ReadEnum(pack, "Status", packStatus);
    packAssets.clear();
    for (const base::Json& id : base::json::GetArray(pack, "PackAssets")) {
        const std::string assetId = base::json::ValueText(id);
        // Ids without a catalogue entry are dropped, so packAssets holds no null items and OnBuy
        // can dereference them unchecked.
        if (const auto item = GameData::intance().GetAssetItemInfo(assetId)) {
            packAssets.push_back(item);
        } else {
            base::Log::Info(kLog, packId + " --------> Asset Not found in Assetpack : " + assetId);
        }
    }
    // Lowered before the download starts, because a callback that ran at once would otherwise have
    // its result overwritten.
    isSetupDone = false;
    const engine::Ref<ShortPackUI> self(this);
    // A picture that never arrives must not keep the store closed: a failure marks the pack
    // ready too, with the loading placeholder in place of the picture.
    const auto ready = [self] {
        // The pack can be destroyed while its picture is still loading, for example when the store
        // is rebuilt, so the Ref is tested first.
        if (self) self->isSetupDone = true;
    };
    if (WebSeviceData::intance && packImage) {
        WebSeviceData::intance->downloadPic(packImage, base::json::GetText(pack, "AssetPackImageUrl"), ready, ready);
    } else {
        // With no downloader or no image no callback will come, and the store would stay shut if
        // the flag were left down.
        isSetupDone = true;
    }
    const bool gold = packBuyThrough == AssetPriceOption::GoldCoins;
    if (packPriceLbl) {
        packPriceLbl->SetText(std::string(gold ? GameManager::GoldCoinIcon : GameManager::SpaceCoinIcon) +
                              std::to_string(gold ? packPriceInGoldCoins : packPriceInSpaceCoins));
    }
    // The call is virtual, so a featured pack shows its count-down at once instead of at the first
    // timer tick.
    UpdateUI();
}

void ShortPackUI::UpdateUI() {}

std::string ShortPackUI::TimeLeft() const {
    // The cast drops fractions: 59.9 seconds left are passed on as 59.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(packEndTime - base::UtcNow()).count();
    return ExtentionMethods::TimeString(static_cast<std::int64_t>(left), true);
}

void ShortPackUI::OnBuy() {
    // Only a fully usable pack is turned away. With 2 of 3 items usable the purchase goes on, and
    // items the server reports as duplicates turn to their refund in the reveal.
    if (std::all_of(packAssets.begin(), packAssets.end(), [](const auto& item) { return item->canUse(); })) {
        Toast("You already purchased!");
        return;
    }
    if (!BuyAssetManager::intance) {
        base::Log::Error(kLog, "no purchase confirmation in this scene for pack " + packId);
        return;
    }
    // The same choice as in SetupUI, so the confirmation asks the price that the pack's label
    // shows.
    const bool gold = packBuyThrough == AssetPriceOption::GoldCoins;
    const engine::Ref<ShortPackUI> self(this);
    // No balance check here: the server answers with the new balances or its refusal.
    BuyAssetManager::intance->ShowPurchaseConfirm(
        packAssets, packBuyThrough, gold ? packPriceInGoldCoins : packPriceInSpaceCoins, [self] {
            if (!self || !GeneralFunction::intance) return;
            // The reply handler gets its own list, so it works even if this pack is destroyed or
            // set up again during the request. The copied pointers still share the item objects.
            const AssetItemList items = self->packAssets;
            GeneralFunction::intance->BuyAssetPack(self->packId, self->packBuyThrough, [items](const base::Json& duplicateIds) {
                AssetItemList duplicates;
                for (const auto& item : items) {
                    item->IsUnlock = true;
                    for (const base::Json& id : duplicateIds) {
                        // For items A, B, C and a reply of ["B"], duplicates becomes [B]. An id
                        // sent twice adds its item twice, which changes nothing in the reveal, as
                        // that only tests membership.
                        if (base::json::ValueText(id) == item->AssetId) duplicates.push_back(item);
                    }
                }
                // Looked up again, as the manager that showed the confirmation may be gone by the
                // time the reply arrives.
                if (BuyAssetManager::intance) BuyAssetManager::intance->ShowCongratulations(items, duplicates);
            });
        });
}

}  // namespace game
