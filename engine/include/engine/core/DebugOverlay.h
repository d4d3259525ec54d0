#pragma once

#include <engine/fwd.h>

#include <glm/glm.hpp>

#include <string>
#include <vector>

namespace engine {

/// What the debug-overlay pass would draw: components record labels and boxes in screen
/// pixels, and world-space shapes (paths), from their `OnDebugOverlay` hook. Nothing is drawn;
/// tests and dumps read the items.
class DebugOverlay final {
public:
    enum class Kind { Label, Box, Path };
    struct Rect {
        float x = 0;
        float y = 0;
        float width = 0;
        float height = 0;
    };
    struct Item {
        Kind kind = Kind::Label;
        Rect rect;
        std::string text;
        std::vector<glm::vec3> points;  ///< world-space corners of a path, in order
    };

    void Label(Rect rect, std::string text) { items_.push_back({Kind::Label, rect, std::move(text), {}}); }
    void Box(Rect rect, std::string text = {}) { items_.push_back({Kind::Box, rect, std::move(text), {}}); }
    /// A polyline through world-space points (a navigation path).
    void Path(std::vector<glm::vec3> points, std::string text = {}) {
        items_.push_back({Kind::Path, {}, std::move(text), std::move(points)});
    }
    [[nodiscard]] const std::vector<Item>& Items() const noexcept { return items_; }
    void Clear() noexcept { items_.clear(); }
    /// One line per item: "label 10,20 100x20 text", "path 0,0,0 4,0,0 text".
    [[nodiscard]] std::string Dump() const;

private:
    std::vector<Item> items_;
};

}  // namespace engine
