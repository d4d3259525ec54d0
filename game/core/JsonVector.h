#pragma once

#include <base/Json.h>

#include <glm/vec3.hpp>

#include <cmath>

namespace game {

/// A position as the game sends it in JSON: "x", "y", "z", with every component equal to 0 left
/// out.
[[nodiscard]] inline base::Json ToJsonVector(glm::vec3 v) {
    base::Json out = base::Json::object();
    if (v.x != 0.0f) out["x"] = v.x;
    if (v.y != 0.0f) out["y"] = v.y;
    if (v.z != 0.0f) out["z"] = v.z;
    return out;
}

/// The reverse: a missing key reads as 0; nullopt-like failure is signalled through `ok`, which
/// turns false for a component that is not a finite number.
[[nodiscard]] inline glm::vec3 FromJsonVector(const base::Json& v, bool& ok) {
    glm::vec3 out{0.0f};
    const char* keys[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        const base::Json* c = base::json::Find(v, keys[i]);
        if (c == nullptr) continue;
        const auto d = base::json::AsDouble(*c);
        if (!d || !std::isfinite(*d) || std::abs(*d) > 1e7) {
            ok = false;
            continue;
        }
        out[i] = static_cast<float>(*d);
    }
    return out;
}

}  // namespace game
