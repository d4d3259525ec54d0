/*
 * Draws a navigation path as a line, checking both ends every frame but searching again only after
 * one has moved far enough.
 */
#include <game/server/UI/NavmeshPathDraw.h>

#include <engine/navigation/NavMesh.h>

#include <glm/geometric.hpp>

namespace game {

namespace {

/// How far the ends move before the path is looked up again.
constexpr float kRedrawDistance = 0.25f;

}  // namespace

void NavmeshPathDraw::OnFrame() {
    if (!line_) line_ = Get<engine::LineRenderer>();
    if (!line_) return;
    const glm::vec3 from = GetTransform().Position();
    // Measured from the last search, not the last frame, so slow drift adds up: 0.1 per frame
    // triggers on the third.
    if (drawn_ && glm::distance(from, drawnFrom_) < kRedrawDistance && glm::distance(destination, drawnTo_) < kRedrawDistance) {
        return;
    }
    drawn_ = true;
    drawnFrom_ = from;
    drawnTo_ = destination;
    const engine::NavMeshPath path = engine::NavMesh::CalculatePath(from, destination);
    if (path.status == engine::NavPathStatus::None) {
        line_->SetPositionCount(0);
        return;
    }
    line_->SetPositions(path.corners);
}

}  // namespace game
