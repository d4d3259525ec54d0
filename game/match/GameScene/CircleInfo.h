#pragma once

#include <engine/content/Archive.h>

#include <glm/vec3.hpp>

namespace game {

/// One stage of the survival zone: how long it lasts, its circle, how fast the zone reaches it
/// and how hard it hurts a player outside. Only the first stage's centre comes from the scene;
/// the master draws the others when the match starts.
struct CircleInfo {
    float circleLifeTime = 0.0f;
    float circleRadius = 0.0f;
    float circleShrinkTime = 0.0f;
    int damagePerSec = 2;
    glm::vec3 circleCenter{0.0f};

    void Serialize(engine::Archive& a) {
        a.Field("circleLifeTime", circleLifeTime);
        a.Field("circleRadius", circleRadius);
        a.Field("circleShrinkTime", circleShrinkTime);
        a.Field("damagePerSec", damagePerSec);
        a.Field("circleCenter", circleCenter);
    }
};

}  // namespace game
