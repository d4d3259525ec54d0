#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>

namespace game {

/// A story coin pile, local to its client: it lasts `destroyInSecs` seconds (then shrinks away)
/// unless the local player walks into it first, which adds its coins to the player's collected
/// coins. Main loop only.
class GoldCoinCollectableSpawnPoint : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    int goldCoinsCount = 1;
    engine::Ref<engine::SceneObject> visualObject;
    float destroyDelay = 0.5f;
    engine::Ref<engine::Collider> triggerCollider;
    engine::ContentEvent<> OnCollectGoldCoinEvent;
    engine::Ref<engine::AudioClipAsset> splatSfx;
    engine::Ref<engine::AudioClipAsset> collectSfx;
    float destroyInSecs = 10.0f;

    /// Shrinks the pile to nothing in 0.5 s, then removes it.
    void DestroyCoin();
    [[nodiscard]] bool IsCollected() const noexcept { return collected_; }

protected:
    void OnStart() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    bool collected_ = false;
};

}  // namespace game
