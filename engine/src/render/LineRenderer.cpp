/*
 * Stores a line's look and its points, and hands the points out in world space on request. Indices
 * are checked on each read and write: a bad one logs a warning and yields the zero point or
 * changes nothing, so callers need not stop.
 */
#include <engine/render/LineRenderer.h>

#include <engine/core/Transform.h>

#include <base/Log.h>

#include <string>

namespace engine {
namespace {

constexpr std::string_view kContext = "engine.line";

}  // namespace

void LineRenderer::Serialize(Archive& a) {
    a.Field("useWorldSpace", useWorldSpace);
    a.Field("loop", loop);
    a.Field("startWidth", startWidth);
    a.Field("endWidth", endWidth);
    a.Field("startColor", startColor);
    a.Field("endColor", endColor);
    a.Field("positions", positions_);
}

void LineRenderer::OnFieldsRead() {
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(startWidth >= 0.0f)) startWidth = 0.0f;
    if (!(endWidth >= 0.0f)) endWidth = 0.0f;
}

void LineRenderer::SetPositionCount(int count) {
    if (count < 0) {
        base::Log::Warning(kContext, "position count " + std::to_string(count) + " taken as 0");
        count = 0;
    }
    // Points that remain keep their values, added ones start at zero, and shrinking drops the
    // tail.
    positions_.resize(static_cast<std::size_t>(count), glm::vec3(0.0f));
}

glm::vec3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= PositionCount()) {
        base::Log::Warning(kContext, "point " + std::to_string(index) + " of " + std::to_string(PositionCount()) +
                                         " does not exist");
        return glm::vec3(0.0f);
    }
    return positions_[static_cast<std::size_t>(index)];
}

void LineRenderer::SetPosition(int index, glm::vec3 position) {
    if (index < 0 || index >= PositionCount()) {
        base::Log::Warning(kContext, "point " + std::to_string(index) + " of " + std::to_string(PositionCount()) +
                                         " does not exist; nothing set");
        return;
    }
    positions_[static_cast<std::size_t>(index)] = position;
}

void LineRenderer::SetPositions(std::span<const glm::vec3> positions) { positions_.assign(positions.begin(), positions.end()); }

glm::vec3 LineRenderer::WorldPosition(int index) const {
    const glm::vec3 p = GetPosition(index);
    // Stored points are local to the object unless useWorldSpace is set. A bad index in local mode
    // therefore gives the object's own origin in world space, not the world origin.
    return useWorldSpace ? p : GetTransform().TransformPoint(p);
}

}  // namespace engine
