#pragma once

#include <engine/content/Asset.h>
#include <engine/core/Ref.h>

#include <string>

namespace engine {
class Archive;
}

namespace game {

/// One track of the hub's music list.
struct MusicData {
    std::string musicName = "Map";
    std::string musicIconPath;
    std::string musicPath;

    /// The clip at `musicPath` (built-in resources, then the loaded bundles); empty when none.
    [[nodiscard]] engine::Ref<engine::AudioClipAsset> musicClip() const;
    [[nodiscard]] engine::Ref<engine::SpriteAsset> musicIcon() const;

    void Serialize(engine::Archive& archive);
};

}  // namespace game
