// SQL texts of catalogue items for the server's `assets` table (a tool for the catalogue's
// maintainers; nothing in the game runs them).
#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/core/LevelScript/GameData.h>

#include <base/Clock.h>
#include <base/DateTime.h>
#include <base/Format.h>

#include <algorithm>
#include <cctype>

namespace game {
namespace {

// Wraps the text in single quotes, so O'Neil becomes 'O''Neil'.
std::string SqlText(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') quoted += '\'';  // a quote inside a literal is written twice
        quoted += c;
    }
    return quoted + "'";
}

// The invariant culture keeps the machine's regional number format out of the SQL.
std::string SqlNumber(std::int64_t value) { return base::FormatNumber(value, "0", base::Culture::Invariant()); }

std::string Today() {
    return SqlText(base::FormatDateTime(base::LocalToday(), "yyyy-MM-dd", base::Culture::Invariant()) + " 00:00:00");
}

// Trimming and lower-casing serve the comparison alone: " None " counts as none, "None left" does
// not.
bool IsNoneOrBlank(std::string_view text) {
    const auto first = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    const auto last = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); });
    // This must come before the trimming: for blank text, first is at the end and last.base() at
    // the beginning, which is not a valid range.
    if (first == text.end()) return true;
    // base() of the reverse iterator points just past the last non-blank character, so " none "
    // yields "none".
    std::string trimmed(first, last.base());
    std::string lower = trimmed;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "none";
}

}  // namespace

std::string AssetItemInfo::GetSQLInsertValue() const {
    const std::string today = Today();
    // The values carry no column names, so their order is the contract with the table; NULL holds
    // the eighth place.
    return '(' + SqlNumber(static_cast<std::int64_t>(AssetType)) + ", " + SqlText(AssetName) + ", " + SqlText(AssetId) +
           ", " + SqlNumber(PriceInSpaceCoins) + ", " + SqlNumber(PriceInGoldCoins) + ", " +
           SqlNumber(AdsToWatchForReward) + ", " + SqlNumber(GoldCoinsRewardForDuplicate) + ", NULL, " +
           SqlNumber(static_cast<std::int64_t>(BuyThrough)) + ", " + (IsFree ? "1" : "0") + ", " +
           (IsActive ? "1" : "0") + ", " + today + ", " + today + ")";
}

// The asset type is not among the columns set, so a changed type does not reach an existing row
// this way.
std::string AssetItemInfo::GetSQLUpdateString() const {
    if (IsNoneOrBlank(AssetId) || IsNoneOrBlank(AssetName)) return {};
    return "UPDATE assets SET name = " + SqlText(AssetName) + ", price_in_space_coins = " + SqlNumber(PriceInSpaceCoins) +
           ", price_in_gold_coins = " + SqlNumber(PriceInGoldCoins) +
           ", ads_to_watch_for_reward = " + SqlNumber(AdsToWatchForReward) +
           ", gold_coins_reward_for_duplicate = " + SqlNumber(GoldCoinsRewardForDuplicate) +
           ", buy_through = " + SqlNumber(static_cast<std::int64_t>(BuyThrough)) + ", is_free = " + (IsFree ? "1" : "0") +
           ", is_active = " + (IsActive ? "1" : "0") + ", updated_at = " + Today() + " WHERE slug = " + SqlText(AssetId) +
           ";";
}

// Each tuple ends in a comma and a newline so that results can be joined into one list; a
// placeholder record adds nothing, and the last tuple keeps its comma.
std::string GameData::GetSQLInsertStringOfAsset(const AssetItemInfo& record) {
    if (IsNoneOrBlank(record.AssetId) || IsNoneOrBlank(record.AssetName)) return {};
    return record.GetSQLInsertValue() + ",\n";
}

}  // namespace game
