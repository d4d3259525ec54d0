/*
 * Turns shake requests into small noisy offsets on an object's local pose. ShakeOnce queues a
 * shake; a late-frame system steps the enabled shakers, and Step sums the running shakes, writes
 * rest pose plus offset to the transform and remembers what it wrote. The next step compares the
 * transform with that record to tell its own offset from a move made elsewhere. When the last
 * shake ends, or the shaker is switched off, Restore puts the rest pose back.
 */
#include <engine/render/CameraShake.h>

#include "core/ActiveComponents.h"
#include "render/SmoothNoise.h"

#include <engine/core/Clock.h>
#include <engine/core/Random.h>
#include <engine/core/Transform.h>

#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

void Install(Client& client);

std::vector<Ref<CameraShaker>>& Shakers() { return detail::ActiveComponents<CameraShaker>(&Install); }

void Install(Client& client) {
    // Late phase, after the camera rig (order 0) has placed the camera for this frame.
    Client* c = &client;
    client.AddSystem(FramePhase::LateFrame, "camera shake", [c] {
        const Clock& clock = c->GetClock();
        const std::vector<Ref<CameraShaker>> shakers = Shakers();  // a copy: steps may deactivate
        for (const Ref<CameraShaker>& s : shakers) {
            if (s && s->IsActiveAndEnabled()) {
                s->Step(static_cast<float>(s->unscaledTime ? clock.UnscaledDelta() : clock.Delta()));
            }
        }
    }, 100);
}

// NaN and infinity become 0 just as negatives do, so one bad argument cannot spread into a fade or
// the pose.
float NonNegative(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

}  // namespace

void CameraShakeValues::Serialize(Archive& a) {
    a.Field("magnitude", magnitude);
    a.Field("roughness", roughness);
    a.Field("fadeIn", fadeIn);
    a.Field("fadeOut", fadeOut);
}

void CameraShaker::Serialize(Archive& a) {
    a.Field("positionInfluence", positionInfluence);
    a.Field("rotationInfluence", rotationInfluence);
    a.Field("unscaledTime", unscaledTime);
}

void CameraShaker::ShakeOnce(float magnitude, float roughness, float fadeInTime, float fadeOutTime) {
    Shake shake;
    shake.magnitude = NonNegative(magnitude);
    shake.roughness = NonNegative(roughness);
    shake.fadeIn = NonNegative(fadeInTime);
    shake.fadeOut = NonNegative(fadeOutTime);
    // Without a fade-in the shake starts at full strength, already in its fading phase. A shake
    // that is still growing therefore has a fadeIn above 0, which Step relies on when it divides
    // by it.
    if (shake.fadeIn <= 0.0f) {
        shake.fade = 1.0f;
        shake.growing = false;
    }
    if (!shake.growing && shake.fadeOut <= 0.0f) return;  // no time to shake in
    Random& random = Random::Shared();
    // A random seed and start tick keep shakes queued together from moving in step.
    shake.seed = random.NextUInt32();
    shake.tick = random.Range(0.0f, 1000.0f);
    shakes_.push_back(shake);
}

void CameraShaker::Step(float delta) {
    if (shakes_.empty() && !applied_) return;
    if (!std::isfinite(delta) || delta < 0.0f) delta = 0.0f;
    Transform& t = GetTransform();
    // Moved or turned by someone else since the last step: shake about the new pose.
    if (!applied_ || t.LocalPosition() != writtenPosition_) restPosition_ = t.LocalPosition();
    if (!applied_ || t.LocalRotation() != writtenRotation_) restRotation_ = t.LocalRotation();
    glm::vec3 offset{0.0f};
    glm::vec3 turn{0.0f};
    for (Shake& s : shakes_) {
        const float amplitude = s.magnitude * s.fade;
        const glm::vec3 noise{detail::SmoothNoise(s.tick, s.seed), detail::SmoothNoise(s.tick, s.seed + 1),
                              detail::SmoothNoise(s.tick, s.seed + 2)};
        offset += noise * amplitude * positionInfluence;
        turn += noise * amplitude * rotationInfluence;
        s.tick += delta * s.roughness;
        if (s.growing) {
            s.fade += delta / s.fadeIn;
            if (s.fade >= 1.0f) {
                s.fade = 1.0f;
                s.growing = false;
            }
        } else {
            // With fadeOut 0.5 and delta 0.1 the fade loses 0.2 a step, so about five steps end
            // it; without a fadeOut it ends at once.
            s.fade = s.fadeOut > 0.0f ? s.fade - delta / s.fadeOut : 0.0f;
        }
    }
    std::erase_if(shakes_, [](const Shake& s) { return !s.growing && s.fade <= 0.0f; });
    if (shakes_.empty()) {
        Restore();
        return;
    }
    t.SetLocalPosition(restPosition_ + offset);
    // The turn is in degrees and multiplies on the right, so it acts about the rested object's own
    // axes.
    t.SetLocalRotation(restRotation_ * glm::quat(glm::radians(turn)));
    // Keeping the values passed in instead could make the next step see a move that nobody made,
    // and the offset would creep into the rest pose.
    writtenPosition_ = t.LocalPosition();  // as the transform keeps them (it normalises)
    writtenRotation_ = t.LocalRotation();
    applied_ = true;
}

void CameraShaker::Restore() {
    if (!applied_) return;
    applied_ = false;
    Transform& t = GetTransform();
    // Position and rotation are judged apart: whichever was changed elsewhere since the last step
    // keeps its new value.
    if (t.LocalPosition() == writtenPosition_) t.SetLocalPosition(restPosition_);
    if (t.LocalRotation() == writtenRotation_) t.SetLocalRotation(restRotation_);
}

Ref<CameraShaker> CameraShaker::Instance() {
    const std::vector<Ref<CameraShaker>>& shakers = Shakers();
    // Searches from the back, where OnActivate appends, so a later activation wins.
    for (auto it = shakers.rbegin(); it != shakers.rend(); ++it) {
        if (*it && (*it)->IsActiveAndEnabled()) return *it;
    }
    return {};
}

void CameraShaker::OnActivate() { Shakers().emplace_back(this); }

void CameraShaker::OnDeactivate() {
    detail::Leave(Shakers(), this);
    shakes_.clear();
    Restore();  // a switched-off shaker leaves the object on its own pose
}

}  // namespace engine
