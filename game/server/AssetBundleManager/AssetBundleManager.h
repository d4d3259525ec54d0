#pragma once

#include <game/server/AssetBundleManager/AssetBundleSetting.h>

#include <engine/content/Scene.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/render/RenderComponents.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Archive;
class Bundle;
}  // namespace engine

namespace game {

/// Gets the content bundles onto the device and opens them: at start-up it downloads the
/// pre-download bundles, opens every bundle whose stored copy matches its build and then raises
/// `isInitialized`, which the first scenes and the catalogue wait for; later it downloads single
/// bundles on demand. It installs the template pool of the room service. Lives for the run.
class AssetBundleManager final : public engine::Component {
public:
    /// The first live instance of this client, or empty.
    [[nodiscard]] static engine::Ref<AssetBundleManager> intance();
    /// The settings asset "ABSetting"; an empty settings object (logged) when it is missing.
    [[nodiscard]] static engine::Ref<AssetBundleSetting> currentSetting();
    /// The opened resources bundles, in the order they finished opening.
    [[nodiscard]] static std::vector<engine::Ref<engine::Bundle>>& ABResourcesBundleList();

    /// Every bundle that is to be open is open; start-up steps wait for it.
    bool isInitialized = false;
    /// A pre-download failed in this start-up pass.
    bool isInitializeError = false;
    /// Whether the start-up pass runs when the manager starts (content may open the gate itself).
    bool initOnStart = true;

    /// Downloads and opens one bundle on demand; a toast tells of a failure.
    void DownloadAssetBundle(std::string_view bundleId);
    /// The start-up pass; the retry button starts it again.
    engine::Routine Init();
    void Retry();

    /// The renderers the last material refresh found (active or not).
    std::vector<engine::Ref<engine::Renderer>> mashes;
    /// After a bundle scene loaded: every material in memory back on the app's shader of the
    /// same name, the render pipeline switched to the default for one frame, and transparent
    /// surfaces ("_Surface" 1) in queue 3000. Built-in scenes are left alone.
    void ResetAllMaterials();
    /// The same re-binding for one object and its children, inactive ones included.
    static void UpdateShaders(const engine::Ref<engine::SceneObject>& object);

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroyed() override;

private:
    void OnSceneLoaded(engine::Ref<engine::Scene> scene);
    static engine::Routine TogglePipeline();
    std::optional<engine::ListenerId> sceneLoadedListener_;
};

/// Loads assets by path: the built-in resources first, then the opened resources bundles.
class ABResources final {
public:
    ABResources() = delete;
    template <class T>
    [[nodiscard]] static engine::Ref<T> Load(std::string_view path);
    /// Logs "AB Asset Null : " + path.
    static void ReportMissing(std::string_view path);
};

}  // namespace game

#include <engine/content/Builtin.h>
#include <engine/content/Bundle.h>

namespace game {

template <class T>
engine::Ref<T> ABResources::Load(std::string_view path) {
    engine::Ref<T> asset = engine::Builtin::Load<T>(path);
    if (asset) return asset;
    for (const engine::Ref<engine::Bundle>& bundle : AssetBundleManager::ABResourcesBundleList()) {
        if (!bundle || !bundle->Contains(path)) continue;
        asset = bundle->template Load<T>(path);  // only the first bundle holding the path is tried
        break;
    }
    if (!asset) ReportMissing(path);
    return asset;
}

}  // namespace game
