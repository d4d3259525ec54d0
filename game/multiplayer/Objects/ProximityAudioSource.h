#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/sound/SoundComponents.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The scene's one looping sound for proximity cues: fades towards the target volume that
/// `AudioOnProximity` sets, plays while the target is above 0 and stops once silent. Main loop only.
class ProximityAudioSource : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<engine::SoundSource> source;
    bool canPlay = false;
    /// Volume per second.
    float fadeSpeed = 0.25f;
    /// The target volume.
    float setVolume = 0.0f;
    bool fadeIn = false;

protected:
    void OnStart() override;
    void OnFrame() override;
};

}  // namespace game
