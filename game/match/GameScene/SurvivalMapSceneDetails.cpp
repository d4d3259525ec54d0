/*
 * Passes a survival level's map data to the map manager, adds the fixed and moving flags, and then
 * starts the music on the main camera's sound source. Set-up reads the map and level managers
 * through their shared instances, so both have to exist by then; a missing one is skipped and not
 * tried again. The music source found there is kept for the sound-setting handler.
 */
#include <game/match/GameScene/SurvivalMapSceneDetails.h>

#include <game/core/GameManager.h>
#include <game/home/SettingScreen.h>
#include <game/hud/UIMap/MiniMapManager.h>
#include <game/match/GameScene/CircleObject.h>
#include <game/match/GameScene/LevelManagerSurvival.h>

namespace game {

void SurvivalMapSceneDetails::Serialize(engine::Archive& a) {
    a.Field("spawnPoints", spawnPoints);
    a.Field("terrainInfo", terrainInfo);
    a.Field("map2dImage", map2dImage);
    a.Field("localMapSize", localMapSize);
    a.Field("globalMapSize", globalMapSize);
    a.Field("bgColor", bgColor);
    a.Field("staticFlags", staticFlags);
    a.Field("circleFlag", circleFlag);
    a.Field("circleFlagWithOuterFill", circleFlagWithOuterFill);
    a.Field("BGMusicSource", BGMusicSource);
}

void SurvivalMapSceneDetails::OnCreate() {
    // A second component created while the first is alive does not take its place.
    if (!instance) instance = engine::Ref<SurvivalMapSceneDetails>(this);
}

void SurvivalMapSceneDetails::OnDestroyed() {
    // Names the same object and method pair that set-up follows with, so the settings screen does
    // not keep a handler on a destroyed component.
    SettingScreen::Unfollow({engine::Ref<SurvivalMapSceneDetails>(this), &SurvivalMapSceneDetails::OnSoundSettingChange});
    if (instance.Get() == this) instance = {};
    BGMusicSource = {};
}

void SurvivalMapSceneDetails::setupSceneDetails() {
    if (const engine::Ref<MiniMapManager> maps = MiniMapManager::intance) {
        maps->SetupMiniMap(terrainInfo, map2dImage, localMapSize, globalMapSize, {bgColor.r, bgColor.g, bgColor.b, bgColor.a});
    }
    AddStaticMapFlags(staticFlags, true);
    // The zone and its target marker follow on both maps while they are shown.
    const engine::Ref<LevelManagerSurvival> level = RefCast<LevelManagerSurvival>(LevelManager::instance);
    // Without a survival level manager there is no zone to show, and the static flags stand alone.
    if (const engine::Ref<MiniMapManager> maps = MiniMapManager::intance; maps && level) {
        if (level->circleObject) (void)maps->CreateDynamicFlag(level->circleObject->Owner(), circleFlagWithOuterFill, circleFlagWithOuterFill, true);
        if (level->circleObjectTarget) (void)maps->CreateDynamicFlag(level->circleObjectTarget, circleFlag, circleFlag, true);
    }
    BGMusicSource = LevelManager::MainCameraSource();
    if (!BGMusicSource || BGMusicSource->IsPlaying()) return;
    BGMusicSource->SetLoop(true);
    BGMusicSource->Play();
    SettingScreen::Follow({engine::Ref<SurvivalMapSceneDetails>(this), &SurvivalMapSceneDetails::OnSoundSettingChange});
}

void SurvivalMapSceneDetails::OnSoundSettingChange() {
    // Muting instead of stopping means the music needs no restart when it is switched back on.
    if (BGMusicSource) BGMusicSource->SetMuted(!GameManager::isBGMusic());
}

}  // namespace game
