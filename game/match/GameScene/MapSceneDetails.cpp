/*
 * Prepares a team map: it fills the map pictures, adds the fixed flags and starts the level's
 * music on the main camera's sound source. After starting the music it follows the sound settings,
 * so that a change mutes or unmutes that source. Destruction ends the following and drops the
 * shared instance and the source.
 */
#include <game/match/GameScene/MapSceneDetails.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/home/SettingScreen.h>
#include <game/hud/UIMap/MiniMapManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/LevelScript/Level.h>

#include <base/Log.h>
#include <engine/content/AssetViews.h>
#include <engine/render/RenderComponents.h>

namespace game {

void MapSceneDetails::Serialize(engine::Archive& a) {
    a.Field("terrainInfo", terrainInfo);
    a.Field("map2dImage", map2dImage);
    a.Field("localMapSize", localMapSize);
    a.Field("globalMapSize", globalMapSize);
    a.Field("bgColor", bgColor);
    a.Field("staticFlags", staticFlags);
    a.Field("team0SpawnPoints", team0SpawnPoints);
    a.Field("team1SpawnPoints", team1SpawnPoints);
    a.Field("team0_WayPoint", team0_WayPoint);
    a.Field("team1_WayPoint", team1_WayPoint);
    a.Field("team0SpawnRoomArea", team0SpawnRoomArea);
    a.Field("team1SpawnRoomArea", team1SpawnRoomArea);
    a.Field("gameEndEffectAudioSource", gameEndEffectAudioSource);
    a.Field("BGMusicSource", BGMusicSource);
}

// Both teams are checked separately, so a map lacking both lists reports two problems at once.
engine::FieldProblems MapSceneDetails::CheckFields() const {
    // References are resolved after this check runs; the lists' lengths are known.
    engine::FieldProblems problems;
    if (team0SpawnPoints.empty()) problems.push_back({"team0SpawnPoints", "a team map needs at least one spawn point for team 0"});
    if (team1SpawnPoints.empty()) problems.push_back({"team1SpawnPoints", "a team map needs at least one spawn point for team 1"});
    return problems;
}

void MapSceneDetails::OnCreate() {
    // A later holder does not displace one that is still alive.
    if (!instance) instance = engine::Ref<MapSceneDetails>(this);
}

void MapSceneDetails::OnDestroyed() {
    // Names the same object and method pair that setupSceneDetails registered, so the settings do
    // not keep calling a destroyed component.
    SettingScreen::Unfollow({engine::Ref<MapSceneDetails>(this), &MapSceneDetails::OnSoundSettingChange});
    ClearInstance();
    BGMusicSource = {};
}

void MapSceneDetails::ClearInstance() { instance = {}; }

void MapSceneDetails::setupSceneDetails() {
    if (const engine::Ref<MiniMapManager> maps = MiniMapManager::intance) {
        maps->SetupMiniMap(terrainInfo, map2dImage, localMapSize, globalMapSize, {bgColor.r, bgColor.g, bgColor.b, bgColor.a});
    }
    AddStaticMapFlag();
    // Replaces whatever source the scene data had set, so later mute changes act on the camera's
    // source.
    BGMusicSource = LevelManager::MainCameraSource();
    // Music already playing is left as it is, with its clip and volume unchanged.
    if (!BGMusicSource || BGMusicSource->IsPlaying()) return;
    BGMusicSource->SetLoop(true);
    // The music is the selected story level's, as the hub left it, on every team map.
    if (const engine::Ref<Level> level = GameData::intance().currentStoryLevel()) {
        BGMusicSource->SetClip(engine::ClipOf(level->backgroundMusic));
        BGMusicSource->SetVolume(level->backgroundMusicVolume);
    }
    BGMusicSource->Play();
    SettingScreen::Follow({engine::Ref<MapSceneDetails>(this), &MapSceneDetails::OnSoundSettingChange});
}

void MapSceneDetails::AddStaticMapFlag() { AddStaticMapFlags(staticFlags, false); }

void MapSceneDetails::OnSoundSettingChange() {
    // The setting is read anew at each change, and without a source there is nothing to mute.
    if (BGMusicSource) BGMusicSource->SetMuted(!GameManager::isBGMusic());
}

}  // namespace game
