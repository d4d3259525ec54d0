#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <cstdint>
#include <vector>

namespace game {

/// A team's spawn points as scene data of a survival map.
class TeamSpawnPoints final : public engine::Component {
public:
    void Serialize(engine::Archive& a) {
        a.Field("teamId", teamId);
        a.Field("spawnPoints", spawnPoints);
    }

    std::int64_t teamId = 0;
    std::vector<engine::Ref<engine::SceneObject>> spawnPoints;
};

}  // namespace game
