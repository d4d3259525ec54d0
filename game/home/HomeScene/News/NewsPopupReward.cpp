/*
 * Reveals the rewards of a news item as tiles. Setup fills the labels and clears an earlier item's
 * tiles; opening filters the asset ids and coin amounts and starts the Reveal routine, which
 * builds the tiles, opens the popup and unfolds them. Closing stops that routine through
 * `animationCo`.
 */
#include <game/home/HomeScene/News/NewsPopupReward.h>

#include <game/core/LevelScript/GameData.h>
#include <game/economy/EconomyScreens.h>

#include <base/Log.h>
#include <engine/content/Archive.h>

namespace game {

namespace {

constexpr std::string_view kLog = "game.news";

/// A coin amount read through its text; a missing, unreadable or negative amount gives 0 (logged).
std::int64_t Amount(const base::Json& rewards, std::string_view key) {
    // A missing key returns here without a log line, as an item need not carry both kinds of coin.
    if (!base::json::Has(rewards, key)) return 0;
    const std::string text = base::json::GetValueText(rewards, key);
    const auto value = base::json::AsInt64(base::Json(text));
    if (!value || *value < 0) {
        base::Log::Error(kLog, "news reward: " + std::string(key) + " \"" + text + "\" is not a non-negative amount, dropped");
        return 0;
    }
    return *value;
}

}  // namespace

void NewsPopupReward::Serialize(engine::Archive& a) {
    NewsPopup::Serialize(a);
    a.Field("titleLbl", titleLbl);
    a.Field("bodyLbl", bodyLbl);
    a.Field("reward_ItemPrefab", reward_ItemPrefab);
    a.Field("reward_ItemContent", reward_ItemContent);
    a.Field("reward_itemRevelContent", reward_itemRevelContent);
    a.Field("reward_itemRevalParticle", reward_itemRevalParticle);
    a.Field("ItemOpenClip", ItemOpenClip);
}

void NewsPopupReward::SetupPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix) {
    NewsPopup::SetupPopup(item, std::move(closeAction), prefix);
    if (titleLbl) titleLbl->SetText(base::json::GetText(item, "Title"));
    if (bodyLbl) bodyLbl->SetText(base::json::GetText(item, "Body"));
    // The old tiles go together with the Refs to them, so Tiles() stays empty until Reveal builds
    // the new ones.
    economy::DestroyChildrenNow(reward_ItemContent);
    tiles_.clear();
}

void NewsPopupReward::OpenPopup() {
    const base::Json& rewards = base::json::GetObject(base::json::GetObject(data, "Extra"), "Rewards");
    std::vector<std::string> assets;
    for (const auto& id : base::json::GetArray(rewards, "Assets")) {
        // The text is taken before the type check so the log can name the id; an id that is not a
        // string is dropped even if its text is in the catalogue.
        const std::string text = base::json::ValueText(id);
        // A reward this build's catalogue does not know has no tile to show.
        if (!id.is_string() || !GameData::intance().GetAssetItemInfo(text)) {
            base::Log::Error(kLog, "news reward: unknown asset id " + text + ", dropped");
            continue;
        }
        assets.push_back(text);
    }
    animationCo = StartRoutine(Reveal(std::move(assets), Amount(rewards, "GoldCoins"), Amount(rewards, "SpaceCoins")));
    // The base OpenPopup is not called, since Reveal opens the popup; the show event is therefore
    // reported here.
    ReportShow();
}

engine::Routine NewsPopupReward::Reveal(std::vector<std::string> assets, std::int64_t gold, std::int64_t space) {
    tiles_ = RewardItem::BuildTiles(reward_ItemPrefab, reward_ItemContent, assets, gold, space);
    if (popup) popup->Open();
    co_await engine::Seconds(0.2);
    auto unfold = RewardItem::Unfold(tiles_, {0.2, 0.2, 0.1}, ItemOpenClip, reward_itemRevalParticle, reward_itemRevelContent);
    co_await std::move(unfold);
}

void NewsPopupReward::ClosePopup() {
    // Without this stop the tiles would go on unfolding while the popup closes.
    if (animationCo.IsRunning()) StopRoutine(animationCo);
    NewsPopup::ClosePopup();
}

}  // namespace game
