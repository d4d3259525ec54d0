#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace game {

class CreaturePlayer;

/// The capture volume of a creature: a trigger tagged "Enemy" that the local player's special
/// action looks for.
class CaptureCreatureTrigger : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<CreaturePlayer> creaturePlayer;

protected:
    void OnStart() override;
};

}  // namespace game
