#include <engine/core/DebugOverlay.h>

#include <cstdio>

namespace engine {

std::string DebugOverlay::Dump() const {
    std::string out;
    for (const Item& item : items_) {
        if (item.kind == Kind::Path) {
            out += "path";
            for (const glm::vec3& p : item.points) {
                char point[96];
                std::snprintf(point, sizeof point, " %g,%g,%g", static_cast<double>(p.x), static_cast<double>(p.y),
                              static_cast<double>(p.z));
                out += point;
            }
            if (!item.text.empty()) out += " " + item.text;
            out += '\n';
            continue;
        }
        char place[96];
        std::snprintf(place, sizeof place, " %g,%g %gx%g", static_cast<double>(item.rect.x),
                      static_cast<double>(item.rect.y), static_cast<double>(item.rect.width),
                      static_cast<double>(item.rect.height));
        out += item.kind == Kind::Label ? "label" : "box";
        out += place;
        if (!item.text.empty()) out += " " + item.text;
        out += '\n';
    }
    return out;
}

}  // namespace engine
