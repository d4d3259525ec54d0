#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

#include <glm/vec3.hpp>

namespace game {

/// Kicks the object it sits on by a random rotation at each shot and springs it back to rest.
/// Main loop only.
class Recoil : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    /// Degrees: the rotation applied now, and where the kick points.
    glm::vec3 currentRotaion{0.0f};
    glm::vec3 targetRotation{0.0f};
    /// How fast the applied rotation follows the target, and the target returns to zero.
    float snappiness = 6.0f;
    float returnSpeed = 2.0f;

    void RecoilFire(float recoilX, float recoilY, float recoilZ, float aimRecoilX, float aimRecoilY, float aimRecoilZ,
                    float snappiness, float returnSpeed, bool usingScope);

protected:
    void OnFrame() override;
};

}  // namespace game
