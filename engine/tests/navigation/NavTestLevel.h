#pragma once

#include <engine/navigation/NavMesh.h>

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <optional>
#include <cstdlib>
#include <string>

namespace engine::test {

/// A 40 m x 40 m floor at y = 0 split by a wall along x = 0 (1 m thick, 3 m high) from
/// z = -20 to z = 10, so the two halves meet only through the gap at 10 < z < 20; a ramp
/// from x = 5 (y = 0) up to a platform at y = 2 (x 11..17, z -17..-11); and an island at
/// y = 5.5 that nothing connects to.
inline NavGeometry MakeWalledLevel() {
    NavGeometry g;
    g.AddQuad({-20, 0, -20}, {20, 0, 20});
    g.AddBox({0, 1.5f, -5}, {1, 3, 30}, kNavNotWalkable);
    const glm::vec3 p0{5, 0, -17}, p1{11, 2, -17}, p2{11, 2, -11}, p3{5, 0, -11};
    g.AddTriangle(p0, p3, p2);
    g.AddTriangle(p0, p2, p1);
    g.AddBox({14, 1, -14}, {6, 2, 6});
    g.AddBox({-14, 5, 14}, {4, 1, 4});
    return g;
}

/// The walled level baked once per test program with the default settings.
inline const std::optional<NavMeshData>& WalledLevel() {
    static const std::optional<NavMeshData> level = [] {
        std::string error;
        std::optional<NavMeshData> data = NavMeshData::Bake(MakeWalledLevel(), NavBakeSettings{}, error);
        if (!data) ADD_FAILURE() << "the walled level does not bake: " << error;
        return data;
    }();
    return level;
}

}  // namespace engine::test
