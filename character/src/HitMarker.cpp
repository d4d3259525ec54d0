/*
 * Animates a marker that pops up on a hit, grows from minSize to maxSize and fades out. Play
 * restarts the animation, OnFrame advances it, and both push size_ and color_ to the object
 * through Apply.
 */
#include <character/HitMarker.h>

#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <algorithm>
#include <cmath>

namespace kit {

void HitMarker::Serialize(engine::Archive& a) {
    a.Field("normalColor", normalColor);
    a.Field("lastHitColor", lastHitColor);
    a.Field("minSize", minSize);
    a.Field("maxSize", maxSize);
    a.Field("animationTime", animationTime);
    a.Field("hitSound", hitSound);
    a.Field("lastHitSound", lastHitSound);
    a.Method("Play", &HitMarker::Play);
}

void HitMarker::OnStart() {
    if (!std::isfinite(animationTime) || animationTime <= 0.0f) animationTime = 0.3f;
    if (!std::isfinite(minSize) || minSize < 0.0f) minSize = 0.5f;
    // Checked after minSize, because the repaired minimum is the lower bound here.
    if (!std::isfinite(maxSize) || maxSize < minSize) maxSize = minSize;
    // A Play that came before OnStart is already showing, so it must not be hidden.
    if (!playing_) {
        size_ = minSize;
        color_ = normalColor.WithAlpha(0.0f);
        Apply();
    }
}

void HitMarker::Play(bool lastHit) {
    playing_ = true;
    time_ = 0.0f;
    size_ = minSize;
    color_ = lastHit ? lastHitColor : normalColor;
    // A last hit without its own sound falls back to hitSound.
    const engine::Ref<engine::SoundSource>& sound = lastHit && lastHitSound ? lastHitSound : hitSound;
    if (sound) sound->Play();
    Apply();
}

void HitMarker::OnFrame() {
    if (!playing_) return;
    time_ += static_cast<float>(engine::Clock::Current().Delta());
    // The floor prevents a division by zero if animationTime is changed after OnStart.
    const float duration = std::max(animationTime, 1e-3f);
    const float t = std::clamp(time_ / duration, 0.0f, 1.0f);
    // With time 0.3 and sizes 0.5 to 1, at 0.225 s t is 0.75, the size 0.875 and the alpha 0.5.
    size_ = minSize + (maxSize - minSize) * t;
    // Full strength for the first half, gone at the end.
    const float alpha = t <= 0.5f ? 1.0f : std::max(0.0f, 1.0f - (t - 0.5f) * 2.0f);
    color_ = color_.WithAlpha(alpha);
    if (t >= 1.0f) playing_ = false;
    Apply();
}

void HitMarker::Apply() {
    GetTransform().SetLocalScale(glm::vec3(size_));
    if (const auto graphic = Get<ui::Graphic>()) graphic->SetColor(color_);
}

}  // namespace kit
