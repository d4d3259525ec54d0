#pragma once

#include <game/match/Indicator/ReachPoint.h>
#include <game/match/Indicator/ReachPointIndicator.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <string>
#include <vector>

namespace game {

/// The story level's chain of reach points: one active at a time, from the scene data's first
/// index to the end, moved on by the scene's bindings (`ActivateNextReachPoint`, usually on
/// each point's `onReach`). One per scene (`instance`, the first wins). Main loop only.
class ReachPointManager : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    static inline thread_local engine::Ref<ReachPointManager> instance;

    /// The HUD canvas the point markers are made in, and their template.
    engine::Ref<ui::Canvas> canvas;
    std::vector<engine::Ref<ReachPoint>> reachPoints;
    engine::Ref<ReachPointIndicator> uiReachPrefab;
    int currentReachPointIndex = 0;
    engine::Ref<engine::AudioClipAsset> ActivateClip;
    engine::Ref<engine::AudioClipAsset> ReachClip;
    std::string LastMsgString;

    /// Makes every point's HUD marker and switches every point off (after the missions' set-up).
    void setupReachPoint();
    /// Activates the scene data's first point and marks the list's last one.
    void ActivateFirstReachPoint();
    /// Moves on 0.25 s later; every call moves once.
    void ActivateNextReachPoint();
    void ActivateNextReachPointInvoke();
    void ActivateLastReachPoint();
    void DeactivateAllReachPoint();

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    [[nodiscard]] engine::Ref<ReachPoint> At(int index) const;
};

}  // namespace game
