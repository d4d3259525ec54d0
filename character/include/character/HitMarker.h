#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/render/Color.h>

#include <engine/sound/SoundComponents.h>

namespace kit {

/// The marker on the aim overlay that flashes when a shot hits: it grows from `minSize` to
/// `maxSize` over `animationTime` and fades out over the second half, in the last-hit colour
/// (and sound) for a kill. The object's local scale carries the size and an image on it the
/// colour. Main loop only.
class HitMarker : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    engine::Color normalColor = engine::Color::White();
    engine::Color lastHitColor{1.0f, 0.0f, 0.0f, 1.0f};
    float minSize = 0.5f;
    float maxSize = 1.0f;
    float animationTime = 0.3f;
    /// Sound sources (with their clips) played for a hit and for a kill, when set.
    engine::Ref<engine::SoundSource> hitSound;
    engine::Ref<engine::SoundSource> lastHitSound;

    /// Starts the flash again from the start.
    virtual void Play(bool lastHit);
    [[nodiscard]] bool IsPlaying() const noexcept { return playing_; }
    [[nodiscard]] float CurrentSize() const noexcept { return size_; }
    [[nodiscard]] engine::Color CurrentColor() const noexcept { return color_; }

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    void Apply();

    engine::Color color_ = engine::Color::White();
    float size_ = 0.5f;
    float time_ = 0.0f;
    bool playing_ = false;
};

}  // namespace kit
