/*
 * Adds a kick to a target rotation at each shot and lets the applied rotation chase it. RecoilFire
 * changes only the target and the speeds; OnFrame pulls the target towards zero, moves the current
 * rotation after it and writes the result to the transform.
 */
#include <game/player/PlayerTargetAutoShoot/Recoil.h>

#include <engine/core/Clock.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

/// Moves `from` towards `to` by `t` turning the direction and blending the length.
glm::vec3 SlerpVector(glm::vec3 from, glm::vec3 to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const float a = glm::length(from);
    const float b = glm::length(to);
    // A zero vector has no direction to turn, as when the first kick starts from rest, so the
    // blend is linear.
    if (a < 1e-6f || b < 1e-6f) return from + (to - from) * t;
    const glm::vec3 da = from / a;
    const glm::vec3 db = to / b;
    const float cosine = std::clamp(glm::dot(da, db), -1.0f, 1.0f);
    const float angle = std::acos(cosine);
    const float length = a + (b - a) * t;
    // Near 0 or 180 degrees the sine below approaches zero and cannot be divided by. The tiny
    // offset keeps normalize from receiving a zero vector when opposite directions cancel at t =
    // 0.5.
    if (angle < 1e-4f || std::abs(angle - 3.14159265f) < 1e-4f) return glm::normalize(da + (db - da) * t + 1e-9f) * length;
    const float s = std::sin(angle);
    // From (1,0,0) to (0,2,0) at t = 0.5 the direction is (0.71,0.71,0) and the length 1.5, giving
    // about (1.06,1.06,0).
    const glm::vec3 dir = da * (std::sin((1.0f - t) * angle) / s) + db * (std::sin(t * angle) / s);
    return dir * length;
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

void Recoil::Serialize(engine::Archive& a) {
    a.Field("snappiness", snappiness);
    a.Field("returnSpeed", returnSpeed);
}

void Recoil::RecoilFire(float recoilX, float recoilY, float recoilZ, float aimRecoilX, float aimRecoilY, float aimRecoilZ,
                        float newSnappiness, float newReturnSpeed, bool usingScope) {
    for (const float v : {recoilX, recoilY, recoilZ, aimRecoilX, aimRecoilY, aimRecoilZ, newSnappiness, newReturnSpeed}) {
        // One bad number drops the whole shot before anything is stored; a NaN in targetRotation
        // would never decay.
        if (!Finite(v)) return;
    }
    snappiness = newSnappiness;
    returnSpeed = newReturnSpeed;
    const float x = usingScope ? aimRecoilX : recoilX;
    const float y = std::abs(usingScope ? aimRecoilY : recoilY);
    const float z = std::abs(usingScope ? aimRecoilZ : recoilZ);
    engine::Random& random = engine::Random::Shared();
    // Kicks add up over quick shots. X keeps its sign, while a y of 2 gives a random turn between
    // -2 and 2.
    targetRotation.x += x;
    targetRotation.y += random.Range(-y, y);  // drawn before z
    targetRotation.z += random.Range(-z, z);
}

void Recoil::OnFrame() {
    const engine::Clock& clock = engine::Clock::Current();
    // The clamp makes a long frame land on zero instead of overshooting to the other side.
    const float k = std::clamp(returnSpeed * static_cast<float>(clock.Delta()), 0.0f, 1.0f);
    targetRotation += (glm::vec3(0.0f) - targetRotation) * k;
    currentRotaion = SlerpVector(currentRotaion, targetRotation, snappiness * static_cast<float>(clock.FixedStep()));
    GetTransform().SetLocalRotation(glm::quat(glm::radians(currentRotaion)));
}

}  // namespace game
