/*
 * Writes the overlay's items and then its shapes as plain text, one line for each, in the order
 * they are stored.
 */
#include <engine/core/DebugOverlay.h>

#include <cstdio>

namespace engine {

std::string DebugOverlay::Dump() const {
    std::string out;
    for (const Item& item : items_) {
        // Large enough: %g gives at most 13 characters for a double, so four numbers and four
        // separators take 56.
        char place[96];
        std::snprintf(place, sizeof place, " %g,%g %gx%g", static_cast<double>(item.rect.x),
                      static_cast<double>(item.rect.y), static_cast<double>(item.rect.width),
                      static_cast<double>(item.rect.height));
        out += item.kind == Kind::Label ? "label" : "box";
        out += place;
        if (!item.text.empty()) out += " " + item.text;
        out += '\n';
    }
    for (const Shape& shape : shapes_) {
        // Indexed by the value of ShapeKind, so the order here must match the enum.
        static constexpr const char* names[] = {"line", "box", "sphere", "capsule", "point"};
        char place[160];
        // A box shows its size as the second triple, the other kinds their point b: "shape box
        // 0,0,0 1,2,3 r0".
        const glm::vec3 second = shape.kind == ShapeKind::Box ? shape.size : shape.b;
        std::snprintf(place, sizeof place, " %g,%g,%g %g,%g,%g r%g", static_cast<double>(shape.a.x),
                      static_cast<double>(shape.a.y), static_cast<double>(shape.a.z), static_cast<double>(second.x),
                      static_cast<double>(second.y), static_cast<double>(second.z), static_cast<double>(shape.radius));
        out += "shape ";
        out += names[static_cast<int>(shape.kind)];
        out += place;
        if (!shape.text.empty()) out += " " + shape.text;
        out += '\n';
    }
    return out;
}

}  // namespace engine
