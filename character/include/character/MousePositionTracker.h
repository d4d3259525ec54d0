#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

#include <glm/vec2.hpp>

#include <optional>

namespace kit {

/// Where the aim's pointer is: the mouse position kept inside the screen, or a position the
/// touch controls give (`SetPosition`) while they drive it. Main loop only.
class MousePositionTracker : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    /// The pointer position in screen pixels, inside the screen.
    [[nodiscard]] glm::vec2 MousePosition() const noexcept { return position_; }
    /// Takes `position` instead of the mouse from now on (still kept inside the screen).
    void SetPosition(glm::vec2 position);
    /// Back to following the mouse.
    void ClearPosition() noexcept { given_.reset(); }

protected:
    void OnFrame() override;

private:
    void Clamp(glm::vec2 position);

    std::optional<glm::vec2> given_;
    glm::vec2 position_{0.0f};
};

}  // namespace kit
