#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

/// The four values of one shake, as weapons and scenes keep them.
struct CameraShakeValues {
    float magnitude = 0.0f;  ///< strength: degrees of turn (times the rotation influence)
    float roughness = 0.0f;  ///< speed of the motion: swings per second, about
    float fadeIn = 0.0f;     ///< seconds to grow to full strength
    float fadeOut = 0.0f;    ///< seconds to die away after that
    void Serialize(Archive& a);
};

/// Shakes its object (a camera, or the pivot it hangs from) by smooth noise on its local pose.
/// Each shake grows over its fade-in, then dies away over its fade-out; shakes add up. The
/// pose underneath is kept: when something else moves the object while it shakes, that is the
/// new pose to shake about, and when the last shake ends the object stands exactly on it.
/// Shakers step in the frame's late phase after the camera rig, on scaled time unless
/// `unscaledTime`.
class CameraShaker final : public Component {
public:
    /// Scales the noise into a local offset (world units per unit of magnitude).
    glm::vec3 positionInfluence{0.15f};
    /// Scales the noise into local turns (degrees per unit of magnitude).
    glm::vec3 rotationInfluence{1.0f};
    bool unscaledTime = false;

    /// Starts one shake. Negative or non-finite values count as 0; a shake with no fade at
    /// all ends at once.
    void ShakeOnce(float magnitude, float roughness, float fadeInTime, float fadeOutTime);
    void ShakeOnce(const CameraShakeValues& values) {
        ShakeOnce(values.magnitude, values.roughness, values.fadeIn, values.fadeOut);
    }
    /// Shakes still running.
    [[nodiscard]] std::size_t ActiveShakes() const noexcept { return shakes_.size(); }
    /// The live shaker of this client: the last one made active that still is; empty when
    /// none is.
    [[nodiscard]] static Ref<CameraShaker> Instance();

    /// One step of `delta` seconds (the frame calls it with the chosen clock's delta).
    void Step(float delta);

    void Serialize(Archive& a);

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    struct Shake {
        float magnitude = 0.0f;
        float roughness = 0.0f;
        float fadeIn = 0.0f;
        float fadeOut = 0.0f;
        float fade = 0.0f;  // current strength 0..1
        bool growing = true;
        float tick = 0.0f;  // noise time
        std::uint32_t seed = 0;
    };
    void Restore();

    std::vector<Shake> shakes_;
    // The pose underneath the shake, and what the shake last wrote over it.
    glm::vec3 restPosition_{0.0f};
    glm::quat restRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 writtenPosition_{0.0f};
    glm::quat writtenRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    bool applied_ = false;
};

}  // namespace engine
