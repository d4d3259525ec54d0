/*
 * Carries each bundle record from a remote build to an opened bundle and keeps its cached copy on
 * disk. A download clears the old copy, fetches the file, compares its size with the record,
 * writes the build hash beside it and, when asked, goes on to open it. The hash is written only
 * after those checks, so it marks a finished download. Progress and outcome go out through
 * UpdateStatus, which callers and listeners share, and a failure leaves its reason in lastError
 * and returns the record to RequireToDownload.
 */
#include <game/server/AssetBundleManager/AssetBundleSetting.h>

#include <game/core/GameManager.h>
#include <game/server/ServerManager/NetworkServices.h>
#include <game/server/ServerManager/ServerManager.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/Bundle.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>
#include <net/HttpClient.h>

#include <algorithm>
#include <filesystem>

namespace engine {
template <>
struct EnumNames<game::AssetBundleDownloadType> {
    static std::span<const EnumEntry> Entries() {
        // The numbers must stay equal to the values of AssetBundleDownloadType, as they tie each
        // name to its enumerator.
        static constexpr EnumEntry entries[] = {{0, "OnDemand"}, {1, "InstallTime"}, {2, "PreDownload"}};
        return entries;
    }
};
}  // namespace engine

namespace game {

namespace {

constexpr std::string_view kLog = "game.bundles";

}  // namespace

std::string_view AssetBundleSaveStatusName(AssetBundleSaveStatus status) noexcept {
    switch (status) {
        case AssetBundleSaveStatus::RequireToDownload: return "RequireToDownload";
        case AssetBundleSaveStatus::RequireToUpdate: return "RequireToUpdate";
        case AssetBundleSaveStatus::Downloading: return "Downloading";
        case AssetBundleSaveStatus::Loading: return "Loading";
        case AssetBundleSaveStatus::Loaded: return "Loaded";
    }
    // Reached only by a value outside the enumeration, since every enumerator returns above.
    return "Unknown";
}

void AssetBundleBuildDetails::Serialize(engine::Archive& a) {
    a.Field("hashKey", hashKey);
    a.Field("fileSize", fileSize);
}

// Takes the text after the last slash, or the whole path when there is none, then removes every
// occurrence of the extension. For "Assets/Scenes/Hub.scene.json" the last slash is at 13, so the
// name starts at 14 as "Hub.scene.json" and ends as "Hub".
std::string AssetBundleSceneInfo::sceneName() const {
    std::string name = scenePath.substr(scenePath.rfind('/') == std::string::npos ? 0 : scenePath.rfind('/') + 1);
    for (std::size_t at = name.find(".scene.json"); at != std::string::npos; at = name.find(".scene.json")) {
        name.erase(at, std::string_view(".scene.json").size());
    }
    return name;
}

void AssetBundleSceneInfo::Serialize(engine::Archive& a) { a.Field("scenePath", scenePath); }

// Status, progress, last error, event and opened bundle are left out, so a loaded record does not
// bring back the state of an earlier run.
void AssetBundleDetail::Serialize(engine::Archive& a) {
    a.Field("bundleId", bundleId);
    a.Field("downloadType", downloadType);
    a.Field("isABResourcesAssetBundle", isABResourcesAssetBundle);
    a.Field("sceneList", sceneList);
    a.Field("ABBuildDetailAndroid", ABBuildDetailAndroid);
    a.Field("ABBuildDetailIos", ABBuildDetailIos);
    a.Field("ABBuildDetailStandaloneWin", ABBuildDetailStandaloneWin);
    a.Field("ABBuildDetailStandaloneOSx", ABBuildDetailStandaloneOSx);
}

// Raises the event even when nothing changed. The polling loops below call this on every pass, so
// listeners must cope with repeated values.
void AssetBundleDetail::UpdateStatus(AssetBundleSaveStatus newStatus, float progress) {
    status = newStatus;
    statusProgress = progress;
    onStatusChange->Raise(status, statusProgress);
}

// Every number other than 0, 1 and 3 gets the Windows build, so 2 and an unknown device type are
// treated alike.
const AssetBundleBuildDetails& AssetBundleDetail::GetBuildDetailsByPlatform(int deviceType) const {
    switch (deviceType) {
        case 0: return ABBuildDetailAndroid;
        case 1: return ABBuildDetailIos;
        case 3: return ABBuildDetailStandaloneOSx;
        default: return ABBuildDetailStandaloneWin;
    }
}

const AssetBundleBuildDetails& AssetBundleDetail::ABBuildDetailsCurrent() const {
    return GetBuildDetailsByPlatform(GameManager::DeviceType());
}

// The id is appended directly because the folder already ends in a slash; it therefore serves as
// the file name in the cache.
std::string AssetBundleDetail::savedBundlePath() const { return AssetBundleSetting::assetBundleSavePath() + bundleId; }

std::string AssetBundleDetail::savedBundleHash() const {
    const auto text = engine::Files::ReadAllText(savedBundlePath() + "_hash");
    return text ? text.value : std::string();
}

// A failed write is only logged; the caller gets no sign of it.
void AssetBundleDetail::savedBundleHash(std::string_view hash) const {
    const std::string side = savedBundlePath() + "_hash";
    if (hash.empty()) {
        if (engine::Files::Exists(side)) (void)engine::Files::Delete(side);
        return;
    }
    if (const auto written = engine::Files::WriteAllText(side, hash); !written) {
        base::Log::Error(kLog, "cannot write " + side + ": " + written.error);
    }
}

// File and hash go together, because a hash left behind would describe a copy that is no longer
// there.
void AssetBundleDetail::RemoveAllData() const {
    const std::string file = savedBundlePath();
    if (engine::Files::Exists(file)) {
        base::Log::Info(kLog, bundleId + " Deleted!");
        (void)engine::Files::Delete(file);
    }
    savedBundleHash("");
}

// For bundle "maps", device type 1 and hash "ab12" the address ends in "/maps/1/ab12", so a new
// build gets a new address.
std::string AssetBundleDetail::downloadURL() const {
    return AssetBundleSetting::downloadUrl() + "/" + bundleId + "/" + std::to_string(GameManager::DeviceType()) + "/" +
           ABBuildDetailsCurrent().hashKey;
}

// The comparison is exact and uses the short name: "Hub" matches, while its full path or "hub"
// does not.
bool AssetBundleDetail::ContainSceneName(std::string_view name) const {
    return std::any_of(sceneList.begin(), sceneList.end(), [&](const AssetBundleSceneInfo& s) { return s.sceneName() == name; });
}

// Parameters are taken by value because the routine goes on after the caller has returned;
// references could dangle across the waits.
engine::Routine AssetBundleDetail::DownloadAndSaveAssetBundle(engine::Ref<AssetBundleSetting> owner,
                                                              std::function<void()> onComplete,
                                                              std::function<void(std::string)> onError,
                                                              bool loadOnSuccess) {
    // A busy or opened bundle is not fetched again. This path returns without calling either
    // callback.
    if (status == AssetBundleSaveStatus::Downloading || status == AssetBundleSaveStatus::Loading ||
        status == AssetBundleSaveStatus::Loaded) {
        base::Log::Info(kLog, "Download fails!! " + std::string(AssetBundleSaveStatusName(status)));
        co_return;
    }
    // Set before the first wait, so a second call made meanwhile stops at the check above.
    UpdateStatus(AssetBundleSaveStatus::Downloading, 0);
    // The old hash goes before the transfer starts, so an interrupted download is not taken for
    // the earlier build.
    RemoveAllData();
    co_await engine::RealSeconds{0.1};

    // Shared between this routine and the completion callback. The routine owns it and the
    // callback holds it weakly, so a result that arrives after the routine has ended is dropped.
    struct Transfer {
        bool done = false;
        net::HttpResult result;
        net::HttpRequestHandle handle;
    };
    auto transfer = std::make_shared<Transfer>();
    const std::shared_ptr<base::Executor> executor = engine::MainLoopExecutor();
    // Copied before the transfer, so the hash stored later belongs to the build that was
    // requested.
    const std::string hashKey = ABBuildDetailsCurrent().hashKey;
    if (executor) {
        std::weak_ptr<Transfer> weak = transfer;
        transfer->handle = SharedHttpClient().Download(
            downloadURL(), savedBundlePath(),
            {{"X-Api-Key", ServerManager::serverManager().currentServer().GetAssetBundleAPIKey()}}, executor,
            [weak](net::HttpResult result) {
                if (auto t = weak.lock()) {
                    t->result = std::move(result);
                    t->done = true;
                }
            });
    }
    // Without an executor or a handle no callback will come. A failed result is filled in here so
    // that the loop below ends at once and the common error path runs.
    if (!transfer->handle) {
        transfer->done = true;
        transfer->result.isNetworkError = true;
        transfer->result.error = "the download could not be started";
    }
    while (!transfer->done) {
        UpdateStatus(AssetBundleSaveStatus::Downloading, transfer->handle.Progress().DownloadFraction());
        co_await engine::RealSeconds{0.1};
    }
    std::string error;
    if (!transfer->result.IsSuccess()) {
        // A reply with status 404 and no error text is reported as "HTTP 404".
        error = transfer->result.error.empty() ? "HTTP " + std::to_string(transfer->result.status) : transfer->result.error;
    } else if (const std::int64_t expected = ABBuildDetailsCurrent().fileSize; expected > 0) {
        // A cut or swapped file is refused before anything opens it.
        std::error_code ec;
        // The overload with an error code reports a missing file instead of throwing. With 1000
        // bytes on record and 600 on disk the message reads "the file is 600 bytes, not the 1000
        // bytes of its record". A recorded size of 0 or less skips this check.
        const auto size = std::filesystem::file_size(savedBundlePath(), ec);
        if (ec || static_cast<std::int64_t>(size) != expected) {
            error = "the file is " + (ec ? std::string("missing") : std::to_string(size) + " bytes") + ", not the " +
                    std::to_string(expected) + " bytes of its record";
            RemoveAllData();
        }
    }
    if (!error.empty()) {
        base::Log::Error(kLog, bundleId + "Download Failed " + error);
        lastError = "Download Failed " + error;
        if (onError) onError("Download Failed " + error);
        UpdateStatus(AssetBundleSaveStatus::RequireToDownload, 0);
        co_return;
    }
    lastError.clear();
    savedBundleHash(hashKey);
    if (loadOnSuccess) {
        // Both callbacks are handed over, so from here the opening reports success or failure.
        co_await LoadAssetBundle(owner, std::move(onComplete), std::move(onError));
    } else if (onComplete) {
        onComplete();
    }
}

engine::Routine AssetBundleDetail::LoadAssetBundle(engine::Ref<AssetBundleSetting> owner, std::function<void()> onComplete,
                                                   std::function<void(std::string)> onError) {
    UpdateStatus(AssetBundleSaveStatus::Loading, 0);
    // Install-time bundles ship in the app's streaming-assets folder here (no platform delivery).
    const std::string path = downloadType == AssetBundleDownloadType::InstallTime
                                 ? (engine::App::StreamingAssetsFolder() / bundleId).string()
                                 : savedBundlePath();
    base::Log::Info(kLog, "Load AB : " + bundleId + " from : " + path);
    const engine::Ref<engine::BundleOpenOperation> opening = engine::Bundle::OpenAsync(path);
    // A null operation skips the loop and is handled as a failure below.
    while (opening && !opening->IsDone()) {
        UpdateStatus(AssetBundleSaveStatus::Loading, static_cast<float>(opening->Progress()));
        co_await engine::RealSeconds{0.05};
    }
    if (!opening || !opening->Result()) {
        std::string why = "cannot open";
        if (opening && !opening->Errors().empty()) why = opening->Errors().front().message;
        base::Log::Error(kLog, "Load AB Failed : " + bundleId + " from : " + path + " (" + why + ")");
        // A bundle that cannot be opened is never left looking busy: it goes back to needing a
        // download, with its stored copy discarded, so waiters stop waiting and it can be fetched again.
        lastError = "Load Failed " + why;
        // Install-time bundles were read from the app's own folder, so there is no cached copy to
        // discard for them.
        if (downloadType != AssetBundleDownloadType::InstallTime) RemoveAllData();
        UpdateStatus(AssetBundleSaveStatus::RequireToDownload, 0);
        if (onError) onError(lastError);  // the player who asked for it is told, not left waiting
        co_return;
    }
    // Stored before the status is raised, so listeners that react to Loaded already find the
    // bundle.
    bundle = opening->Result();
    lastError.clear();
    UpdateStatus(AssetBundleSaveStatus::Loaded, 1);
    (void)owner;
    if (onComplete) onComplete();
}

std::string AssetBundleSetting::assetBundleSavePath() {
    const std::filesystem::path folder = engine::App::DataFolder() / "AssetBundles";
    std::error_code ignored;
    // A failure to create the folder is ignored here and shows up later, when a file in it cannot
    // be written.
    std::filesystem::create_directories(folder, ignored);
    return folder.string() + "/";
}

std::string AssetBundleSetting::downloadUrl() {
    // Nothing is inserted between the two parts, so the server's base address has to end in a
    // slash.
    return ServerManager::serverManager().currentServer().assetBundleUploadBaseURL + "asset-bundle-versions/download";
}

bool AssetBundleSetting::isAnyLoadingOrDownload() const {
    return std::any_of(assetBundles.begin(), assetBundles.end(), [](const AssetBundleDetail& d) {
        return d.status == AssetBundleSaveStatus::Downloading || d.status == AssetBundleSaveStatus::Loading;
    });
}

// Overrides the stored type of resources bundles, which makes LoadAssetBundle open them from the
// streaming-assets folder instead of the cache.
void AssetBundleSetting::ValidateDownloadType() {
    for (AssetBundleDetail& detail : assetBundles) {
        if (detail.isABResourcesAssetBundle) detail.downloadType = AssetBundleDownloadType::InstallTime;
    }
}

// Returns the first match, or null for an unknown id. The pointer leads into the vector, so adding
// or removing records can invalidate it.
AssetBundleDetail* AssetBundleSetting::Find(std::string_view bundleId) {
    for (AssetBundleDetail& detail : assetBundles) {
        if (detail.bundleId == bundleId) return &detail;
    }
    return nullptr;
}

void AssetBundleSetting::Serialize(engine::Archive& a) {
    a.Field("useSceneAssetBundle", useSceneAssetBundle);
    a.Field("useInstallTimeDeliveryForAndroid", useInstallTimeDeliveryForAndroid);
    a.Field("assetBundles", assetBundles);
}

}  // namespace game
