#pragma once

#include <engine/fwd.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

namespace engine {

/// What the debug-overlay pass would draw: components record labels and boxes in screen
/// pixels from their `OnDebugOverlay` hook, and world modules (physics, navigation) record
/// world-space shapes from their overlay sources. Nothing is drawn; tests and dumps read them.
class DebugOverlay final {
public:
    enum class Kind { Label, Box };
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
    };

    /// A world-space shape: a line from `a` to `b` (rays, paths), a box of half-size `size`
    /// around `a` turned by `rotation`, a sphere of `radius` at `a`, a capsule from `a` to `b`
    /// of `radius`, or a point at `a` with its normal in `b` (contacts).
    enum class ShapeKind { Line, Box, Sphere, Capsule, Point };
    struct Shape {
        ShapeKind kind = ShapeKind::Line;
        glm::vec3 a{0.0f};
        glm::vec3 b{0.0f};
        glm::vec3 size{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        float radius = 0.0f;
        std::string text;  ///< what it shows: "collider", "trigger", "contact", "ray", "path"...
    };

    void Label(Rect rect, std::string text) { items_.push_back({Kind::Label, rect, std::move(text)}); }
    void AddShape(Shape shape) { shapes_.push_back(std::move(shape)); }
    [[nodiscard]] const std::vector<Shape>& Shapes() const noexcept { return shapes_; }
    void Box(Rect rect, std::string text = {}) { items_.push_back({Kind::Box, rect, std::move(text)}); }
    [[nodiscard]] const std::vector<Item>& Items() const noexcept { return items_; }
    void Clear() noexcept {
        items_.clear();
        shapes_.clear();
    }
    /// One line per item: "label 10,20 100x20 text", then one per shape:
    /// "shape line 0,1,0 0,-9,0 r0 ray".
    [[nodiscard]] std::string Dump() const;

private:
    std::vector<Item> items_;
    std::vector<Shape> shapes_;
};

}  // namespace engine
