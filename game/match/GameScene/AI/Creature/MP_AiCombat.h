#pragma once

#include <game/match/GameScene/AI/Creature/CreaturePlayer.h>

#include <character/AICombatController.h>
#include <character/Damage.h>
#include <engine/content/Archive.h>
#include <engine/core/Ref.h>


namespace game {

/// A creature's AI: the kit's combat AI that a bow hit knocks unconscious for
/// `unconsciousTime` seconds, during which it can be captured. Main loop only.
class MP_AiCombat : public kit::AICombatController {
public:
    void Serialize(engine::Archive& a);

    float unconsciousTime = 15.0f;
    bool isUnconscious = false;
    engine::Ref<CreaturePlayer> creature;

    /// A "Bow" hit on a conscious creature stuns it; anything else does nothing.
    void OnBowAttack(const kit::Damage& damage);
    /// Switches the brain (behaviour graph and this AI) on or off; on only where it thinks.
    void DisableEnableComponent(bool enabled);
    void OnReleafPain();
    virtual void TriggerUnconscious(bool value);
    virtual void TriggerRoarAnimation();

    MP_AiCombat() = default;
    MP_AiCombat(const MP_AiCombat& other) : kit::AICombatController(other), unconsciousTime(other.unconsciousTime) {}

protected:
    void OnStart() override;
    void OnDestroyed() override;

};

}  // namespace game
