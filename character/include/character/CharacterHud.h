#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

namespace kit {

/// Marks a character's own on-screen parts: the object it sits on (a child of the character)
/// and everything below it are shown only for the character its player controls here, so a
/// networked copy of the character switches this object off.
class CharacterHud : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes): none.
    void Serialize(engine::Archive& a);
};

}  // namespace kit
