/*
 * Shows a day's reward tile and claims it from the server. The tile starts locked through
 * setupDefault until SetupUi makes it collectable or claimed. claimDay sends the day number, and a
 * successful reply marks the tile, replaces the shared coin balances and hands the rewards to
 * ChestManager for the reveal. Nothing is granted on the device: balances and rewards are taken
 * from the reply.
 */
#include <game/economy/RewardsModule/DailyRewardsItem.h>

#include <game/core/GameManager.h>
#include <game/economy/RewardsModule/ChestManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>

namespace game {

namespace {

constexpr int kLastDay = 7;

void ShowChest(const engine::Ref<ui::Image>& image, const std::vector<engine::Ref<engine::SpriteAsset>>& pictures, ChestType type) {
    const auto index = static_cast<std::size_t>(type);
    // A chest type beyond the list leaves the current picture in place.
    if (image && index < pictures.size()) image->SetSprite(engine::SpriteOf(pictures[index]));
}

}  // namespace

void DailyRewardsItem::Serialize(engine::Archive& a) {
    a.Field("bgImage", bgImage);
    a.Field("selectedEffect", selectedEffect);
    a.Field("txtCollect", txtCollect);
    a.Field("claimed", claimed);
    a.Field("chestType", chestType);
    a.Field("defaulColor", defaulColor);
    a.Field("claimedColor", claimedColor);
    a.Field("chestImage", chestImage);
    a.Field("button", button);
    a.Method("claimDay", &DailyRewardsItem::claimDay);
}

void DailyRewardsItem::OnStart() {
    // A tile the login reply already set up keeps that state.
    if (!started_) setupDefault();
}

// A locked tile shares its background colour with a claimed one, but has neither the claimed mark
// nor a working button.
void DailyRewardsItem::setupDefault() {
    if (claimed) claimed->SetActive(false);
    if (selectedEffect) selectedEffect->SetActive(false);
    if (bgImage) bgImage->SetColor(claimedColor);
    if (button) button->SetInteractable(false);
}

void DailyRewardsItem::SetupUi(bool isClaimed, int day) {
    started_ = true;
    const auto chests = ChestManager::instance;
    if (selectedEffect) selectedEffect->SetActive(false);
    if (claimed) claimed->SetActive(isClaimed);
    if (isClaimed) {
        if (bgImage) bgImage->SetColor(claimedColor);
        if (txtCollect) txtCollect->SetText("Day " + std::to_string(day));
        if (button) button->SetInteractable(false);
        // Days 1 to 6 swap the background sprite with their state; day 7 keeps the one it has.
        if (day < kLastDay && bgImage && normalImage) bgImage->SetSprite(engine::SpriteOf(normalImage));
        if (chests) ShowChest(chestImage, chests->chestOpen, chestType);
        return;
    }
    if (txtCollect) txtCollect->SetText("Collect");
    if (button) button->SetInteractable(true);
    if (day < kLastDay && bgImage && highlightImage) bgImage->SetSprite(engine::SpriteOf(highlightImage));
    if (chests) ShowChest(chestImage, chests->chestClosed, chestType);
}

void DailyRewardsItem::claimDay(int day) {
    const auto session = GeneralFunction::intance;
    if (!session) return;
    const engine::Ref<DailyRewardsItem> self(this);
    session->EmitSocketEvent(EventName::CLAIM_DAILY_REWARDS, base::Json{{"Day", day}}, [self, day](const ServiceResponse& reply) {
        // A refused claim shows the server's message and leaves the tile as it was, so the player
        // can press it again.
        if (reply.StatusCode() != 200) {
            if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(reply.Message(), 2.5F, true);
            return;
        }
        // Only this step needs the tile. The balances and the reveal below go ahead even if the
        // tile was destroyed while the request was under way.
        if (self) self->SetupUi(true, day);
        const base::Json& content = reply.Content();
        // These outer fields are new totals, while the fields of the same names inside Rewards are
        // the amounts shown as tiles. A missing total keeps the current one: a balance of 120
        // stays 120.
        GameManager::SpaceCoins.Value(base::json::GetInt64(content, "SpaceCoins", GameManager::SpaceCoins.Value()));
        GameManager::GoldCoins.Value(base::json::GetInt64(content, "GoldCoins", GameManager::GoldCoins.Value()));
        const base::Json& rewards = base::json::GetObject(content, "Rewards");
        // OpenChest only shows what this reply has already granted; RewardsAdsChest here would
        // roll and request a second reward.
        if (ChestManager::instance) {
            // The reveal is always the common chest, whatever the day's tile shows.
            ChestManager::instance->OpenChest(ChestType::Common, TextsOf(base::json::GetArray(rewards, "AssetsIds")),
                                              TextsOf(base::json::GetArray(rewards, "DuplicateAssetIds")),
                                              base::json::GetInt64(rewards, "SpaceCoins", 0),
                                              base::json::GetInt64(rewards, "GoldCoins", 0));
        }
        GameManager::ReportEventWithData("Collect_Daily_Rewards", base::Json{{"Day", "Day" + std::to_string(day)}});
    });
}

}  // namespace game
