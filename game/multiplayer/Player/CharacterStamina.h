#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

namespace game {

/// A character's stamina, read by stamina bars. The character kit keeps none of its own, so
/// whatever spends or regains stamina writes it here. Main loop only.
class CharacterStamina : public engine::Component {
public:
    float maxStamina = 100.0f;
    float currentStamina = 100.0f;

    void Serialize(engine::Archive& a);
};

}  // namespace game
