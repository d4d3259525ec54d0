#pragma once

#include <engine/core/Component.h>
#include <engine/core/Routine.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// A plain random shake of the object's local rotation; the caller starts the routine.
class CameraShake final : public engine::Component {
public:
    /// Each frame for `duration` seconds: random Euler angles of up to `magnitude` degrees per
    /// axis; then the rotation it had before. A duration of 0 or less only restores.
    engine::Routine Shake(float duration, float magnitude);

    void Serialize(engine::Archive& /*a*/) {}
};

}  // namespace game
