#pragma once

#include <game/core/LevelScript/AssetItemInfo.h>

#include <functional>
#include <memory>
#include <vector>

namespace game {

/// The coin purchase confirmation and the reveal of bought items. For now the confirmation
/// is taken as given at once and the reveal is logged; the store's screens take its place.
class BuyAssetManager final {
public:
    BuyAssetManager() = delete;

    /// Asks to spend `price` of `option` on `items`; `onConfirm` runs when the player agrees.
    static void ShowPurchaseConfirm(const std::vector<std::shared_ptr<AssetItemInfo>>& items, AssetPriceOption option,
                                    std::int64_t price, const std::function<void()>& onConfirm);
    /// Shows the bought items; with `duplicates`, items already owned are refunded.
    static void ShowCongratulations(const std::vector<std::shared_ptr<AssetItemInfo>>& items, bool duplicates);
};

}  // namespace game
