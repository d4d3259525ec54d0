#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

namespace game {

/// The world rectangle a map picture covers: the point shown at the picture's centre and the
/// world size along x (width) and z (length).
struct TerrainInfo {
    engine::Ref<engine::SceneObject> center;
    float width = 500.0f;
    float length = 500.0f;

    void Serialize(engine::Archive& a) {
        a.Field("center", center);
        a.Field("width", width);
        a.Field("length", length);
    }
};

}  // namespace game
