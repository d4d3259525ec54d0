/*
 * Samples the object's position on a repeating timer and adds up the gaps between the kept samples
 * when the total is asked for.
 */
#include <game/match/GameScene/WalkDistanceCalculater.h>

#include <engine/content/Archive.h>
#include <engine/content/Scene.h>
#include <engine/content/Scenes.h>

#include <glm/geometric.hpp>

namespace game {

void WalkDistanceCalculater::Serialize(engine::Archive& a) {
    a.Field("reportTimeInterval", reportTimeInterval);
    a.Field("ignoreDistance", ignoreDistance);
    a.Method("ReportPosition", &WalkDistanceCalculater::ReportPosition);
}

void WalkDistanceCalculater::OnStart() {
    const engine::Ref<engine::Scene> scene = engine::Scenes::Active();
    if (scene && scene->Name() == "HomeScene") return;
    points = {GetTransform().Position()};
    Schedule("ReportPosition", reportTimeInterval);
}

void WalkDistanceCalculater::ReportPosition() {
    const glm::vec3 here = GetTransform().Position();
    // Compares with the last kept point, so slow movement still counts: with a limit of 1, a move
    // of 0.6 is skipped, but 1.2 is kept.
    if (points.empty() || glm::distance(here, points.back()) > ignoreDistance) points.push_back(here);
    // Each report books the next one.
    Schedule("ReportPosition", reportTimeInterval);
}

float WalkDistanceCalculater::totalWalkedDistance() const {
    float total = 0;
    for (std::size_t i = 1; i < points.size(); ++i) total += glm::distance(points[i - 1], points[i]);
    return total;
}

}  // namespace game
