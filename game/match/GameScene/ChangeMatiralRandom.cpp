/*
 * Gives each listed renderer a material drawn at random from the list, when called by name or from
 * code. Draws are independent, so several renderers may get the same one.
 */
#include <game/match/GameScene/ChangeMatiralRandom.h>

#include <engine/content/Archive.h>
#include <engine/core/Random.h>

namespace game {

void ChangeMatiralRandom::Serialize(engine::Archive& a) {
    a.Field("materials", materials);
    a.Field("contaniers", contaniers);
    a.Method("RandomMatrials", &ChangeMatiralRandom::RandomMatrials);
}

void ChangeMatiralRandom::RandomMatrials() {
    if (materials.empty()) return;
    for (const engine::Ref<engine::Renderer>& renderer : contaniers) {
        const engine::Ref<engine::MaterialAsset>* pick = engine::Random::Shared().Element(materials);
        // An empty entry on either side leaves that renderer as it was.
        if (!renderer || !pick || !*pick) continue;
        // The first material slot is the renderer's material; any others stay.
        std::vector<std::shared_ptr<engine::Material>> slots = renderer->SharedMaterials();
        // A renderer without slots gets one, so that index 0 exists.
        if (slots.empty()) slots.resize(1);
        slots[0] = (*pick)->Shared();
        renderer->SetSharedMaterials(std::move(slots));
    }
}

}  // namespace game
