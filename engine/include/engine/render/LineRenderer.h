#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/render/Color.h>

#include <glm/vec3.hpp>

#include <span>
#include <vector>

namespace engine {

/// A polyline as state: its points (world space, or the object's space without
/// `useWorldSpace`), widths and colours; the game reads the points back (a throw's
/// trajectory, a drawn ground path). The component's enabled flag shows or hides it.
class LineRenderer final : public Component {
public:
    bool useWorldSpace = true;
    bool loop = false;  ///< joins the last point to the first
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor = Color::White();
    Color endColor = Color::White();

    [[nodiscard]] int PositionCount() const noexcept { return static_cast<int>(positions_.size()); }
    /// Grows with points at the origin or drops points from the end; a negative count is 0.
    void SetPositionCount(int count);
    /// The point at `index`; the origin, with a warning, outside the points.
    [[nodiscard]] glm::vec3 GetPosition(int index) const;
    /// Sets one point; outside the points it warns and changes nothing.
    void SetPosition(int index, glm::vec3 position);
    /// Replaces every point (the count follows).
    void SetPositions(std::span<const glm::vec3> positions);
    [[nodiscard]] const std::vector<glm::vec3>& Positions() const noexcept { return positions_; }
    /// A point in world space, whatever `useWorldSpace` says.
    [[nodiscard]] glm::vec3 WorldPosition(int index) const;

    void Serialize(Archive& a);
    void OnFieldsRead();

private:
    std::vector<glm::vec3> positions_;
};

}  // namespace engine
