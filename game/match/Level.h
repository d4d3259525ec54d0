#pragma once

#include <string>

namespace game {

/// A story level definition, as far as the catalogue and the game state read it; its missions
/// and the rest come with the match modes.
struct Level {
    std::string levelName;
    /// The scene the level loads.
    std::string levelScene;
};

}  // namespace game
