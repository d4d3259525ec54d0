#pragma once

#include <character/DamageReceiver.h>
#include <character/HealthController.h>

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>

namespace engine {
class Archive;
}

namespace game {

/// On a character's hit zone: the hit that finds the character dead there shows the HUD's
/// head-shot banner, once per character.
class HeadshotEffect final : public engine::Component {
public:
    engine::Ref<kit::HealthController> playerHealthController;
    bool isHeadshot = false;

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    void OnDamage(const kit::Damage& damage);

    engine::Ref<kit::DamageReceiver> receiver_;
    engine::ListenerId listener_{};
};

}  // namespace game
