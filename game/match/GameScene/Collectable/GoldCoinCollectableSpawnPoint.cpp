/*
 * Runs a coin pile from landing to removal, and holds the two helpers that the ammunition box
 * shares. OnStart sets a timer that shrinks the pile away; OnTriggerEnter credits the coins,
 * cancels that timer and ends through FinishPickup instead. The timer is known by the name
 * "DestroyCoin", which must be the same where it is set and cancelled.
 */
#include <game/match/GameScene/Collectable/GoldCoinCollectableSpawnPoint.h>

#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/Collectable/LocalPickupTaker.h>

#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>

namespace game {

engine::Ref<MyPlayerController> LocalPickupTaker(engine::Collider& other) {
    const engine::Ref<engine::SceneObject> object = other.Owner();
    if (!object) return {};
    // The character's capsule is an untagged part of the player's object, which carries the tag.
    const engine::Ref<MyPlayerController> player = object->FindInParents<MyPlayerController>(true);
    // A collider that carries the tag itself returns whatever controller was found, possibly none,
    // so callers must test the result.
    if (object->Tag() == "Player") return player;
    return player && player->Owner()->Tag() == "Player" ? player : engine::Ref<MyPlayerController>();
}

void FinishPickup(const engine::Ref<engine::SceneObject>& pickup, const engine::Ref<engine::SceneObject>& visual,
                  const engine::Ref<engine::Collider>& trigger, float delay) {
    // The object itself stays for the delay, so it must stop being seen and touched now. Either
    // reference may be unset, and a negative delay counts as 0.
    if (visual) visual->SetActive(false);
    if (trigger) trigger->SetEnabled(false);
    engine::Destroy(pickup, std::max(delay, 0.0f));
}

void GoldCoinCollectableSpawnPoint::Serialize(engine::Archive& a) {
    a.Field("goldCoinsCount", goldCoinsCount);
    a.Field("visualObject", visualObject);
    a.Field("destroyDelay", destroyDelay);
    a.Field("triggerCollider", triggerCollider);
    a.Field("OnCollectGoldCoinEvent", OnCollectGoldCoinEvent);
    a.Field("splatSfx", splatSfx);
    a.Field("collectSfx", collectSfx);
    a.Field("destroyInSecs", destroyInSecs);
    a.Method("DestroyCoin", &GoldCoinCollectableSpawnPoint::DestroyCoin);
}

void GoldCoinCollectableSpawnPoint::OnStart() {
    if (splatSfx) GameManager::PlaySFXSound(engine::ClipOf(splatSfx), 1.0f);
    const engine::Ref<GoldCoinCollectableSpawnPoint> self(this);
    Schedule("DestroyCoin", destroyInSecs, [self] { self->DestroyCoin(); });
}

void GoldCoinCollectableSpawnPoint::DestroyCoin() {
    // The completion callback holds the object rather than this component, and tests it because
    // the pile can still be collected, and so removed, while it shrinks.
    const engine::Ref<engine::SceneObject> pile = Owner();
    (void)engine::Tweens::Start(engine::Tweens::Scale(pile, glm::vec3(0.0f), 0.5f).OnComplete([pile] {
        if (pile) engine::Destroy(pile);
    }));
}

void GoldCoinCollectableSpawnPoint::OnTriggerEnter(engine::Collider& other) {
    if (collected_) return;
    const engine::Ref<MyPlayerController> player = LocalPickupTaker(other);
    if (!player) return;
    // Guards against paying twice when several colliders of one character enter.
    collected_ = true;
    if (collectSfx) GameManager::PlaySFXSound(engine::ClipOf(collectSfx), 1.0f);
    player->collectedGoldCoins += goldCoinsCount;
    OnCollectGoldCoinEvent.Raise();
    if (const engine::Ref<LevelUI> ui = LevelUI::instance) ui->ShowItemCollected(goldCoinsCount, "Coin collected!");
    // A pile taken at 9.8 s with the default times is removed at 10.3 s; left running, the 10 s
    // timer would start the shrink in between.
    CancelScheduled("DestroyCoin");
    FinishPickup(Owner(), visualObject, triggerCollider, destroyDelay);
}

}  // namespace game
