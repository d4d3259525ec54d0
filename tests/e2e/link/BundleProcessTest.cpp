// Content bundles from the real server's bundle store: pre-download with progress, the cache on
// the next run, on-demand downloads and failures.
#include "LinkDevice.h"

#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <engine/ui/Pointer.h>
#include <engine/platform/Files.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {
using namespace link_test;
using game::AssetBundleManager;
using game::AssetBundleSaveStatus;

// Reads the first whitespace-delimited token of the hash file. If the file can't be opened the
// string stays empty, and SetUp turns that into a failure with a clear message.
std::string BundleHash() {
    std::ifstream file(std::string(SF_BINARY_DIR) + "/bundles/sample.hash");
    std::string hash;
    file >> hash;
    return hash;
}

/// The packed sample bundle's size, as its record states it.
std::int64_t BundleSize() {
    // The error_code overload keeps a missing zip from throwing while a default argument is
    // evaluated. The size is then 0, which the size test checks for before it relies on the value.
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::string(SF_BINARY_DIR) + "/bundles/sample.zip", ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

/// An "ABSetting" with the sample bundle of `type`, keyed with `hash`, of `fileSize` bytes
/// (the packed bundle's when not given).
std::string Settings(const std::string& type, const std::string& hash, std::int64_t fileSize = BundleSize()) {
    // The same build record goes under all four platform keys below, so the tests don't depend on
    // which platform's record the manager reads.
    const base::Json build{{"hashKey", hash}, {"fileSize", fileSize}};
    const base::Json bundle{{"bundleId", "sample"}, {"downloadType", type}, {"isABResourcesAssetBundle", false},
                            {"sceneList", base::Json::array({base::Json{{"scenePath", "scenes/SampleLevel.scene.json"}}})},
                            {"ABBuildDetailAndroid", build}, {"ABBuildDetailIos", build},
                            {"ABBuildDetailStandaloneWin", build}, {"ABBuildDetailStandaloneOSx", build}};
    return base::json::Dump(base::Json{{"format", "asset/1"}, {"type", "AssetBundleSetting"},
                                       {"fields", {{"useSceneAssetBundle", true}, {"useInstallTimeDeliveryForAndroid", false},
                                                   {"assetBundles", base::Json::array({bundle})}}}});
}

// The data folder belongs to the fixture and not to a Device, so two devices made in one test
// share what was saved on disk. GoogleTest builds a new fixture for each test, so a bundle saved
// by one test is not found by another.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // packed bundle or a started server.
        ASSERT_FALSE(BundleHash().empty()) << "the build packs the sample bundle";
        ASSERT_TRUE(server_.Start({"--bundles-dir", std::string(SF_BINARY_DIR) + "/bundles"})) << server_.Process().Output();
    }
    // Replaces the device's bundle setting with one built from the arguments. A test picks its
    // scenario by changing the type, hash or size here, while the server keeps offering the same
    // bundle.
    Device NewDevice(const std::string& type, const std::string& hash, std::int64_t fileSize = BundleSize()) {
        return Device(data_.Path(), server_.Url(), server_.ApiKey(),
                      {{"Resources/ABSetting.asset.json", Settings(type, hash, fileSize)}});
    }
    /// The session and the bundle manager, as the first scene makes them.
    static engine::Ref<AssetBundleManager> Start(Device& device) {
        (void)device.Session();
        return engine::SceneObject::Create("Bundles")->AddComponent<AssetBundleManager>();
    }

    e2e::ServerProcess server_;
    sf_test::TempFolder data_{"sf-link"};
};

}  // namespace

TEST_F(BundleTest, PreDownloadShowsProgressThenTheNextRunOpensTheCacheWithoutARequest) {
    // The Device is a temporary that is destroyed at the end of this statement. The second run
    // below therefore starts from a new device, with the shared data folder as its link to this
    // one.
    NewDevice("PreDownload", BundleHash()).Run([&](Device& device) {
        base::LogCapture capture;
        auto manager = Start(device);
        // Latched with |= while pumping, because the progress text is transient and may be gone by
        // the frame in which isInitialized turns true.
        bool progressShown = false;
        ASSERT_TRUE(device.Pump([&] {
            const auto details = GeneralFunction::intance->loadingDetailsText;
            progressShown |= details && details->Text().find("1 of 1 Game Data ( Total : ") != std::string::npos;
            return manager->isInitialized;
        }));
        EXPECT_TRUE(progressShown);
        auto& sample = AssetBundleManager::currentSetting()->assetBundles.at(0);
        EXPECT_EQ(sample.status, AssetBundleSaveStatus::Loaded);
        EXPECT_EQ(sample.savedBundleHash(), BundleHash());
        EXPECT_TRUE(capture.Contains("PreDownloadBundles Requires : 1"));
        EXPECT_TRUE(capture.Contains("PreDownloadBundles Download Successfully : sample"));
        EXPECT_TRUE(sample.bundle && sample.bundle->ContainsScene("SampleLevel"));
    });
    // Same hash and same folder as the first run. The "Requires : 0" line shows that the saved
    // copy was accepted, and the Loaded status shows that it was also opened.
    NewDevice("PreDownload", BundleHash()).Run([&](Device& device) {
        // The capture has to exist before Start, since the line it looks for is logged during the
        // manager's start-up.
        base::LogCapture capture;
        auto manager = Start(device);
        ASSERT_TRUE(device.Pump([&] { return manager->isInitialized; }));
        EXPECT_TRUE(capture.Contains("PreDownloadBundles Requires : 0"));
        EXPECT_EQ(AssetBundleManager::currentSetting()->assetBundles.at(0).status, AssetBundleSaveStatus::Loaded);
    });
}

