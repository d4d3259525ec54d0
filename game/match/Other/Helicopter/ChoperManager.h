#pragma once

#include <game/match/Other/Helicopter/Choper.h>
#include <game/match/Other/Helicopter/ChoperPath.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

namespace game {

/// A story level's helicopter sequences: the drop at the level's start (the level starts once
/// the squad has landed) and the pick-up at its last waypoint (the level's end is reported once
/// the squad is away). One per scene (`instance`, the first created wins). Main loop only.
class ChoperManager final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    static inline thread_local engine::Ref<ChoperManager> instance;

    /// Seconds from the landing to the level's start (mission set-up, fade, start).
    static constexpr double kLandWaitSeconds = 3.0;
    static constexpr double kFadeSeconds = 1.0;
    static constexpr double kLevelSkipSeconds = 2.0;
    static constexpr double kTutorialSkipSeconds = 1.0;
    static constexpr float kDissolveSeconds = 0.3f;

    /// The helicopter, with its `Choper` and rotor sound.
    engine::Ref<engine::SceneObject> HelicopterObj;
    engine::Ref<ChoperPath> TestingStartPath;
    engine::Ref<ChoperPath> TestingEndPath;
    float DisableStartupCamTime = 1.0f;
    engine::Ref<ChoperPath> CurrentChoperPath;
    bool IsPlayerLanded = false;
    bool IsPlayerAway = false;

    void StartChoperPath(const engine::Ref<ChoperPath>& path, bool isStartingLevel);
    void OnSkipChoperStartAnimation();
    void MoveToNextPath();
    void MovePlayerIntoChoper();
    void OnChoperLandLevelStart();
    void OnChoperAwayLevelComplete();
    void DisablePlayer();
    void DisableUI(bool isStartingLevel);
    /// A route's legs ran out: when its sequence never started (no leg bound to it), the
    /// landing or leaving runs now, so the level still starts or ends.
    void OnRouteEnded(const ChoperPath& path);

    void ResetStartAnimation();
    void TestStartAnimation();
    void ResetEndAnimation();
    void TestEndAnimation();

    [[nodiscard]] engine::Ref<Choper> Helicopter() const;

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    engine::Routine LandingRoutine();
    engine::Routine LevelSkip();
    engine::Routine TutorialSkip();
    engine::Routine BoardingFade();
    /// The player back in sight, the drop's cameras hidden, the controls and the view restored.
    void EndDrop(bool showControls);
    void ResetTestPath(const engine::Ref<ChoperPath>& shown, const engine::Ref<ChoperPath>& hidden);
    void TestPath(const engine::Ref<ChoperPath>& path);

    bool startingLevel_ = false;
};

}  // namespace game
