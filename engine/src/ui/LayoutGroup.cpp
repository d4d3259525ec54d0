/*
 * Computes where children go inside a container, as plain arithmetic on sizes with no scene
 * objects involved. LinearLayout places children one after another in a row or column, shrinking
 * them or sharing out spare room along the main axis; GridLayout first settles columns and rows in
 * Cells, then steps through equal cells. Both work from the top-left inward but return boxes whose
 * y grows upward from the container's lower edge, in the order of the input.
 */
#include <engine/ui/LayoutGroup.h>

#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Where along an axis an alignment puts a block: 0 start, 0.5 middle, 1 end. The horizontal
// axis starts left; the vertical one starts at the top, as columns do.
float AlignmentOn(TextAnchor a, int axis) {
    // Relies on the enumerators running row by row, three to a row: index 5 is column 2 and row 1,
    // so it gives 1 (right) horizontally and 0.5 (middle) vertically.
    const int index = static_cast<int>(a);
    return axis == 0 ? static_cast<float>(index % 3) / 2.0f : static_cast<float>(index / 3) / 2.0f;
}

float Along(const glm::vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

}  // namespace

// Main-axis sizes add up and the largest cross-axis size wins. An axis the layout does not control
// counts the children's current sizes, since Arrange will leave those as they are.
glm::vec2 LinearLayout::PreferredSize(std::span<const LayoutChild> children) const {
    const int main = vertical ? 1 : 0;
    const int cross = 1 - main;
    const bool controlMain = main == 0 ? controlWidth : controlHeight;
    const bool controlCross = cross == 0 ? controlWidth : controlHeight;
    float total = 0.0f;
    float widest = 0.0f;
    for (const LayoutChild& c : children) {
        total += Along(controlMain ? c.preferredSize : c.currentSize, main);
        widest = std::max(widest, Along(controlCross ? c.preferredSize : c.currentSize, cross));
    }
    // The size is unsigned, so without the test an empty list would wrap to a huge number of gaps.
    if (!children.empty()) total += spacing * static_cast<float>(children.size() - 1);
    const glm::vec2 pad{padding.left + padding.right, padding.top + padding.bottom};
    glm::vec2 size{0.0f};
    (main == 0 ? size.x : size.y) = total + Along(pad, main);
    (cross == 0 ? size.x : size.y) = widest + Along(pad, cross);
    return size;
}

std::vector<Box> LinearLayout::Arrange(glm::vec2 containerSize, std::span<const LayoutChild> children) const {
    std::vector<Box> out(children.size());
    if (children.empty()) return out;
    const int main = vertical ? 1 : 0;
    const int cross = 1 - main;
    const bool control[2] = {controlWidth, controlHeight};
    const bool expand[2] = {forceExpandWidth, forceExpandHeight};
    const glm::vec2 inner{containerSize.x - padding.left - padding.right,
                          containerSize.y - padding.top - padding.bottom};
    // Room for the children alone, with padding and gaps already taken off; it can be negative in
    // a small container.
    const float available = Along(inner, main) - spacing * static_cast<float>(children.size() - 1);

    // Main axis: sizes and the slot each child stands in.
    std::vector<float> size(children.size());
    std::vector<float> slot(children.size());
    float totalMin = 0.0f, totalPreferred = 0.0f, totalFlexible = 0.0f;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const LayoutChild& c = children[i];
        const float preferred = control[main] ? Along(c.preferredSize, main) : Along(c.currentSize, main);
        // An uncontrolled child has its current size as both minimum and preferred size, as it
        // cannot be resized.
        const float minimum = control[main] ? Along(c.minSize, main) : preferred;
        float flexible = Along(c.flexibleSize, main);
        if (expand[main]) flexible = std::max(flexible, 1.0f);
        size[i] = preferred;
        totalMin += minimum;
        totalPreferred += preferred;
        totalFlexible += flexible;
        // Until the sizes are settled below, slot holds the flexible weight; afterwards it holds a
        // length.
        slot[i] = flexible;
    }
    if (control[main] && available < totalPreferred) {
        // Not enough room: shrink from preferred toward minimum, all alike.
        const float t = totalPreferred > totalMin ? std::clamp((available - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f) : 0.0f;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const float minimum = Along(children[i].minSize, main);
            size[i] = minimum + (size[i] - minimum) * t;
            slot[i] = size[i];
        }
    } else {
        const float extra = std::max(available - totalPreferred, 0.0f);
        for (std::size_t i = 0; i < children.size(); ++i) {
            // Spare room is split by weight: 60 units over weights 1 and 2 become 20 and 40. With
            // no weight at all nothing is handed out, and the room is left for the alignment
            // below.
            const float share = totalFlexible > 0.0f ? extra * slot[i] / totalFlexible : 0.0f;
            slot[i] = size[i] + share;
            // An uncontrolled child keeps its size and merely stands in a larger slot; inSlot then
            // aligns it there.
            if (control[main]) size[i] = slot[i];
        }
    }
    float used = spacing * static_cast<float>(children.size() - 1);
    for (float s : slot) used += s;
    // Never negative, so children that do not fit start at the start edge whatever the alignment.
    const float leftover = std::max(Along(inner, main) - used, 0.0f);
    const float alignMain = AlignmentOn(childAlignment, main);
    float cursor = leftover * alignMain;  // distance from the start edge (left, or top)

    const float crossInner = Along(inner, cross);
    const float alignCross = AlignmentOn(childAlignment, cross);
    for (std::size_t k = 0; k < children.size(); ++k) {
        // Reversing changes only the order of the walk. Boxes are still stored under the child's
        // own index, which callers use to match them up.
        const std::size_t i = reverse ? children.size() - 1 - k : k;
        const LayoutChild& c = children[i];
        float crossSize = Along(c.currentSize, cross);
        if (control[cross]) {
            const float flexible = expand[cross] ? std::max(Along(c.flexibleSize, cross), 1.0f) : Along(c.flexibleSize, cross);
            // A flexible child fills the cross axis, another gets at most its preferred size, and
            // neither goes below its minimum. With minimum 10 and preferred 40, 100 units of room
            // give 40, 30 give 30 and 5 give 10. The inner max keeps the upper bound from falling
            // under the lower one, which std::clamp requires.
            crossSize = std::clamp(crossInner, Along(c.minSize, cross),
                                   std::max(Along(c.minSize, cross), flexible > 0.0f ? crossInner : Along(c.preferredSize, cross)));
        }
        const float inSlot = (slot[i] - size[i]) * alignMain;
        const float mainStart = cursor + inSlot;
        const float crossStart = (crossInner - crossSize) * alignCross;
        Box r;
        if (main == 0) {
            r.x = padding.left + mainStart;
            r.width = size[i];
            r.height = crossSize;
            r.y = containerSize.y - padding.top - crossStart - crossSize;
        } else {
            r.height = size[i];
            // Distances run down from the top while boxes are held by their lower edge, so the
            // size comes off too: height 100, top padding 10 and size 20 put the first child at y
            // 70.
            r.y = containerSize.y - padding.top - mainStart - size[i];
            r.width = crossSize;
            r.x = padding.left + crossStart;
        }
        out[i] = r;
        cursor += slot[i] + spacing;
    }
    return out;
}

