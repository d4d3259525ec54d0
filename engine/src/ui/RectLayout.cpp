/*
 * Computes UI rectangles from anchors, pivot, size and offset. The setters rewrite sizeDelta and
 * anchoredPosition together, and WorldRect walks a chain of specs, feeding each resulting
 * rectangle in as the parent of the next.
 */
#include <engine/ui/RectLayout.h>

namespace ui {

// Moves one corner and keeps the other. With max (110, 60), offset (10, 10) and pivot 0.5,
// sizeDelta becomes (100, 50) and anchoredPosition (60, 35).
void RectSpec::SetOffsetMin(glm::vec2 offset) noexcept {
    // Read before the fields change, since the opposite corner has to stay where it was.
    const glm::vec2 max = OffsetMax();
    sizeDelta = max - offset;
    anchoredPosition = offset + sizeDelta * pivot;
}

void RectSpec::SetOffsetMax(glm::vec2 offset) noexcept {
    const glm::vec2 min = OffsetMin();
    sizeDelta = offset - min;
    anchoredPosition = min + sizeDelta * pivot;
}

void RectSpec::StretchToParent() noexcept {
    anchorMin = glm::vec2{0.0f};
    anchorMax = glm::vec2{1.0f};
    sizeDelta = glm::vec2{0.0f};
    anchoredPosition = glm::vec2{0.0f};
}

glm::vec2 RectSpec::PivotInParent(glm::vec2 parentSize) const noexcept {
    // The pivot also picks the point between the anchors. With parent width 200, anchors 0.25 and
    // 0.75 and pivot 0.5, this gives 100.
    const glm::vec2 anchorPoint = parentSize * (anchorMin + (anchorMax - anchorMin) * pivot);
    return anchorPoint + anchoredPosition;
}

Box RectSpec::RectInParent(glm::vec2 parentSize) const noexcept {
    const glm::vec2 size = Size(parentSize);
    const glm::vec2 min = PivotInParent(parentSize) - size * pivot;
    return {min.x, min.y, size.x, size.y};
}

// The chain runs from the outermost element to the innermost, and an empty one yields the canvas
// itself.
Box WorldRect(std::span<const RectSpec> chain, glm::vec2 canvasSize, float canvasScale) {
    // The parent's world rectangle and the scale of one of its local units.
    Box parent{0.0f, 0.0f, canvasSize.x * canvasScale, canvasSize.y * canvasScale};
    glm::vec2 unit{canvasScale};
    for (const RectSpec& spec : chain) {
        // Back to local units, because anchors and offsets are unscaled. A world width of 1600 at
        // unit 2 is 800 here.
        const glm::vec2 parentLocalSize = parent.Size() / unit;
        // Uses the parent's unit, as an element's own scale resizes it around its pivot without
        // moving that pivot.
        const glm::vec2 pivotWorld = parent.Min() + spec.PivotInParent(parentLocalSize) * unit;
        const glm::vec2 childUnit = unit * glm::vec2{spec.localScale};
        const glm::vec2 size = spec.Size(parentLocalSize) * childUnit;
        const glm::vec2 min = pivotWorld - size * spec.pivot;
        parent = {min.x, min.y, size.x, size.y};
        unit = childUnit;
    }
    return parent;
}

}  // namespace ui
