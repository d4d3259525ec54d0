#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <string>

namespace game {

/// A named spawn place of the scene; marked once something was placed there.
struct StaticSpawnPoint {
    std::string id;
    engine::Ref<engine::SceneObject> spawnPoint;
    bool isSpawned = false;

    void Serialize(engine::Archive& a) {
        a.Field("id", id);
        a.Field("spawnPoint", spawnPoint);
        a.Field("isSpawned", isSpawned);
    }
};

}  // namespace game
