/*
 * Replaces the first material slot of the renderer on its own object with MyTeamMat at start,
 * leaving other slots alone.
 */
#include <game/match/GameScene/DeathMatchMatrialSwap.h>

#include <vector>

namespace game {

void DeathMatchMatrialSwap::OnStart() {
    m_Mesh = Get<engine::Renderer>();
    if (!m_Mesh || !MyTeamMat) return;
    std::vector<std::shared_ptr<engine::Material>> slots = m_Mesh->SharedMaterials();
    // A renderer without materials gets one slot, so that slots[0] exists.
    if (slots.empty()) slots.resize(1);
    slots[0] = MyTeamMat->Shared();
    m_Mesh->SetSharedMaterials(std::move(slots));
}

}  // namespace game
