#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/render/CameraRig.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Switches the noise of a rig camera on and off smoothly (amplitude gain 1 and 0).
class NoiceManager final : public engine::Component {
public:
    engine::Ref<engine::RigCamera> virtualCamera;
    /// The camera's noise, taken when this starts.
    engine::Ref<engine::RigNoise> noise;
    float transitionDuration = 1;

    void EnableNoiseEffect();
    void DisableNoiseEffect();
    /// One burst: on, 0.5 s, off.
    void PlayOnce();
    /// Moves the gain linearly from its current value to `targetAmplitude` over
    /// `transitionDuration`, ending exactly on it.
    engine::Routine ChangeNoiseAmplitude(float targetAmplitude);
    engine::Routine PlayOnceOneTime(float waitTime);

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
};

}  // namespace game
