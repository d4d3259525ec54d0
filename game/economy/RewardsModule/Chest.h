#pragma once

#include <game/core/LevelScript/WorldRecords.h>

#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/render/ParticleSystem.h>

namespace engine {
class Archive;
}

namespace game {

/// The chest model of the reward reveal; its animation's events land here.
class Chest final : public engine::Component {
public:
    ChestType chestType = ChestType::Common;
    /// Taken from the same object when the chest starts.
    engine::Ref<engine::Animator> chestAnim;
    engine::Ref<engine::ParticleSystem> dust;
    engine::Ref<engine::ParticleSystem> OpenParticle;

    /// The chest touched the ground: the dust, when there is any.
    void ChestLanded();
    void chestOpenVfx();
    /// Plays the opening state "Chest".
    void playChestAnim();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
