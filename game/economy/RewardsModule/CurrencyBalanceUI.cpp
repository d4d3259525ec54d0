/*
 * Writes the gold and space coin balances into two labels whenever the values in GameManager
 * change. OnActivate builds a handler for each balance and registers it, and OnDeactivate removes
 * and drops both, so the two calls must stay paired.
 */
#include <game/economy/RewardsModule/CurrencyBalanceUI.h>

#include <game/core/GameManager.h>

#include <engine/content/Archive.h>

#include <cstdio>
#include <string>

namespace game {

namespace {

/// At least two digits: 7 reads "07".
std::string TwoDigits(std::int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
    return text;
}

}  // namespace

void CurrencyBalanceUI::Serialize(engine::Archive& a) {
    a.Field("spaceCoinLbl", spaceCoinLbl);
    a.Field("goldCoinLbl", goldCoinLbl);
}

void CurrencyBalanceUI::UpdateGoldCoin(std::int64_t balance) {
    if (goldCoinLbl) goldCoinLbl->SetText(TwoDigits(balance));
}

void CurrencyBalanceUI::UpdateSpaceCoin(std::int64_t balance) {
    if (spaceCoinLbl) spaceCoinLbl->SetText(TwoDigits(balance));
}

void CurrencyBalanceUI::OnActivate() {
    const engine::Ref<CurrencyBalanceUI> self(this);
    // The second function reports whether the component still exists; the first uses self without
    // a check and relies on it.
    gold_ = ChangeHandler<std::int64_t>([self](const std::int64_t& v) { self->UpdateGoldCoin(v); }, [self] { return bool(self); });
    space_ = ChangeHandler<std::int64_t>([self](const std::int64_t& v) { self->UpdateSpaceCoin(v); }, [self] { return bool(self); });
    GameManager::GoldCoins.AddOnChange(gold_);
    GameManager::SpaceCoins.AddOnChange(space_);
}

void CurrencyBalanceUI::OnDeactivate() {
    // Removal needs the same handlers that were registered, so it has to come before the members
    // are cleared.
    GameManager::GoldCoins.RemoveOnChange(gold_);
    GameManager::SpaceCoins.RemoveOnChange(space_);
    // The handlers hold this component: let go of them, or the two keep each other alive.
    gold_ = {};
    space_ = {};
}

}  // namespace game
