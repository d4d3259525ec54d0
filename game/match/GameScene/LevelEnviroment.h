#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>

#include <vector>

namespace game {

/// A level's ambience: a looping sound that follows the music setting, thunder at random
/// intervals, on an object that trails the camera so it is heard around the player.
class LevelEnviroment final : public engine::Component {
public:
    void Serialize(engine::Archive& a) {
        a.Field("followSpeed", followSpeed);
        a.Field("yOffset", yOffset);
        a.Field("myAudioSource", myAudioSource);
        a.Field("LightningClips", LightningClips);
        a.Field("minTimeBetweenLightning", minTimeBetweenLightning);
        a.Field("maxTimeBetweenLightning", maxTimeBetweenLightning);
    }

    float followSpeed = 5.0f;
    float yOffset = 0.0f;
    engine::Ref<engine::SceneObject> mainCameraTransform;
    engine::Ref<engine::SoundSource> myAudioSource;
    std::vector<engine::Ref<engine::AudioClipAsset>> LightningClips;
    float minTimeBetweenLightning = 5.0f;
    float maxTimeBetweenLightning = 15.0f;

    void setupSound();
    void OnSoundSettingChange();

protected:
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    engine::Routine Thunder();
};

}  // namespace game
