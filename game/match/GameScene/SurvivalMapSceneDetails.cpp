#include <game/match/GameScene/SurvivalMapSceneDetails.h>

#include <game/core/GameManager.h>
#include <game/home/SettingScreen.h>
#include <game/match/GameScene/LevelManager.h>

namespace game {

void SurvivalMapSceneDetails::Serialize(engine::Archive& a) {
    a.Field("spawnPoints", spawnPoints);
    a.Field("terrainInfo", terrainInfo);
    a.Field("map2dImage", map2dImage);
    a.Field("localMapSize", localMapSize);
    a.Field("globalMapSize", globalMapSize);
    a.Field("bgColor", bgColor);
    a.Field("staticFlags", staticFlags);
    a.Field("BGMusicSource", BGMusicSource);
}

void SurvivalMapSceneDetails::OnCreate() {
    if (!instance) instance = engine::Ref<SurvivalMapSceneDetails>(this);
}

void SurvivalMapSceneDetails::OnDestroyed() {
    SettingScreen::Unfollow({engine::Ref<SurvivalMapSceneDetails>(this), &SurvivalMapSceneDetails::OnSoundSettingChange});
    if (instance.Get() == this) instance = {};
    BGMusicSource = {};
}

void SurvivalMapSceneDetails::setupSceneDetails() {
    AddStaticMapFlags(staticFlags);
    BGMusicSource = LevelManager::MainCameraSource();
    if (!BGMusicSource || BGMusicSource->IsPlaying()) return;
    BGMusicSource->SetLoop(true);
    BGMusicSource->Play();
    SettingScreen::Follow({engine::Ref<SurvivalMapSceneDetails>(this), &SurvivalMapSceneDetails::OnSoundSettingChange});
}

void SurvivalMapSceneDetails::OnSoundSettingChange() {
    if (BGMusicSource) BGMusicSource->SetMuted(!GameManager::isBGMusic());
}

}  // namespace game
