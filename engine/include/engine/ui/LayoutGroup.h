#pragma once

#include <engine/ui/RectLayout.h>
#include <engine/ui/TextLayout.h>

#include <glm/vec2.hpp>

#include <span>
#include <vector>

namespace ui {

/// Space kept free inside a layout container.
struct Padding {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    /// Content declares padding as a nested record {left, right, top, bottom}.
    template <class Archive>
    void Serialize(Archive& a) {
        a.Field("left", left);
        a.Field("right", right);
        a.Field("top", top);
        a.Field("bottom", bottom);
    }
};

/// What a child of a layout group asks for on each axis.
struct LayoutChild {
    glm::vec2 minSize{0.0f};
    glm::vec2 preferredSize{0.0f};
    glm::vec2 flexibleSize{0.0f};  ///< share of leftover space; 0 takes none
    glm::vec2 currentSize{0.0f};   ///< used where the group does not control the size
};

/// A row (horizontal) or column (vertical) of children.
struct LinearLayout {
    bool vertical = false;
    Padding padding;
    float spacing = 0.0f;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool controlWidth = false;   ///< the group sets the children's widths
    bool controlHeight = false;  ///< ... and heights
    bool forceExpandWidth = true;
    bool forceExpandHeight = true;
    bool reverse = false;  ///< the last child comes first

    /// Each child's rectangle in the container's local space (origin at its lower-left
    /// corner); columns start at the top, rows at the left.
    [[nodiscard]] std::vector<Box> Arrange(glm::vec2 containerSize, std::span<const LayoutChild> children) const;
    /// The size the container prefers for these children (what a content-size fitter sets).
    [[nodiscard]] glm::vec2 PreferredSize(std::span<const LayoutChild> children) const;
};

/// Children in a grid of equal cells.
struct GridLayout {
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Padding padding;
    glm::vec2 cellSize{100.0f};
    glm::vec2 spacing{0.0f};
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool startVertical = false;  ///< fill columns first instead of rows
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    /// Columns and rows used for `count` children in a container of `containerSize`.
    [[nodiscard]] glm::ivec2 Cells(glm::vec2 containerSize, int count) const;
    /// Each child's cell in the container's local space, starting at the top left.
    [[nodiscard]] std::vector<Box> Arrange(glm::vec2 containerSize, int count) const;
    /// The size the container prefers for `count` children with `containerWidth` to fill.
    [[nodiscard]] glm::vec2 PreferredSize(float containerWidth, int count) const;
};

}  // namespace ui