TEST_F(BundleTest, OnDemandDownloadOpensTheBundleAndReportsInstalledContent) {
    NewDevice("OnDemand", BundleHash()).Run([&](Device& device) {
        auto manager = Start(device);
        ASSERT_TRUE(device.Pump([&] { return manager->isInitialized; }));
        // Must stay a reference: the wait below reads status through it on each check, and a copy
        // would keep the old value until the wait timed out.
        auto& sample = AssetBundleManager::currentSetting()->assetBundles.at(0);
        EXPECT_EQ(sample.status, AssetBundleSaveStatus::RequireToDownload);
        base::LogCapture capture;
        manager->DownloadAssetBundle("sample");
        ASSERT_TRUE(device.Pump([&] { return sample.status == AssetBundleSaveStatus::Loaded; }));
        // Asking again for an open bundle changes nothing.
        manager->DownloadAssetBundle("sample");
        // No frames are pumped after the second request, so this also requires the refusal to be
        // logged within the call itself.
        EXPECT_TRUE(capture.Contains("Download fails!! Loaded"));
    });
}

TEST_F(BundleTest, AFailedDownloadReturnsToRequireToDownloadWithAToast) {
    // 64 letters 'a' stand where the bundle's hash should be, so the request names content that
    // the store was not packed with.
    NewDevice("OnDemand", std::string(64, 'a')).Run([&](Device& device) {
        auto manager = Start(device);
        ASSERT_TRUE(device.Pump([&] { return manager->isInitialized; }));
        auto& sample = AssetBundleManager::currentSetting()->assetBundles.at(0);
        base::LogCapture capture;
        manager->DownloadAssetBundle("sample");
        // Waits for the toast and not for the status. RequireToDownload is also the status before
        // a download, so waiting for it could succeed before anything had happened.
        ASSERT_TRUE(device.Pump([&] { return capture.Contains("Toast : Download Failed"); }));
        EXPECT_EQ(sample.status, AssetBundleSaveStatus::RequireToDownload);
        EXPECT_FALSE(sample.lastError.empty());
        // An empty saved hash and no file on disk mean that a later run can't take the failed
        // download for a cached bundle.
        EXPECT_EQ(sample.savedBundleHash(), "");
        EXPECT_FALSE(engine::Files::Exists(sample.savedBundlePath()));
    });
}

TEST_F(BundleTest, ADownloadWhoseSizeIsNotItsRecordsIsRefusedBeforeItIsOpened) {
    // BundleSize gives 0 for an unreadable zip. The record would then state 1 byte and the test
    // would no longer be about a real size being off by one.
    ASSERT_GT(BundleSize(), 0);
    // The hash is the right one, so just the size disagrees: a bundle of 1000 bytes would be
    // recorded as 1001.
    NewDevice("OnDemand", BundleHash(), BundleSize() + 1).Run([&](Device& device) {
        auto manager = Start(device);
        ASSERT_TRUE(device.Pump([&] { return manager->isInitialized; }));
        auto& sample = AssetBundleManager::currentSetting()->assetBundles.at(0);
        base::LogCapture capture;
        manager->DownloadAssetBundle("sample");
        // The longer text tells the size refusal apart from other failures, which also begin with
        // "Download Failed".
        ASSERT_TRUE(device.Pump([&] { return capture.Contains("Toast : Download Failed the file is"); }));
        EXPECT_EQ(sample.status, AssetBundleSaveStatus::RequireToDownload);
        EXPECT_FALSE(capture.Contains("Load AB : sample")) << "never opened";
        EXPECT_FALSE(sample.bundle);
        EXPECT_EQ(sample.savedBundleHash(), "");
        EXPECT_FALSE(engine::Files::Exists(sample.savedBundlePath()));
    });
}

TEST_F(BundleTest, AFailedPreDownloadKeepsTheGateShutAndOffersARetry) {
    NewDevice("PreDownload", std::string(64, 'b')).Run([&](Device& device) {
        base::LogCapture capture;
        auto manager = Start(device);
        ASSERT_TRUE(device.Pump([&] { return manager->isInitializeError; }));
        // Half a second more of frames, so that a gate which opens late, after the error was
        // raised, is caught by the next check.
        device.Frames(0.5);
        EXPECT_FALSE(manager->isInitialized);
        EXPECT_TRUE(capture.Contains("sampleDownload Failed", base::LogLevel::Error));
        // The retry dialog is on screen with its two choices.
        const std::string screen = ui::DumpUI();
        EXPECT_NE(screen.find("Download Failed !"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Try Again!"), std::string::npos) << screen;
    });
}
