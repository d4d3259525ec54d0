#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>

#include <string>

namespace game {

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
    std::string titleText = "Reach";
    bool isStartMusic = true;
    bool isRechClipEnable = false;
    bool isLastReachPoint = false;
    engine::Ref<engine::AudioClipAsset> ReachBgMusic;
    bool showReachMessage = true;
    bool isDrawNavigationPath = false;
    double activateTime = 0.0;
    double reachTime = 0.0;

    void Activate();
    void Deactivate();
    void OnPlayerReached();

protected:
    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace game
