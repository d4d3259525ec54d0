#pragma once

#include <game/core/ChangebleValue.h>
#include <game/core/LevelScript/WorldRecords.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <cstdint>
#include <string>

namespace engine {
class Archive;
}

namespace game {

/// One daily-deal card: a chest that a number of watched rewarded ads earns, counted on the
/// device for the day; the last ad rolls the chest and has the server grant it.
class DailyDealsItem final : public engine::Component {
public:
    /// The card's identity in the popup's list (the ad's reward finds the card by it).
    std::string id;
    ChestType chestType = ChestType::Common;
    engine::Ref<ui::Label> adsCount;
    engine::Ref<engine::SceneObject> claimed;
    engine::Ref<engine::SceneObject> AdsObject;
    engine::Ref<ui::Image> chestImage;
    int totalAdsCount = 1;
    engine::Ref<engine::SceneObject> TimerObject;
    engine::Ref<ui::Label> timerCount;
    engine::Ref<ui::Image> timerFillImage;

    /// The plain preference "{chest type}_AdsWatched".
    [[nodiscard]] std::string adsWatchedKey() const;
    [[nodiscard]] int adsWatched() const;
    /// Stores the count and refreshes the card.
    void adsWatched(int value);

    void WatchAd();
    /// One earned ad reward: counted, and the chest rolled once the count reaches the target.
    void GiveAdsRewards();
    void UpdateAdsCount();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    void OnCoolDown(std::int32_t seconds);
    ChangeHandler<std::int32_t> coolDown_;
};

}  // namespace game
