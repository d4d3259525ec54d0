#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace engine {
class Archive;
}

namespace game {

/// The content-bundle manager as far as start-up waits on it: its instance and the gate
/// `isInitialized`. Downloading and opening bundles come with content delivery; until then the
/// gate is opened by whoever stands in for the download (a test, the first scene).
class AssetBundleManager final : public engine::Component {
public:
    /// The first live instance of this client, or empty.
    [[nodiscard]] static engine::Ref<AssetBundleManager> intance();

    /// Every content bundle is ready; start-up steps wait for it.
    bool isInitialized = false;
    /// Scenes come from bundles (the installed-content report is sent only then).
    bool useSceneAssetBundle = false;
    /// A bundle is being loaded or downloaded now.
    bool isAnyLoadingOrDownload = false;

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
