#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

namespace game {

/// A burst of coins where its object dies: each coin hops up and lands a little way off.
class EnemyDropCoins final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> coinPrefab;
    int numberOfCoins = 10;
    float spawnRadius = 1;
    float maxHeight = 4;
    float minHeight = 2;
    float maxDuration = 1.5f;
    float minDuration = 0.5f;

    void OnDeath();
    void DropCoins();

    void Serialize(engine::Archive& a);
};

}  // namespace game
