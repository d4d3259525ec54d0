#pragma once

#include <string>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// One mission of a story level, as far as the catalogue reads it; the mission logic comes
/// with the match modes.
struct MissionInfo {
    std::string missionName;

    void Serialize(engine::Archive& archive);
};

/// A story level, as far as the catalogue and the game state read it: its name, its scene and
/// its main mission list. The rest of a level belongs to the match modes.
struct Level {
    std::string levelName;
    std::string levelScene;
    std::vector<MissionInfo> missions;

    void Serialize(engine::Archive& archive);
};

}  // namespace game
