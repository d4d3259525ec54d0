/*
 * Picks a volume from the distance between the local player's character and this object, and
 * passes it to a proximity audio source. OnStart finds the source and switches the component off
 * on locally owned objects. OnFrame first finds the character, then writes to the source only when
 * the chosen volume changes.
 */
#include <game/multiplayer/Objects/AudioOnProximity.h>

#include <character/CharacterController.h>

#include <engine/content/AssetViews.h>
#include <engine/content/Archive.h>
#include <engine/sound/Sound.h>
#include <netplay/Network.h>

#include <glm/glm.hpp>

#include <memory>

namespace game {

void DistanceVolume::Serialize(engine::Archive& a) {
    a.Field("distance", distance);
    a.Field("volume", volume);
}

void AudioOnProximity::Serialize(engine::Archive& a) {
    a.Field("distances", distances);
    a.Field("distanceClip", distanceClip);
    a.Field("setVolume", setVolume);
    a.Field("_prevVolume", _prevVolume);
    a.Field("owningPlayer", owningPlayer);
    a.Field("prxSrc", prxSrc);
}

void AudioOnProximity::OnStart() {
    if (!prxSrc) prxSrc = engine::FindObjectOfType<ProximityAudioSource>();
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    if (view && view->OwnedHere()) SetEnabled(false);
}

void AudioOnProximity::OnFrame() {
    if (!owningPlayer) {
        for (const auto& character : engine::FindObjectsOfType<kit::CharacterController>()) {
            const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(character->Owner());
            if (view && view->OwnedHere()) {
                owningPlayer = character->Owner();
                break;
            }
        }
        // The frame that finds the character also ends here; distances are measured from the next
        // one.
        return;
    }
    const float d = glm::distance(owningPlayer->GetTransform().Position(), Owner()->GetTransform().Position());
    for (std::size_t i = 0; i < distances.size(); ++i) {
        if (i == 0 && distances[0].distance < d) {
            setVolume = 0.0f;
            break;
        }
        // Later matches overwrite earlier ones, so the rings must run from outermost to innermost.
        // With rings 20/0.3, 10/0.6 and 5/1.0, a distance of 7 gives 0.3, then 0.6, and the last
        // ring fails; 25 lies beyond the first ring and gives 0.
        if (distances[i].distance >= d) setVolume = distances[i].volume;
    }
    if (setVolume == _prevVolume) return;
    _prevVolume = setVolume;
    if (!prxSrc) return;
    if (setVolume != 0.0f) {
        if (prxSrc->setVolume != setVolume) {
            prxSrc->setVolume = setVolume;
            // The clip is filled in only when the source has none, so one already set is kept.
            if (prxSrc->source && !prxSrc->source->Clip() && distanceClip) {
                prxSrc->source->SetClip(engine::ClipOf(distanceClip));
            }
            prxSrc->fadeIn = true;
        }
    } else {
        prxSrc->setVolume = 0.0f;
        prxSrc->fadeIn = false;
    }
}

}  // namespace game
