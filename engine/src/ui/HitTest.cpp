/*
 * Decides which UI rectangles a point hits and in what order they are stacked. Candidates are
 * filtered by their flags, rectangle and clip, then compared by sorting layer, order within it and
 * draw order. Layer names live in a table for the current client, and a name's index there is its
 * rank.
 */
#include <engine/ui/HitTest.h>

#include <engine/core/Client.h>

#include <glm/common.hpp>

#include <algorithm>

namespace ui {
namespace {

// Default sits at index 0, the same value an unknown name gets.
struct LayerTable {
    std::vector<std::string> names{"Default"};
};

std::vector<std::string>& Layers() {
    if (engine::Client* client = engine::Client::Current()) return client->Extension<LayerTable>().names;
    thread_local LayerTable table;  // no client on this thread
    return table.names;
}

bool TakesHit(const HitCandidate& c, glm::vec2 point) {
    return c.hitTarget && c.active && c.blocksHits && c.canvasHasHitTester && c.worldRect.Contains(point) &&
           (!c.clip || c.clip->Contains(point));
}

}  // namespace

Box Intersect(const Box& a, const Box& b) noexcept {
    const glm::vec2 min = glm::max(a.Min(), b.Min());
    const glm::vec2 max = glm::min(a.Max(), b.Max());
    // Without overlap the result is an empty box at a's corner rather than one of negative size.
    // Boxes that merely touch pass on and give zero width or height.
    if (max.x < min.x || max.y < min.y) return {a.x, a.y, 0.0f, 0.0f};
    return {min.x, min.y, max.x - min.x, max.y - min.y};
}

int SortingLayers::Add(std::string_view name) {
    auto& layers = Layers();
    auto it = std::find(layers.begin(), layers.end(), name);
    // New layers go on top: the first one added after Default gets 1. An existing name keeps its
    // index.
    if (it == layers.end()) it = layers.insert(layers.end(), std::string(name));
    return static_cast<int>(it - layers.begin());
}

int SortingLayers::Value(std::string_view name) {
    const auto& layers = Layers();
    auto it = std::find(layers.begin(), layers.end(), name);
    return it == layers.end() ? 0 : static_cast<int>(it - layers.begin());
}

bool SortingLayers::Exists(std::string_view name) {
    const auto& layers = Layers();
    return std::find(layers.begin(), layers.end(), name) != layers.end();
}

void SortingLayers::Reset() { Layers().assign(1, "Default"); }

// Strict comparison: of two equal candidates neither is above the other, as the sort in HitAll
// requires.
bool DrawsAbove(const HitCandidate& a, const HitCandidate& b) noexcept {
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    return a.drawOrder > b.drawOrder;
}

std::vector<std::size_t> HitAll(std::span<const HitCandidate> candidates, glm::vec2 point) {
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (TakesHit(candidates[i], point)) hits.push_back(i);
    }
    // Topmost first; ties keep the order of the input.
    std::stable_sort(hits.begin(), hits.end(),
                     [&](std::size_t a, std::size_t b) { return DrawsAbove(candidates[a], candidates[b]); });
    return hits;
}

std::optional<std::size_t> HitTopmost(std::span<const HitCandidate> candidates, glm::vec2 point) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!TakesHit(candidates[i], point)) continue;
        // A tie keeps the earlier candidate, so the result matches the first entry of HitAll.
        if (!best || DrawsAbove(candidates[i], candidates[*best])) best = i;
    }
    return best;
}

GroupEffect GroupEffect::Combine(std::span<const GroupSettings> nearestFirst) noexcept {
    GroupEffect effect;
    for (const GroupSettings& g : nearestFirst) {
        effect.alpha *= g.alpha;
        effect.interactable = effect.interactable && g.interactable;
        effect.blocksHits = effect.blocksHits && g.blocksHits;
        // Tested after the group's own settings are applied, so it cuts off the outer groups only.
        // Two groups of alpha 0.5 give 0.25, or 0.5 if the nearer one ignores its parents.
        if (g.ignoreParentGroups) break;
    }
    return effect;
}

}  // namespace ui
