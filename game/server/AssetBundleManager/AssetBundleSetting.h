#pragma once

#include <engine/content/Asset.h>
#include <engine/content/Bundle.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

class AssetBundleSetting;

enum class AssetBundleDownloadType { OnDemand = 0, InstallTime = 1, PreDownload = 2 };
/// Live only, never stored.
enum class AssetBundleSaveStatus { RequireToDownload = 0, RequireToUpdate = 1, Downloading = 2, Loading = 3, Loaded = 4 };
[[nodiscard]] std::string_view AssetBundleSaveStatusName(AssetBundleSaveStatus status) noexcept;

/// One build of a bundle for one platform.
struct AssetBundleBuildDetails {
    /// Identifies the build (the packer's build hash); the store serves only that build.
    std::string hashKey;
    std::int64_t fileSize = 0;
    [[nodiscard]] float fileSizeKB() const noexcept { return fileSize > 0 ? static_cast<float>(fileSize) / 1024.0f : 0.0f; }
    [[nodiscard]] float fileSizeMB() const noexcept { return fileSizeKB() > 0 ? fileSizeKB() / 1024.0f : 0.0f; }
    void Serialize(engine::Archive& archive);
};

struct AssetBundleSceneInfo {
    std::string scenePath;
    /// The part after the last "/" without the scene-file extension.
    [[nodiscard]] std::string sceneName() const;
    void Serialize(engine::Archive& archive);
};

/// One content bundle: its builds, its scenes, where it is cached and its live status.
struct AssetBundleDetail {
    std::string bundleId;
    AssetBundleDownloadType downloadType = AssetBundleDownloadType::OnDemand;
    bool isABResourcesAssetBundle = false;
    std::vector<AssetBundleSceneInfo> sceneList;
    AssetBundleBuildDetails ABBuildDetailAndroid;
    AssetBundleBuildDetails ABBuildDetailIos;
    AssetBundleBuildDetails ABBuildDetailStandaloneWin;
    AssetBundleBuildDetails ABBuildDetailStandaloneOSx;

    AssetBundleSaveStatus status = AssetBundleSaveStatus::RequireToDownload;
    float statusProgress = 0;
    /// The reason of the last failure, shown to the player; empty after a success.
    std::string lastError;
    /// Raised by every `UpdateStatus`, after both fields are set.
    std::shared_ptr<engine::Event<AssetBundleSaveStatus, float>> onStatusChange =
        std::make_shared<engine::Event<AssetBundleSaveStatus, float>>();
    /// The bundle once opened.
    engine::Ref<engine::Bundle> bundle;

    void UpdateStatus(AssetBundleSaveStatus newStatus, float progress);
    [[nodiscard]] const AssetBundleBuildDetails& ABBuildDetailsCurrent() const;
    [[nodiscard]] const AssetBundleBuildDetails& GetBuildDetailsByPlatform(int deviceType) const;
    [[nodiscard]] std::string savedBundlePath() const;
    /// The hash side file's text; "" when there is none. Writing "" deletes it.
    [[nodiscard]] std::string savedBundleHash() const;
    void savedBundleHash(std::string_view hash) const;
    void RemoveAllData() const;
    [[nodiscard]] std::string downloadURL() const;
    [[nodiscard]] bool ContainSceneName(std::string_view name) const;

    /// Downloads the current build into the cache and, with `loadOnSuccess`, opens it (a damaged
    /// file fails its checks there and goes back to needing a download). `owner` keeps the settings (and so this record) alive.
    engine::Routine DownloadAndSaveAssetBundle(engine::Ref<AssetBundleSetting> owner, std::function<void()> onComplete,
                                               std::function<void(std::string)> onError, bool loadOnSuccess);
    /// `onError` (optional) hears why an opening failed, as the download's failures are heard.
    engine::Routine LoadAssetBundle(engine::Ref<AssetBundleSetting> owner, std::function<void()> onComplete,
                                    std::function<void(std::string)> onError = {});

    void Serialize(engine::Archive& archive);
};

/// The settings asset "ABSetting": every bundle the game knows, in pre-download and load order.
class AssetBundleSetting final : public engine::DataAsset {
public:
    static constexpr std::string_view settingFileName = "ABSetting";
    bool useSceneAssetBundle = true;
    bool useInstallTimeDeliveryForAndroid = true;
    std::vector<AssetBundleDetail> assetBundles;

    /// The cache folder (made when missing), ending in "/".
    [[nodiscard]] static std::string assetBundleSavePath();
    [[nodiscard]] static std::string downloadUrl();
    [[nodiscard]] bool isAnyLoadingOrDownload() const;
    void ValidateDownloadType();
    [[nodiscard]] AssetBundleDetail* Find(std::string_view bundleId);

    void Serialize(engine::Archive& archive);
};

}  // namespace game
