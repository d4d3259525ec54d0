#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/ui/Canvas.h>

#include <string>

namespace game {

class ReachPointIndicator;

/// One waypoint of a story level's chain: while active its world marker shows and its trigger
/// waits for the local player; reaching it raises `onReach` once. The last point of the chain
/// ends the fighting: the player can no longer be hurt and the remaining enemies and creatures
/// are switched off. Main loop only.
class ReachPoint : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<engine::SceneObject> uiSpawnTransform;
    engine::Ref<engine::SceneObject> objectTransform;
    engine::Ref<engine::SceneObject> objectTransformGreen;
    bool isActive = false;
    bool isReached = false;
    engine::ContentEvent<> onActivate;
    engine::ContentEvent<> onReach;
    /// The point's HUD marker, made by the chain's set-up.
    engine::Ref<ReachPointIndicator> reachPointIndicator;
    std::string titleText = "Reach";
    bool isStartMusic = true;
    bool isRechClipEnable = false;
    bool isLastReachPoint = false;
    engine::Ref<engine::AudioClipAsset> ReachBgMusic;
    bool showReachMessage = true;
    bool isDrawNavigationPath = false;
    double activateTime = 0.0;
    double reachTime = 0.0;

    /// Makes the HUD marker from `prefab` under `canvas` and switches the point off.
    void SetupReachPointIndicator(const engine::Ref<ReachPointIndicator>& prefab, const engine::Ref<ui::Canvas>& canvas, bool isLast);
    void Activate();
    void Deactivate();
    void OnPlayerReached();

protected:
    void OnCreate() override;
    void OnLateFrame() override;
    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace game
