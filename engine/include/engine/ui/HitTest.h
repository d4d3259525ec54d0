#pragma once

#include <engine/ui/RectLayout.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

/// Sorting layers by name, in draw order; "Default" is always there with value 0. Layers
/// added later draw above. One table per client.
class SortingLayers final {
public:
    /// Adds a layer at the top when it is new; returns its value.
    static int Add(std::string_view name);
    /// The layer's value (its place in the order); "Default"'s for an unknown name.
    [[nodiscard]] static int Value(std::string_view name);
    [[nodiscard]] static bool Exists(std::string_view name);
    /// Back to "Default" alone.
    static void Reset();
};

/// One graphic that may take a pointer hit, as the hit tester sees it. Built by the pointer
/// from the canvas tree each press.
struct HitCandidate {
    std::uint64_t id = 0;   ///< the graphic's owner (instance id)
    Box worldRect;         ///< canvas pixels
    int sortingLayer = 0;   ///< value of the sorting layer of the canvas that draws it
    int sortingOrder = 0;   ///< order of that canvas within its layer
    int drawOrder = 0;      ///< hierarchy order: higher draws later, on top
    bool hitTarget = true;  ///< the graphic takes hits at all (a fully transparent one still does)
    bool active = true;     ///< active and enabled in the hierarchy
    bool blocksHits = true; ///< its groups let hits through to it (a group can turn this off)
    bool canvasHasHitTester = true;  ///< its canvas has a hit tester; without one, no hits
    /// The intersection of the masks above it, when there are any: parts outside are not hit.
    std::optional<Box> clip = std::nullopt;
};

/// The overlap of two rectangles; an empty rect at `a`'s corner when they do not meet.
[[nodiscard]] Box Intersect(const Box& a, const Box& b) noexcept;

/// True when `a` is drawn above `b`: higher sorting layer, then higher sorting order, then
/// later in the hierarchy.
[[nodiscard]] bool DrawsAbove(const HitCandidate& a, const HitCandidate& b) noexcept;

/// Every candidate that takes a hit at `point`, topmost first.
[[nodiscard]] std::vector<std::size_t> HitAll(std::span<const HitCandidate> candidates, glm::vec2 point);
/// The topmost candidate that takes a hit at `point`; none over empty space.
[[nodiscard]] std::optional<std::size_t> HitTopmost(std::span<const HitCandidate> candidates, glm::vec2 point);

/// Group settings of one canvas group.
struct GroupSettings {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksHits = true;
    bool ignoreParentGroups = false;
};

/// What the groups above an element mean for it: alpha multiplied, interactable and
/// blocks-hits only when every group says so. Groups nearest first; a group that ignores its
/// parents stops the walk after itself.
struct GroupEffect {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksHits = true;

    [[nodiscard]] static GroupEffect Combine(std::span<const GroupSettings> nearestFirst) noexcept;
};

}  // namespace ui
