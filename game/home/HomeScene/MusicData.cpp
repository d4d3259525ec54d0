/*
 * Keeps a track as a name and two resource paths, and loads its clip or icon through ABResources
 * only when a caller asks.
 */
#include <game/home/HomeScene/MusicData.h>

#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <engine/content/Archive.h>

namespace game {

void MusicData::Serialize(engine::Archive& archive) {
    archive.Field("musicName", musicName);
    archive.Field("musicIconPath", musicIconPath);
    archive.Field("musicPath", musicPath);
}

engine::Ref<engine::AudioClipAsset> MusicData::musicClip() const {
    // An empty path means no asset and skips the lookup, so callers must test the returned
    // reference.
    if (musicPath.empty()) return {};
    return ABResources::Load<engine::AudioClipAsset>(musicPath);
}

engine::Ref<engine::SpriteAsset> MusicData::musicIcon() const {
    if (musicIconPath.empty()) return {};
    return ABResources::Load<engine::SpriteAsset>(musicIconPath);
}

}  // namespace game
