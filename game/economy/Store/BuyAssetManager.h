#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/economy/Store/BuyAssetItem.h>

#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

using AssetItemList = std::vector<std::shared_ptr<AssetItemInfo>>;

/// The two shared popups of every coin purchase: the confirmation (the items as tiles, the
/// price, Buy) and the reveal of what a purchase or a grant delivered, items already owned
/// turning over to their gold refund. It neither asks the server nor changes a balance: the
/// caller sends the request, the reply sets the balances, then the caller opens the reveal.
class BuyAssetManager final : public engine::Component {
public:
    static inline thread_local engine::Ref<BuyAssetManager> intance;

    engine::Ref<AnimPopup> purchaseConfirmPopup;
    engine::Ref<ui::Label> PC_priceLbl;
    engine::Ref<engine::SceneObject> PC_itemContent;
    engine::Ref<BuyAssetItem> PC_itemPrefab;

    engine::Ref<AnimPopup> congratulationsPopup;
    engine::Ref<AnimPopup> CP_innerPopup;
    engine::Ref<engine::SceneObject> CP_BGParticle;
    engine::Ref<engine::SceneObject> CP_itemContent;
    engine::Ref<BuyAssetItem> CP_itemPrefab;
    engine::Ref<engine::SceneObject> CP_itemRevelContent;
    engine::Ref<engine::SceneObject> CP_itemRevalParticle;

    engine::Ref<engine::AudioClipAsset> popupOpenClip;
    engine::Ref<engine::AudioClipAsset> InnerPopupOpenClip;
    engine::Ref<engine::AudioClipAsset> ItemOpenClip;

    /// The purchase that Buy runs.
    std::function<void()> onBuyAction;

    /// Fills and opens the confirmation of `items` for `price` in `priceOption`.
    void ShowPurchaseConfirm(const AssetItemList& items, AssetPriceOption priceOption, std::int64_t price,
                             std::function<void()> buyAction);
    /// Buy: closes the confirmation and runs the purchase, once per showing.
    void OnBuyClick();
    void CloseConfirmPopup();
    /// Reveals `items` one by one; those whose id is among `duplicates` turn to their refund.
    void ShowCongratulations(const AssetItemList& items, const AssetItemList& duplicates = {});
    void OnOKBtn();

    /// The reveal's tiles, in order (for the screens that look at it).
    [[nodiscard]] std::vector<engine::Ref<BuyAssetItem>> RevealTiles() const;

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    engine::Routine Reveal(AssetItemList items, AssetItemList duplicates);
    void SetBackgroundSpeed(float speed) const;

    bool confirmShowing_ = false;
    engine::RoutineHandle reveal_;
};

}  // namespace game
