/*
 * Follows the status of one content bundle and formats progress and size for display. Watch keeps
 * the bundle's id, a weak hold on its status event and the listener's id, which Stop needs to
 * detach. Detail and NeedsContent start from the kept id, while SceneBundle and the text helpers
 * work without a watch.
 */
#include <game/home/HomeScene/BundleWatch.h>

#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <cmath>
#include <cstdio>

namespace game {

namespace {

/// At least two digits, rounded half away from zero.
std::string TwoDigits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(std::llround(value)));
    return text;
}

}  // namespace

void BundleWatch::Watch(const AssetBundleDetail* bundle, std::function<void()> onChange) {
    // Stopping first keeps it to one listener. With no bundle the id then stays empty, so
    // NeedsContent is false.
    Stop();
    if (bundle == nullptr) return;
    bundleId_ = bundle->bundleId;
    event_ = bundle->onStatusChange;
    listener_ = bundle->onStatusChange->AddListener([onChange = std::move(onChange)](AssetBundleSaveStatus, float) {
        if (onChange) onChange();
    });
}

void BundleWatch::Stop() {
    // The event may already be gone, and a second Stop finds nothing to remove.
    if (const auto event = event_.lock()) event->RemoveListener(listener_);
    event_.reset();
    bundleId_.clear();
}

AssetBundleDetail* BundleWatch::Detail() const {
    if (bundleId_.empty()) return nullptr;
    const engine::Ref<AssetBundleSetting> setting = AssetBundleManager::currentSetting();
    return setting ? setting->Find(bundleId_) : nullptr;
}

bool BundleWatch::NeedsContent() const {
    const AssetBundleDetail* detail = Detail();
    return detail != nullptr && detail->status != AssetBundleSaveStatus::Loaded;
}

const AssetBundleDetail* BundleWatch::SceneBundle(std::string_view scene) {
    const engine::Ref<AssetBundleSetting> setting = AssetBundleManager::currentSetting();
    if (!setting || !setting->useSceneAssetBundle) return nullptr;
    for (const AssetBundleDetail& detail : setting->assetBundles) {
        if (detail.ContainSceneName(scene)) return &detail;
    }
    return nullptr;
}

// 0.05 gives "05%" and 1 gives "100%".
std::string BundleWatch::ProgressText(float progress) { return TwoDigits(progress * 100.0) + "%"; }

std::string BundleWatch::SizeText(float megabytes) { return TwoDigits(megabytes) + " MB"; }

}  // namespace game
