#pragma once

#include <string>
#include <vector>

namespace game {

/// One mission of a story level, as far as the catalogue reads it (its name).
struct MissionInfo {
    std::string missionName;
};

/// A story level definition, as far as the catalogue and the game state read it; its missions
/// and the rest come with the match modes.
struct Level {
    std::string levelName;
    /// The scene the level loads.
    std::string levelScene;
    /// The main mission list.
    std::vector<MissionInfo> missions;
    /// The level's description, shown by the level selection and the match wait popup.
    std::string levelDetails;
};

}  // namespace game
