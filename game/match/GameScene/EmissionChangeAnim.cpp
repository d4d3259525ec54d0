/*
 * Writes one emission value into the second material slot of a renderer, once, at start.
 */
#include <game/match/GameScene/EmissionChangeAnim.h>

#include <engine/content/Archive.h>

#include <base/Log.h>

namespace game {

void EmissionChangeAnim::Serialize(engine::Archive& a) {
    a.Field("mesh", mesh);
    a.Field("minIntensity", minIntensity);
    a.Field("maxIntensity", maxIntensity);
    a.Field("stepSize", stepSize);
}

void EmissionChangeAnim::OnStart() {
    base::Log::Info("game.match", "Start Intesity");
    // The count is tested first because slot 1 is indexed below; with fewer than two materials
    // that read would go past the end.
    if (!mesh || mesh->SharedMaterials().size() < 2) {
        base::Log::Error("game.match", "EmissionChangeAnim on '" + std::string(Name()) + "' needs a renderer with two materials");
        return;
    }
    const std::shared_ptr<engine::Material>& second = mesh->Materials()[1];
    if (second) second->SetFloat("_EmissionIntensity", 2.0f);
}

}  // namespace game
