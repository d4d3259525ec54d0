#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/economy/RewardsModule/DailyDealsItem.h>

#include <base/DateTime.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <string_view>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// The hub's daily deals: the cards, whose ad counters start again once per local calendar day.
class DailyDealsPopup final : public engine::Component {
public:
    static constexpr std::string_view LastRefreshKey = "LastRefresh";

    std::vector<engine::Ref<DailyDealsItem>> dailyDealsItems;
    engine::Ref<AnimPopup> popup;
    bool openStoreOnClose = false;

    void OpenPopup(bool openStoreOnClose);
    void OpenPopup();
    void ClosePopup();
    /// Resets the counters when the stored refresh is older than today's date plus 5 hours.
    void CheckDailyReset();
    void ResetDailyDeals();
    void UpdateDailyDealsUI();
    /// The card of `id`; empty when none.
    [[nodiscard]] engine::Ref<DailyDealsItem> Find(std::string_view id) const;

    /// The stored refresh time; the earliest time when missing or unreadable.
    [[nodiscard]] static base::LocalTime LastRefresh();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
