#pragma once

#include <game/server/AssetBundleManager/AssetBundleSetting.h>

#include <engine/core/Event.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace game {

/// A hub entry's hold on the status of one content bundle: it hears every status change until
/// it is stopped or destroyed, so entries of a hub that has gone never hear the app's bundles.
/// The bundle is found by its id in the current settings each time it is read.
class BundleWatch final {
public:
    BundleWatch() = default;
    BundleWatch(const BundleWatch&) = delete;
    BundleWatch& operator=(const BundleWatch&) = delete;
    ~BundleWatch() { Stop(); }

    /// Stops the last watch, then watches `bundle` (none: nothing to watch).
    void Watch(const AssetBundleDetail* bundle, std::function<void()> onChange);
    void Stop();
    /// The watched bundle, or none.
    [[nodiscard]] AssetBundleDetail* Detail() const;
    /// A bundle is watched and it is not open yet.
    [[nodiscard]] bool NeedsContent() const;

    /// The first bundle of the current settings that serves `scene`; none when scenes do not
    /// come from bundles or no bundle lists it.
    [[nodiscard]] static const AssetBundleDetail* SceneBundle(std::string_view scene);
    /// "NN%" of a progress from 0 to 1.
    [[nodiscard]] static std::string ProgressText(float progress);
    /// "NN MB" of a size in MB.
    [[nodiscard]] static std::string SizeText(float megabytes);

private:
    std::string bundleId_;
    std::weak_ptr<engine::Event<AssetBundleSaveStatus, float>> event_;
    engine::ListenerId listener_{};
};

}  // namespace game
