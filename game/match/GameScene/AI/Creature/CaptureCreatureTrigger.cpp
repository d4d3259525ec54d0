/*
 * Puts a creature's capture volume on the "Triggers" layer and tags it "Enemy" when it starts.
 */
#include <game/match/GameScene/AI/Creature/CaptureCreatureTrigger.h>

#include <game/match/GameScene/AI/Creature/CreaturePlayer.h>

#include <engine/core/TagsAndLayers.h>
#include <engine/core/SceneObject.h>

namespace game {

void CaptureCreatureTrigger::Serialize(engine::Archive& a) { a.Field("creaturePlayer", creaturePlayer); }

void CaptureCreatureTrigger::OnStart() {
    const int layer = engine::Layers::Current().NameToLayer("Triggers");
    // A negative index means the layer is not defined; the object then keeps its own.
    if (layer >= 0) Owner()->SetLayer(layer);
    Owner()->SetTag("Enemy");
}

}  // namespace game
