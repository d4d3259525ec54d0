#pragma once

#include <game/match/GameScene/LevelFlagData.h>
#include <game/match/Other/Helicopter/ChoperPath.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <string>
#include <vector>

namespace game {

class Level;

/// One story level as its scene plays it: the local player's spawn points, the fixed map flags,
/// the first waypoint and the helicopter choices.
struct LevelSceneData {
    /// Resource path of the story level record this entry belongs to.
    std::string levelObjectPath;
    /// The local player's spawn points; the record's "PlayerIndex" picks one.
    std::vector<engine::Ref<engine::SceneObject>> spawnPoints;
    std::vector<LevelFlagData> staticFlags;
    int FirstReachPointIndex = 0;
    bool isHelicopterDropAvaialble = true;
    /// A completed level is reported after the pick-up; the story death and the pick-up itself
    /// clear it at run time.
    bool isHelicopterPickupPointAvaialble = true;
    engine::Ref<ChoperPath> helicopterDropPath;
    engine::Ref<ChoperPath> helicopterPickupPath;

    /// The level record, loaded by path at every access (the catalogue's shared instance).
    [[nodiscard]] engine::Ref<Level> levelObject() const;

    void Serialize(engine::Archive& a) {
        a.Field("levelObjectPath", levelObjectPath);
        a.Field("spawnPoints", spawnPoints);
        a.Field("staticFlags", staticFlags);
        a.Field("FirstReachPointIndex", FirstReachPointIndex);
        a.Field("isHelicopterDropAvaialble", isHelicopterDropAvaialble);
        a.Field("isHelicopterPickupPointAvaialble", isHelicopterPickupPointAvaialble);
        a.Field("helicopterDropPath", helicopterDropPath);
        a.Field("helicopterPickupPath", helicopterPickupPath);
    }
};

}  // namespace game
