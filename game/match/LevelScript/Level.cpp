#include <game/match/LevelScript/Level.h>

#include <engine/Archive.h>

namespace game {

void MissionInfo::Serialize(engine::Archive& archive) { archive.Field("missionName", missionName); }

void Level::Serialize(engine::Archive& archive) {
    archive.Field("levelName", levelName);
    archive.Field("levelScene", levelScene);
    archive.Field("missions", missions);
}

}  // namespace game
