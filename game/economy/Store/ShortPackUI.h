#pragma once

#include <game/core/EnumNames.h>
#include <game/core/LevelScript/AssetItemInfo.h>

#include <base/DateTime.h>
#include <base/Json.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

enum class AssetPackType { Long, Short };
enum class AssetPackStatus { Dead, Live };

template <>
struct EnumTable<AssetPackType> {
    static constexpr std::array<EnumMember<AssetPackType>, 2> members{{{"Long", AssetPackType::Long}, {"Short", AssetPackType::Short}}};
};
template <>
struct EnumTable<AssetPackStatus> {
    static constexpr std::array<EnumMember<AssetPackStatus>, 2> members{{{"Dead", AssetPackStatus::Dead}, {"Live", AssetPackStatus::Live}}};
};

/// One pack of the coin store: its items, price and end time from the settings, its picture,
/// and its purchase through the shared confirmation and reveal.
class ShortPackUI : public engine::Component {
public:
    engine::Ref<ui::Image> packImage;
    engine::Ref<ui::Label> packPriceLbl;
    std::string packId;
    AssetPackType packType = AssetPackType::Short;
    std::string packName;
    std::int64_t packPriceInGoldCoins = 0;
    std::int64_t packPriceInSpaceCoins = 0;
    AssetPriceOption packBuyThrough = AssetPriceOption::GoldCoins;
    base::UtcTime packEndTime{};
    AssetPackStatus packStatus = AssetPackStatus::Dead;
    std::vector<std::shared_ptr<AssetItemInfo>> packAssets;
    /// The picture has arrived (or failed and shows its placeholder).
    bool isSetupDone = false;

    virtual void SetupUI(const base::Json& pack);
    /// The pack's buy button.
    virtual void OnBuy();
    /// Refreshes the count-down (a short pack shows none of its own).
    virtual void UpdateUI();

    /// What is left of the offer, as the store writes it ("1d 2h 3m 4s").
    [[nodiscard]] std::string TimeLeft() const;

    void Serialize(engine::Archive& archive);
};

}  // namespace game
