#pragma once

#include <base/Json.h>
#include <base/Status.h>

#include <glm/vec2.hpp>

#include <string>

namespace game {

/// The saved layout of one touch control, keyed by the control object's name.
struct CoustomButton {
    std::string ButtonName;
    glm::vec2 CurPositions{0.0f};  ///< anchored position
    float mySize = 0;              ///< width when saved (kept, not applied)
    float myTransparancy = 1;      ///< canvas group alpha, 0..1
    glm::vec2 CurAnchorMin{0.5f};
    glm::vec2 CurAnchorMax{0.5f};
    glm::vec2 CurPivot{0.5f};
    float btnScale = 1;

    /// Members in declaration order, vectors as {"x", "y"}.
    [[nodiscard]] base::Json ToJson() const;
    /// Refuses a record that is not one: a missing or mistyped member, a number that is not
    /// finite, alpha outside 0..1, anchors outside 0..1, a scale that is not above 0 or is
    /// absurdly large.
    [[nodiscard]] static base::Result<CoustomButton> FromJson(const base::Json& value);
};

}  // namespace game
