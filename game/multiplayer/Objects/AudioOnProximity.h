#pragma once

#include <game/multiplayer/Objects/ProximityAudioSource.h>

#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// One ring of a proximity sound: within `distance`, `volume`.
struct DistanceVolume {
    float distance = 0.0f;
    float volume = 0.0f;
    void Serialize(engine::Archive& a);
};

/// On a networked object that someone else controls: sets the scene's proximity sound for the
/// local player by the rings the player stands in. Disabled where the object is controlled
/// locally. Main loop only.
class AudioOnProximity : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    /// From the outermost ring to the innermost.
    std::vector<DistanceVolume> distances;
    engine::Ref<engine::AudioClipAsset> distanceClip;
    float setVolume = 0.0f;
    float _prevVolume = 0.0f;
    /// The local player's character, found on the first frames when unset.
    engine::Ref<engine::SceneObject> owningPlayer;
    engine::Ref<ProximityAudioSource> prxSrc;

protected:
    void OnStart() override;
    void OnFrame() override;
};

}  // namespace game
