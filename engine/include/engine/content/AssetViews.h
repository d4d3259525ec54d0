#pragma once

#include <engine/core/Ref.h>

#include <memory>

namespace engine {

class AudioClipAsset;
class SpriteAsset;
struct SoundClip;
struct Sprite;

/// The clip a sound source plays for an audio asset; none for no asset.
[[nodiscard]] std::shared_ptr<const SoundClip> ClipOf(const Ref<AudioClipAsset>& asset);
/// The sprite an image shows for a sprite asset: its whole picture; none for no asset.
[[nodiscard]] std::shared_ptr<const Sprite> SpriteOf(const Ref<SpriteAsset>& asset);

}  // namespace engine
