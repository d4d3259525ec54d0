/*
 * Brings the game's asset bundles up to date and opens them at start. Init downloads the
 * pre-download bundles whose saved hash is missing or outdated, then opens the usable ones one by
 * one and lists those that serve ABResources, driving the loading slider throughout. A failed
 * download ends the routine and offers a dialog whose retry starts it from the beginning. The
 * manager instance, the settings and the list of open bundles are kept per engine client, so the
 * static accessors depend on a current client and fall back to empty results without one.
 */
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <game/server/AssetBundleManager/ABPool.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <cstdio>

namespace game {
namespace {

constexpr std::string_view kLog = "game.bundles";

// Stored as an extension of the client rather than in globals, so separate clients don't share an
// instance, settings or open bundles.
struct BundleManagerState {
    engine::Ref<AssetBundleManager> instance;
    engine::Ref<AssetBundleSetting> setting;
    std::vector<engine::Ref<engine::Bundle>> resources;
};

// Null when no client is current; callers have to handle that.
BundleManagerState* State() {
    engine::Client* client = engine::Client::Current();
    return client != nullptr ? &client->Extension<BundleManagerState>() : nullptr;
}

// Megabytes with two decimals for the progress text: 1.5 becomes "1.50".
std::string Mb(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void Slider(bool shown, float value, std::string_view title, std::string_view details) {
    if (GeneralFunction::intance) GeneralFunction::intance->UpdateLoadingSlider(shown, value, title, details);
}

}  // namespace

engine::Ref<AssetBundleManager> AssetBundleManager::intance() {
    BundleManagerState* state = State();
    return state != nullptr && state->instance ? state->instance : engine::Ref<AssetBundleManager>();
}

// Never returns null. The settings are loaded on first use and kept; if the resource is missing,
// an empty set is kept in its place, so the error is logged once and scene bundles stay off.
// Without a client each call returns a new, unshared object.
engine::Ref<AssetBundleSetting> AssetBundleManager::currentSetting() {
    BundleManagerState* state = State();
    if (state == nullptr) return engine::MakeRef<AssetBundleSetting>();
    if (!state->setting) {
        state->setting = engine::Builtin::Load<AssetBundleSetting>(AssetBundleSetting::settingFileName);
        if (!state->setting) {
            base::Log::Error(kLog, "no bundle settings \"ABSetting\" in the built-in resources; no bundle is known");
            state->setting = engine::MakeRef<AssetBundleSetting>();
            state->setting->useSceneAssetBundle = false;
        }
    }
    return state->setting;
}

// Without a client it hands out a per-thread list that is emptied on each call, so callers get a
// valid reference but nothing they add is seen by the next call.
std::vector<engine::Ref<engine::Bundle>>& AssetBundleManager::ABResourcesBundleList() {
    BundleManagerState* state = State();
    if (state != nullptr) return state->resources;
    thread_local std::vector<engine::Ref<engine::Bundle>> none;
    none.clear();
    return none;
}

void ABResources::ReportMissing(std::string_view path) { base::Log::Warning(kLog, "AB Asset Null : " + std::string(path)); }

// Registers the first instance and keeps its object across scene changes. The identity test lets
// the registered instance pass if it gets here again.
void AssetBundleManager::OnCreate() {
    BundleManagerState* state = State();
    if (state == nullptr) return;
    if (state->instance && state->instance.Get() != this) {
        SetEnabled(false);  // the first instance stays; a later copy only switches itself off
        return;
    }
    state->instance = engine::Ref<AssetBundleManager>(this);
    engine::KeepAcrossScenes(engine::Ref<engine::SceneObject>(Owner()));
}

// A switched-off copy must not replace the template pool or start a second Init, hence the test
// against the registered instance.
void AssetBundleManager::OnStart() {
    if (intance().Get() != this) return;
    netplay::Network::SetTemplatePool(std::make_shared<ABPool>());
    if (initOnStart) StartRoutine(Init());
}

// Only the registered instance clears the slot; a later copy being destroyed leaves the live one
// in place.
void AssetBundleManager::OnDestroyed() {
    BundleManagerState* state = State();
    if (state != nullptr && state->instance.Get() == this) state->instance = {};
}

void AssetBundleManager::Serialize(engine::Archive& archive) {
    archive.Field("isInitialized", isInitialized);
    archive.Field("initOnStart", initOnStart);
    archive.Method("Retry", &AssetBundleManager::Retry);
}

// Installs a new pool as well, so templates cached from the previous attempt aren't handed out
// after the bundles are opened again.
void AssetBundleManager::Retry() {
    netplay::Network::SetTemplatePool(std::make_shared<ABPool>());
    StartRoutine(Init());
}

// Fetches one bundle on demand, outside Init, and reports a failure as a toast instead of the
// retry dialog. The callbacks capture nothing and look up GeneralFunction when they run, since it
// may be gone by the time the download ends.
void AssetBundleManager::DownloadAssetBundle(std::string_view bundleId) {
    const engine::Ref<AssetBundleSetting> setting = currentSetting();
    AssetBundleDetail* detail = setting->Find(bundleId);
    if (detail == nullptr) {
        base::Log::Error(kLog, "no bundle \"" + std::string(bundleId) + "\" in the settings");
        return;
    }
    StartRoutine(detail->DownloadAndSaveAssetBundle(
        setting,
        [] {
            if (GeneralFunction::intance) GeneralFunction::intance->UpdateDownloadLevel();
        },
        [](std::string error) {
            if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(error, 2.5f, true);
        },
        true));
}

// Runs in two passes, downloads and then opening, and can be started again after a failure. Both
// flags are reset first, so a retry doesn't stop on the error of the run before.
engine::Routine AssetBundleManager::Init() {
    isInitialized = false;
    isInitializeError = false;
    const double started = engine::Clock::Current().RealTime();
    // Emptied because the opening pass appends; a retry would otherwise list the same bundles
    // twice.
    ABResourcesBundleList().clear();
    Slider(true, 0, "Loading...", "");
    const engine::Ref<AssetBundleSetting> setting = currentSetting();
    for (AssetBundleDetail& detail : setting->assetBundles) detail.UpdateStatus(AssetBundleSaveStatus::RequireToDownload, 1);
    setting->ValidateDownloadType();

    // Holds positions in setting->assetBundles, in settings order, which is also the download
    // order. An empty saved hash means nothing is stored, and a different one means the stored
    // bundle is outdated.
    std::vector<std::size_t> downloads;
    if (setting->useSceneAssetBundle) {
        for (std::size_t i = 0; i < setting->assetBundles.size(); ++i) {
            const AssetBundleDetail& detail = setting->assetBundles[i];
            const std::string stored = detail.savedBundleHash();
            if (detail.downloadType == AssetBundleDownloadType::PreDownload &&
                (stored.empty() || stored != detail.ABBuildDetailsCurrent().hashKey)) {
                downloads.push_back(i);
            }
        }
    }
    base::Log::Info(kLog, "PreDownloadBundles Requires : " + std::to_string(downloads.size()));
    if (!downloads.empty()) {
        Slider(true, 0, "Downloading...", "");
        double total = 0;
        // Summed before the first download so that the total shown stays the same throughout.
        for (std::size_t i : downloads) total += setting->assetBundles[i].ABBuildDetailsCurrent().fileSizeMB();
        double done = 0;
        for (std::size_t n = 0; n < downloads.size(); ++n) {
            AssetBundleDetail& detail = setting->assetBundles[downloads[n]];
            base::Log::Info(kLog, "PreDownloadBundles Download Start : " + detail.bundleId);
            detail.UpdateStatus(AssetBundleSaveStatus::RequireToDownload, 1);
            const double size = detail.ABBuildDetailsCurrent().fileSizeMB();
            const std::string prefix = std::to_string(n + 1) + " of " + std::to_string(downloads.size()) + " Game Data ( Total : ";
            // The bar follows the current bundle while the text counts all of them. For bundles of
            // 10 and 30 MB, halfway through the second, the bar is at 0.5 and the text reads "2 of
            // 2 Game Data ( Total : 25.00 / 40.00 MB )". The capture copies done, so each bundle
            // needs its own listener.
            const auto listener = detail.onStatusChange->AddListener([=](AssetBundleSaveStatus, float p) {
                Slider(true, p, "Downloading...", prefix + Mb(done + size * p) + " / " + Mb(total) + " MB )");
            });
            const engine::Ref<AssetBundleManager> self(this);
            // Marks the run as failed and asks the player. The dialog doesn't resume this routine:
            // it ends below once the flag is seen, and "Try Again!" starts a new Init through
            // Retry.
            std::function<void(std::string)> onError = [self](std::string error) {
                if (!self) return;
                self->isInitializeError = true;
                if (!GeneralFunction::intance) return;
                GeneralFunction::intance->ShowConfirmDialoag(
                    "Download Failed !", "The download was unable to complete.\n\n Error Details \n" + error,
                    [self] {
                        if (self) self->Retry();
                    },
                    [] {
                        if (GeneralFunction::intance) GeneralFunction::intance->ExitGame();
                    },
                    "Try Again!", "Exit Game");
            };
            co_await detail.DownloadAndSaveAssetBundle(setting, nullptr, onError, false);
            // Removed before the error check, so a failed run leaves no listener behind to write
            // stale figures to the slider during the retry.
            detail.onStatusChange->RemoveListener(listener);
            done += size;
            // Leaves isInitialized false, and no bundle is opened until a later run gets through
            // its downloads.
            if (isInitializeError) co_return;
            base::Log::Info(kLog, "PreDownloadBundles Download Successfully : " + detail.bundleId);
        }
    }

    std::vector<std::size_t> toOpen;
    for (std::size_t i = 0; i < setting->assetBundles.size(); ++i) {
        AssetBundleDetail& detail = setting->assetBundles[i];
        const std::string stored = detail.savedBundleHash();
        // Install-time bundles are opened without looking at the saved hash; others need one that
        // matches the current build. The hash is read afresh here, so bundles downloaded just
        // above are included.
        if (detail.downloadType == AssetBundleDownloadType::InstallTime || (!stored.empty() && stored == detail.ABBuildDetailsCurrent().hashKey)) {
            toOpen.push_back(i);
        } else {
            // Not opened in this run. With no saved hash the bundle is marked for download, with
            // an older one for update.
            detail.UpdateStatus(stored.empty() ? AssetBundleSaveStatus::RequireToDownload : AssetBundleSaveStatus::RequireToUpdate, 1);
        }
    }
    Slider(true, 0, "Loading...", "");
    // Each bundle gets an equal share of the bar. With four, the step is 0.25, and the third at
    // half progress shows 0.5 + 0.25 * 0.5 = 0.625. A bundle skipped below still counts, so the
    // bar jumps over its share.
    const float step = toOpen.empty() ? 1.0f : 1.0f / static_cast<float>(toOpen.size());
    for (std::size_t n = 0; n < toOpen.size(); ++n) {
        AssetBundleDetail& detail = setting->assetBundles[toOpen[n]];
        // With scene bundles switched off, only those that serve ABResources are opened.
        if (!detail.isABResourcesAssetBundle && !setting->useSceneAssetBundle) continue;
        base::Log::Info(kLog, "Load AB Start : " + detail.bundleId);
        const float base = step * static_cast<float>(n);
        const auto listener = detail.onStatusChange->AddListener(
            [=](AssetBundleSaveStatus, float p) { Slider(true, base + step * p, "Loading...", ""); });
        co_await detail.LoadAssetBundle(setting, nullptr);
        detail.onStatusChange->RemoveListener(listener);
        // A bundle that yielded no object is left out of the list and the loop goes on with the
        // next.
        if (detail.isABResourcesAssetBundle && detail.bundle) ABResourcesBundleList().push_back(detail.bundle);
        base::Log::Info(kLog, "Load AB Done : " + detail.bundleId);
    }
    Slider(false, 0, "Loading...", "");
    // Set only after the last bundle has been handled, so code waiting for it doesn't find a
    // half-filled list.
    isInitialized = true;
    base::Log::Info(kLog, "AB Init Time : " + base::json::NumberText(engine::Clock::Current().RealTime() - started));
}

}  // namespace game
