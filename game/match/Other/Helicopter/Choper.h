#pragma once

#include <game/economy/ClothSelection/PreviewPlayerController.h>

#include <engine/anim/AnimatorComponent.h>
#include <engine/anim/Timeline.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

namespace game {

/// The helicopter of a story level: the dressed and armed copy of the player's agent in its
/// cabin, the landing (take-down) and pick-up (take-up) sequences, leaning and shaking. Its
/// operations are bound in the scene to the route's legs. Main loop only.
class Choper final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    /// Seconds from the start of each sequence to the landing and to the leave.
    static constexpr double kTakeDownSeconds = 5.0;
    static constexpr double kTakeUpSeconds = 8.0;

    /// The body that leans and shakes.
    engine::Ref<engine::SceneObject> ChoperObject;
    float turbulenceIntensity = 1.0f;
    bool isTurbulenceActive = false;
    /// The cabin's placeholder character: where the player's copy sits, and what the
    /// sequences' animation tracks drive until the copy takes its place.
    engine::Ref<engine::Animator> playerAnimator;
    engine::Ref<engine::TimelinePlayer> takeDownTimeline;
    engine::Ref<engine::TimelinePlayer> takeUpTimeline;
    float leanAngle = 10.0f;
    float leanDuration = 0.5f;
    float returnDuration = 0.25f;
    bool isLeaning = false;
    engine::ContentEvent<> OnPlayerLandedEvent;
    engine::ContentEvent<> OnPlayerAwayEvent;
    engine::ContentEvent<> OnTakeUpStartedEvent;
    bool isPlayerLanded = false;
    /// The player's agent in the cabin; empty when the catalogue has no menu model for it.
    engine::Ref<PreviewPlayerController> cabinPlayer;

    void SetupPlayer();
    /// Binds the first animation track driving `oldAnimator` to `newAnimator`.
    static void ReplaceAnimatorInTimeLine(const engine::Ref<engine::TimelinePlayer>& timeline,
                                          const engine::Ref<engine::Animator>& oldAnimator,
                                          const engine::Ref<engine::Animator>& newAnimator);
    void StartLean();
    void StopLean();
    void ActivateTurbulence();
    void DeactivateTurbulence();
    void StartTakeDown();
    void StartTakeUp();
    void OnPlayerLand();
    void OnPlayerAway();

    [[nodiscard]] bool TakeDownStarted() const noexcept { return takeDownStarted_; }
    [[nodiscard]] bool TakeUpStarted() const noexcept { return takeUpStarted_; }
    /// Shaking routines running now.
    [[nodiscard]] int Shakers() const noexcept { return shakers_; }

protected:
    void OnStart() override;

private:
    engine::Routine Shake();

    bool takeDownStarted_ = false;
    bool takeUpStarted_ = false;
    int shakers_ = 0;
};

}  // namespace game
