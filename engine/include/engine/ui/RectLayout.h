#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <span>

namespace ui {

/// An axis-aligned box (a rectangle of numbers; `ui::Rect` is the UI component): `x`, `y` its
/// bottom left corner. Y points up.
struct Box {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    [[nodiscard]] constexpr glm::vec2 Min() const noexcept { return {x, y}; }
    [[nodiscard]] constexpr glm::vec2 Max() const noexcept { return {x + width, y + height}; }
    [[nodiscard]] constexpr glm::vec2 Size() const noexcept { return {width, height}; }
    [[nodiscard]] constexpr glm::vec2 Center() const noexcept { return {x + width / 2, y + height / 2}; }
    /// Edges included, so a point on the border of two touching rects hits both.
    [[nodiscard]] constexpr bool Contains(glm::vec2 p) const noexcept {
        return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
    }
    friend constexpr bool operator==(const Box&, const Box&) noexcept = default;
};

/// The placement of a UI rectangle inside its parent's: anchors (0..1 of the parent), pivot
/// (0..1 of itself), the pivot's offset from the anchors, and the size beyond the anchors'
/// span. The defaults are a 100 × 100 box centred in its parent.
struct RectSpec {
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 sizeDelta{100.0f};
    glm::vec3 localScale{1.0f};
    float anchoredDepth = 0.0f;  ///< the z of the anchored position (3D)

    /// Its size given the parent's size.
    [[nodiscard]] glm::vec2 Size(glm::vec2 parentSize) const noexcept {
        return parentSize * (anchorMax - anchorMin) + sizeDelta;
    }
    /// The lower-left corner relative to the lower-left anchor point.
    [[nodiscard]] glm::vec2 OffsetMin() const noexcept { return anchoredPosition - sizeDelta * pivot; }
    /// The upper-right corner relative to the upper-right anchor point.
    [[nodiscard]] glm::vec2 OffsetMax() const noexcept { return anchoredPosition + sizeDelta * (glm::vec2{1.0f} - pivot); }
    /// Moves the lower-left corner, keeping the upper-right one.
    void SetOffsetMin(glm::vec2 offset) noexcept;
    /// Moves the upper-right corner, keeping the lower-left one.
    void SetOffsetMax(glm::vec2 offset) noexcept;
    /// Sets the size with the current anchors (the parent's size is needed for stretched axes).
    void SetSize(glm::vec2 size, glm::vec2 parentSize) noexcept { sizeDelta = size - parentSize * (anchorMax - anchorMin); }
    /// Stretches over the whole parent: anchors 0..1, no size difference, no offset.
    void StretchToParent() noexcept;

    /// The rectangle in the parent's local space (origin at the parent's lower-left corner).
    [[nodiscard]] Box RectInParent(glm::vec2 parentSize) const noexcept;
    /// The pivot's position in the parent's local space.
    [[nodiscard]] glm::vec2 PivotInParent(glm::vec2 parentSize) const noexcept;
};

/// The world (canvas pixel) rectangle of the last element of a chain of rectangles from the
/// root canvas down, the canvas being `canvasSize` pixels at `canvasScale`. Scales multiply
/// down the chain; rotations are not modelled. An empty chain gives the canvas rect.
[[nodiscard]] Box WorldRect(std::span<const RectSpec> chainBelowCanvas, glm::vec2 canvasSize, float canvasScale = 1.0f);

}  // namespace ui
