/*
 * Draws a dashed line through a list of points and lets the dashes travel along it. OnFrame moves
 * dashOffset and marks the mesh as out of date; OnPopulateMesh then rebuilds every dash as a quad
 * from that offset and the points' present positions.
 */
#include <game/home/HomeScene/LevelMenu/UiLineMap.h>

#include <engine/content/Archive.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace game {

UiLineMap::UiLineMap() = default;
UiLineMap::~UiLineMap() = default;

namespace {

void AddQuad(ui::UiMesh& mesh, glm::vec2 start, glm::vec2 end, float thickness, engine::Color color) {
    const glm::vec2 along = end - start;
    const float length = glm::length(along);
    // A dash without length has no direction; zero is used instead of dividing by zero, and the
    // quad collapses to a point.
    const glm::vec2 d = length < 0.00001F ? glm::vec2(0) : along / length;
    // Half the thickness, at right angles to the dash. From (0,0) to (10,0) with thickness 2, p is
    // (0,1) and the corners lie at y -1 and 1.
    const glm::vec2 p = glm::vec2(-d.y, d.x) * (thickness / 2);
    const auto vertex = [&](glm::vec2 at) { return mesh.AddVertex(ui::UiVertex{at, color, glm::vec2(0)}); };
    const std::uint32_t first = vertex(start - p);
    (void)vertex(start + p);
    (void)vertex(end + p);
    (void)vertex(end - p);
    (void)mesh.AddTriangle(first, first + 1, first + 2);
    (void)mesh.AddTriangle(first, first + 2, first + 3);
}

}  // namespace

void UiLineMap::Serialize(engine::Archive& archive) {
    SerializeGraphic(archive);
    archive.Field("mappoints", mappoints);
    archive.Field("lineThickness", lineThickness);
    archive.Field("dashLength", dashLength);
    archive.Field("gapLength", gapLength);
    archive.Field("animationSpeed", animationSpeed);
    archive.Field("dashOffset", dashOffset);
}

void UiLineMap::OnFrame() {
    const float period = dashLength + gapLength;
    // Wraps the offset so it does not grow without end: with period 15, 14 + 2 becomes 1. The
    // check keeps fmod from a zero divisor.
    if (period > 0) dashOffset = std::fmod(dashOffset + animationSpeed * static_cast<float>(engine::Clock::Current().Delta()), period);
    // Marked even when the offset stands still, so the line follows points that move.
    SetVerticesDirty();
}

void UiLineMap::OnPopulateMesh(ui::UiMesh& mesh) {
    mesh.Clear();
    const engine::Ref<ui::Rect> own = Owner()->Get<ui::Rect>();
    if (mappoints.size() < 2 || !own || !Owner()->FindInParents<ui::Canvas>(true)) return;
    // Dashes shorter than nothing would never advance along the line.
    if (dashLength + gapLength <= 0) return;
    const engine::Color color = GetColor();
    for (std::size_t i = 0; i + 1 < mappoints.size(); ++i) {
        // A missing point drops the two segments that touch it; the others are still drawn.
        if (!mappoints[i] || !mappoints[i + 1]) continue;
        const glm::vec2 a = own->ScreenToLocal(mappoints[i]->WorldBox().Center());
        const glm::vec2 b = own->ScreenToLocal(mappoints[i + 1]->WorldBox().Center());
        const float length = glm::distance(a, b);
        if (length <= 0) continue;
        // Each segment starts its dashes anew from dashOffset. With length 22, offset 4, dash 10
        // and gap 5, dashes run 4 to 14 and 19 to 22, the last one clamped to the end.
        for (float at = dashOffset; at < length; at += dashLength + gapLength) {
            const float from = std::clamp(at / length, 0.0F, 1.0F);
            const float to = std::clamp((at + dashLength) / length, 0.0F, 1.0F);
            AddQuad(mesh, a + (b - a) * from, a + (b - a) * to, lineThickness, color);
        }
    }
}

}  // namespace game
