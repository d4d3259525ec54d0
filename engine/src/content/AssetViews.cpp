/*
 * Makes small, immutable shared descriptions of loaded assets, a name and length for an audio clip
 * and a name and zero-based rectangle for a sprite; a null asset gives null, and each call
 * allocates a new object.
 */
#include <engine/content/AssetViews.h>

#include <engine/content/Asset.h>
#include <engine/render/Texture.h>
#include <engine/sound/Sound.h>

#include <utility>

namespace engine {

std::shared_ptr<const SoundClip> ClipOf(const Ref<AudioClipAsset>& asset) {
    if (!asset) return nullptr;
    return std::make_shared<const SoundClip>(SoundClip{asset->Name(), static_cast<float>(asset->Length())});
}

std::shared_ptr<const Sprite> SpriteOf(const Ref<SpriteAsset>& asset) {
    if (!asset) return nullptr;
    Sprite sprite;
    sprite.name = asset->Name();
    sprite.rect = {0.0f, 0.0f, static_cast<float>(asset->Width()), static_cast<float>(asset->Height())};
    return std::make_shared<const Sprite>(std::move(sprite));
}

}  // namespace engine