glm::ivec2 GridLayout::Cells(glm::vec2 containerSize, int count) const {
    count = std::max(count, 0);
    if (count == 0) return {0, 0};
    const int n = std::max(constraintCount, 1);
    int columns = 1;
    if (constraint == Constraint::FixedColumnCount) {
        columns = std::min(n, count);
    } else if (constraint == Constraint::FixedRowCount) {
        // Rounds up: 7 cells in 3 rows need 3 columns. The row count is a limit, so 4 cells come
        // out as 2 by 2.
        columns = (count + n - 1) / n;
    } else {
        const float width = containerSize.x - padding.left - padding.right;
        const float step = cellSize.x + spacing.x;
        // The last column needs no gap after it, hence the added spacing: width 320 with cells of
        // 100 and gaps of 10 gives 330 / 110 = 3. The small addend keeps an exact fit from losing
        // a column to rounding.
        columns = step > 0.0f ? static_cast<int>(std::floor((width + spacing.x + 0.001f) / step)) : 1;
        columns = std::clamp(columns, 1, count);
    }
    const int rows = (count + columns - 1) / columns;
    return {columns, rows};
}

std::vector<Box> GridLayout::Arrange(glm::vec2 containerSize, int count) const {
    std::vector<Box> out;
    const glm::ivec2 cells = Cells(containerSize, count);
    if (cells.x == 0) return out;
    const glm::vec2 block{cells.x * cellSize.x + (cells.x - 1) * spacing.x, cells.y * cellSize.y + (cells.y - 1) * spacing.y};
    const glm::vec2 inner{containerSize.x - padding.left - padding.right, containerSize.y - padding.top - padding.bottom};
    // A block larger than the inner area makes the difference negative, so a centred one overhangs
    // both sides equally.
    const float startX = padding.left + (inner.x - block.x) * AlignmentOn(childAlignment, 0);
    const float startTop = padding.top + (inner.y - block.y) * AlignmentOn(childAlignment, 1);
    for (int i = 0; i < count; ++i) {
        // In 3 columns by 2 rows, cell 3 lands in column 1, row 1 when filling downward, and in
        // column 0, row 1 when filling across.
        const int column = startVertical ? i / cells.y : i % cells.x;
        const int row = startVertical ? i % cells.y : i / cells.x;
        const float x = startX + static_cast<float>(column) * (cellSize.x + spacing.x);
        const float top = startTop + static_cast<float>(row) * (cellSize.y + spacing.y);
        out.push_back({x, containerSize.y - top - cellSize.y, cellSize.x, cellSize.y});
    }
    return out;
}

glm::vec2 GridLayout::PreferredSize(float containerWidth, int count) const {
    // Height can be passed as 0 because Cells reads only the width.
    const glm::ivec2 cells = Cells({containerWidth, 0.0f}, count);
    if (cells.x == 0) return {padding.left + padding.right, padding.top + padding.bottom};
    return {padding.left + padding.right + cells.x * cellSize.x + (cells.x - 1) * spacing.x,
            padding.top + padding.bottom + cells.y * cellSize.y + (cells.y - 1) * spacing.y};
}

}  // namespace ui
