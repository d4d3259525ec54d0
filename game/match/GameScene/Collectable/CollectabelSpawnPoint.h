#pragma once

#include <game/core/LevelScript/WorldRecords.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

#include <glm/vec3.hpp>

#include <vector>

namespace game {

/// An item drop point of a story level: when it starts on the master client, it places one
/// weighted collection's items as networked item drops at its offsets (wrapping round when the
/// collection has more entries than offsets). Main loop only.
class CollectabelSpawnPoint : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    bool useRandomFromGlobleList = true;
    std::vector<CollectableItemCollectionInfo> items;
    std::vector<glm::vec3> offsetList{{0, 1, 0}, {1, 1, 0}, {0, 1, -1}, {-1, 1, 0}, {0, 1, 1},
                                      {1, 1, 1}, {1, 1, -1}, {-1, 1, 1}, {-1, 1, -1}};

    void SpawnCollectable();

protected:
    void OnStart() override;
};

}  // namespace game
