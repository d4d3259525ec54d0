#pragma once

#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>
#include <engine/navigation/NavAgent.h>
#include <engine/sound/SoundComponents.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

namespace game {

/// A hostage in a prison: once freed it runs along the navigation mesh to the manager's
/// gathering point and stays there. A local object. Main loop only.
class Hostage : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<engine::NavAgent> navMeshAgent;
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::SceneObject> targetPosition;
    int prisonId = 0;
    bool isRescued = false;
    bool isAlive = true;
    float RuningSpeed = 5.0f;
    /// Added to the agent's stopping distance for the arrival test.
    float stoppingDistanceOffset = 1.0f;
    bool isReachedDestination = false;
    engine::Ref<engine::SoundSource> myAudio;

    void Releashostage();

protected:
    void OnStart() override;
    void OnFrame() override;
};

}  // namespace game
