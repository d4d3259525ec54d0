#include <game/economy/Store/BuyAssetManager.h>

#include <base/Log.h>

#include <string>

namespace game {

void BuyAssetManager::ShowPurchaseConfirm(const std::vector<std::shared_ptr<AssetItemInfo>>& items, AssetPriceOption option,
                                          std::int64_t price, const std::function<void()>& onConfirm) {
    std::string names;
    for (const auto& item : items) {
        if (item) names += (names.empty() ? "" : ", ") + item->AssetId;
    }
    base::Log::Info("game.store", "purchase of " + names + " for " + std::to_string(price) + " (option " +
                                      std::to_string(static_cast<int>(option)) + ")");
    if (onConfirm) onConfirm();
}

void BuyAssetManager::ShowCongratulations(const std::vector<std::shared_ptr<AssetItemInfo>>& items, bool duplicates) {
    for (const auto& item : items) {
        if (item) base::Log::Info("game.store", "ShowCongratulations " + item->AssetId + (duplicates ? " (duplicates)" : ""));
    }
}

}  // namespace game
