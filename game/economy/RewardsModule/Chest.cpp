/*
 * Answers the chest's animation events with its particle effects and plays the opening animation;
 * the animator is looked up once in OnStart, and an effect or animator that is not set is passed
 * over without an error.
 */
#include <game/economy/RewardsModule/Chest.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

namespace game {

void Chest::Serialize(engine::Archive& a) {
    a.Field("chestType", chestType);
    a.Field("dust", dust);
    a.Field("OpenParticle", OpenParticle);
    a.Method("ChestLanded", &Chest::ChestLanded);
    a.Method("chestOpenVfx", &Chest::chestOpenVfx);
    a.Method("playChestAnim", &Chest::playChestAnim);
}

void Chest::OnStart() { chestAnim = Owner()->Get<engine::Animator>(); }

void Chest::ChestLanded() {
    if (dust) dust->Play();
}

void Chest::chestOpenVfx() {
    if (OpenParticle) OpenParticle->Play();
}

void Chest::playChestAnim() {
    if (chestAnim) chestAnim->Play("Chest");
}

}  // namespace game
