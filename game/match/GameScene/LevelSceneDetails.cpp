/*
 * Finds the scene entry that belongs to the current story level and prepares the maps and fixed
 * flags for it. The current level comes from GameData and is matched against the level each entry
 * loads by its path. The setup routine stops with an error when nothing matches, leaving maps and
 * flags untouched.
 */
#include <game/match/GameScene/LevelSceneDetails.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/LevelScript/GameData.h>
#include <game/hud/LevelUI.h>
#include <game/hud/OnScreenControlManager.h>
#include <game/hud/UIMap/MiniMapManager.h>
#include <game/match/GameScene/LevelFlagData.h>
#include <game/match/LevelScript/Level.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.match";
}

engine::Ref<Level> LevelSceneData::levelObject() const {
    // An entry without a path yields an empty reference and nothing is loaded.
    if (levelObjectPath.empty()) return {};
    return ABResources::Load<Level>(levelObjectPath);
}

void LevelSceneDetails::Serialize(engine::Archive& a) {
    a.Field("terrainInfo", terrainInfo);
    a.Field("map2dImage", map2dImage);
    a.Field("localMapSize", localMapSize);
    a.Field("globalMapSize", globalMapSize);
    a.Field("bgColor", bgColor);
    a.Field("humanLevels", humanLevels);
}

// Problems are collected rather than stopping at the first, each with its indexed place, such as
// "humanLevels[2].spawnPoints".
engine::FieldProblems LevelSceneDetails::CheckFields() const {
    // References are resolved after this check runs; the lists' lengths are known.
    engine::FieldProblems problems;
    for (std::size_t i = 0; i < humanLevels.size(); ++i) {
        const std::string at = "humanLevels[" + std::to_string(i) + "]";
        if (humanLevels[i].levelObjectPath.empty()) problems.push_back({at + ".levelObjectPath", "an entry names its story level"});
        if (humanLevels[i].spawnPoints.empty()) problems.push_back({at + ".spawnPoints", "a story level needs at least one spawn point"});
    }
    return problems;
}

void LevelSceneDetails::OnCreate() {
    // The holder of an unloaded scene is destroyed, so its reference tests false and the next
    // story scene's holder takes the place.
    if (!instance) instance = engine::Ref<LevelSceneDetails>(this);
}

// The result points into humanLevels, so it must not be kept across a change to that list.
LevelSceneData* LevelSceneDetails::currentLevel() {
    const engine::Ref<Level> current = GameData::intance().currentStoryLevel();
    if (!current) return nullptr;
    for (LevelSceneData& entry : humanLevels) {
        // Compares object identity, not content, so it relies on the load returning the same
        // shared instance that GameData holds.
        if (entry.levelObject().Get() == current.Get()) return &entry;
    }
    return nullptr;
}

engine::Routine LevelSceneDetails::setupSceneDetails() {
    LevelSceneData* entry = currentLevel();
    if (entry == nullptr) {
        base::Log::Error(kLog, "Level Details not found in Scene Level");
        co_return;
    }
    // The popup is closed after the map setup; without a map manager both steps are skipped and
    // the flags are still added.
    if (const engine::Ref<MiniMapManager> maps = MiniMapManager::intance) {
        maps->SetupMiniMap(terrainInfo, map2dImage, localMapSize, globalMapSize, {bgColor.r, bgColor.g, bgColor.b, bgColor.a});
        // Story levels play without the maps.
        if (maps->globalMapPopup) maps->globalMapPopup->Owner()->SetActive(false);
    }
    if (LevelUI::instance && LevelUI::instance->onScreenControlManager) LevelUI::instance->onScreenControlManager->disableMinimap(true);
    AddStaticMapFlag(*entry);
    // Gives the awaiting setup its half-second pause after the flags are in place.
    co_await engine::Seconds(0.5);
}

void LevelSceneDetails::AddStaticMapFlag(LevelSceneData& entry) { AddStaticMapFlags(entry.staticFlags, false); }

}  // namespace game
