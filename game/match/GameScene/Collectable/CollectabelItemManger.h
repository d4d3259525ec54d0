#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <glm/vec3.hpp>

namespace game {

/// The story level's pickups at deaths: by the level's chance and weights, a local coin pile or
/// ammunition box where an opponent died. One per story scene (`intance`, the first wins);
/// settled networked item drops become children of its object. Main loop only.
class CollectabelItemManger : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    static inline thread_local engine::Ref<CollectabelItemManger> intance;

    /// Called by the scene data's set-up; nothing to prepare.
    void SetupCollectableItems() {}
    /// Maybe leaves a pickup at `position` (a death), for this client's player only.
    void SpawnCollectableStoryMode(glm::vec3 position);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
