#pragma once

#include <game/economy/RewardsModule/DailyRewardsPopup.h>

#include <engine/core/Component.h>
#include <engine/core/Routine.h>
#include <engine/core/Ref.h>
#include <engine/sound/SoundComponents.h>

namespace engine {
class Archive;
}

#include <functional>
#include <string_view>

namespace game {

/// The hub's scene controller, as far as the game state and the session call it: present
/// while the hub is open, the refresh of its header and panels, and its continuation. Its
/// start brings the socket session up (or asks for the profile) as the hub does; the hub's
/// screens come with it later.
class HomeScene : public engine::Component {
public:
    /// The hub's controller while the hub scene is open, empty otherwise.
    static inline thread_local engine::Ref<HomeScene> instance;
    /// Run once on the next arrival at the hub with the socket connected, then cleared.
    static inline thread_local std::function<void()> homeSceneStartUpAction;

    engine::Ref<DailyRewardsPopup> dailyRewardsPopup;
    /// The hub music; muted while the sound setting is off and while a found match shows.
    engine::Ref<engine::SoundSource> BGMusicSource;

    /// Refreshes the hub from the game state (header, party panel, statistics).
    virtual void UpdateUI();
    /// Continues the hub's start: ad, automatic match start, start-up action or popup chain.
    virtual void ContinueToHomeScene();
    /// Hands one watched ad to the daily-deal card `id`; false when no card has that id.
    virtual bool GiveDailyDealAdsRewards(std::string_view id);
    /// Runs and clears `homeSceneStartUpAction` (logged "InvokeHomeSceneStartUpAction").
    static void InvokeHomeSceneStartUpAction();
    /// The hub's log-out button: the session logs out and the login scene follows.
    void Logout();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    /// Once the best-region search is over, leaves the room service the last level left open
    /// (the tutorial's offline room, a finished match's room).
    engine::Routine LeaveRoomService();
    void OnDestroyed() override;
};

}  // namespace game
