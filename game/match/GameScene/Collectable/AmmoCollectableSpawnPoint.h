#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>

namespace game {

/// A story ammunition box, local to its client: the local player walking into it gets
/// `gunAmmoRoundCount` clips for the weapon of its first equip area (nothing without one); the
/// box stays until taken. Main loop only.
class AmmoCollectableSpawnPoint : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    int gunAmmoRoundCount = 1;
    engine::Ref<engine::SceneObject> visualObject;
    float destroyDelay = 0.5f;
    engine::Ref<engine::Collider> triggerCollider;
    engine::ContentEvent<> OnCollectAmmoEvent;
    engine::Ref<engine::AudioClipAsset> spawnSfx;
    engine::Ref<engine::AudioClipAsset> collectSfx;

    [[nodiscard]] bool IsCollected() const noexcept { return collected_; }

protected:
    void OnTriggerEnter(engine::Collider& other) override;

private:
    bool collected_ = false;
};

}  // namespace game
