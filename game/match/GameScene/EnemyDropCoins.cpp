/*
 * Scatters copies of a coin template around the object's position, each on its own random arc.
 * OnDeath forwards to DropCoins, and both are registered by name in Serialize beside the tunable
 * fields. A coin gets one tween that moves it sideways and one that lifts it, and the lift's
 * completion callback starts the fall. The callbacks hold the coin and the start point by value,
 * so they read nothing from this component once started.
 */
#include <game/match/GameScene/EnemyDropCoins.h>

#include <engine/anim/Tweens.h>
#include <engine/core/Random.h>

#include <base/Log.h>

namespace game {

void EnemyDropCoins::Serialize(engine::Archive& a) {
    a.Field("coinPrefab", coinPrefab);
    a.Field("numberOfCoins", numberOfCoins);
    a.Field("spawnRadius", spawnRadius);
    a.Field("maxHeight", maxHeight);
    a.Field("minHeight", minHeight);
    a.Field("maxDuration", maxDuration);
    a.Field("minDuration", minDuration);
    a.Method("OnDeath", &EnemyDropCoins::OnDeath);
    a.Method("DropCoins", &EnemyDropCoins::DropCoins);
}

void EnemyDropCoins::OnDeath() { DropCoins(); }

void EnemyDropCoins::DropCoins() {
    if (!coinPrefab) {
        base::Log::Error("game.match", "'" + std::string(Name()) + "' drops coins but has no coin template");
        return;
    }
    const glm::vec3 start = GetTransform().Position();
    engine::Random& random = engine::Random::Shared();
    for (int i = 0; i < numberOfCoins; ++i) {
        const engine::Ref<engine::SceneObject> coin = engine::Clone(coinPrefab, start, glm::quat(1, 0, 0, 0));
        if (!coin) continue;
        const float height = random.Range(minHeight, maxHeight);
        const float seconds = random.Range(minDuration, maxDuration);
        // The two offsets are drawn independently, so the landing spots fill a square: with
        // spawnRadius 1 a coin can end at (1, 1), about 1.41 away.
        const float dx = random.Range(-spawnRadius, spawnRadius);
        const float dz = random.Range(-spawnRadius, spawnRadius);
        // Only x and z are written and y is read back, so this tween and the height tween can run
        // on the same coin without overwriting each other.
        engine::Tweens::Start(engine::Tweens::Value(coin, 0.0f, 1.0f, seconds, [coin, start, dx, dz](float k) {
                                  glm::vec3 p = coin->GetTransform().LocalPosition();
                                  p.x = start.x + dx * k;
                                  p.z = start.z + dz * k;
                                  coin->GetTransform().SetLocalPosition(p);
                              }).WithEase(engine::Ease::OutQuad));
        // Up by `height` above where it was dropped, then back down to that height.
        auto setHeight = [coin](float y) {
            glm::vec3 p = coin->GetTransform().LocalPosition();
            p.y = y;
            coin->GetTransform().SetLocalPosition(p);
        };
        // Rise and fall each take `seconds`, so the sideways move ends at the top of the hop: a
        // coin that drew 1.5 lands after about 3 seconds.
        engine::Tweens::Start(engine::Tweens::Value(coin, start.y, start.y + height, seconds, setHeight)
                                  .WithEase(engine::Ease::InQuad)
                                  .OnComplete([coin, start, height, seconds, setHeight] {
                                      engine::Tweens::Start(
                                          engine::Tweens::Value(coin, start.y + height, start.y, seconds, setHeight)
                                              .WithEase(engine::Ease::InQuad));
                                  }));
    }
}

}  // namespace game
