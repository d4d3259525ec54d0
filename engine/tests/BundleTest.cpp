/*
 * Opens a zipped bundle that the build has packed and checks what comes out: a template, a scene
 * that loads by name, and the progress reported while it opens frame by frame. The fixture points
 * the content root at the source tree and can copy the zip into its own folder, so that a test may
 * spoil the copy and leave the packed file whole. The failure test hands unusable files to Open
 * and checks that each one gives errors and leaves no bundle open.
 */
#include "ContentTestSupport.h"

#include <engine/content/Bundle.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

#include <filesystem>
#include <fstream>

using namespace contenttest;
using engine::Ref;

namespace {

const std::string kPacked = std::string(SF_BINARY_DIR) + "/bundles/sample.zip";

class BundleOpen : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");  // its placeholder types
    }
    std::string Copy(const std::string& name) {
        const std::string to = folder.Root() + "/" + name;
        std::filesystem::copy_file(kPacked, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }
};

TEST_F(BundleOpen, APackedBundleOpensAndYieldsATemplateAndAScene) {
    ASSERT_TRUE(std::filesystem::exists(kPacked)) << "the build packs content/bundles/sample";
    std::ifstream hash(std::string(SF_BINARY_DIR) + "/bundles/sample.hash");
    std::string hex;
    hash >> hex;
    EXPECT_EQ(hex.size(), 64u) << "the build writes its build hash beside it";

    const Ref<engine::BundleOpenOperation> op = engine::Bundle::OpenAsync(kPacked);
    std::vector<double> progress;
    // Opening is spread over frames, so the loop has to drive them. The cap of 20 makes a stalled
    // operation fail the test instead of hanging it. Progress may stand still between frames but
    // not fall.
    for (int i = 0; i < 20 && !op->IsDone(); ++i) {
        Frame();
        progress.push_back(op->Progress());
    }
    ASSERT_TRUE(op->IsDone());
    ASSERT_TRUE(op->Result()) << (op->Errors().empty() ? "" : op->Errors()[0].Text());
    EXPECT_GT(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    const Ref<engine::Bundle> bundle = op->Result();
    EXPECT_EQ(bundle->Id(), "sample");
    EXPECT_TRUE(bundle->Contains("Templates/Crate"));
    EXPECT_FALSE(bundle->Contains("Templates/Cr"));
    EXPECT_EQ(bundle->ScenePaths(), std::vector<std::string>{"scenes/SampleLevel"});

    const Ref<engine::SceneObject> crate = bundle->Load<engine::SceneObject>("Templates/Crate");
    ASSERT_TRUE(crate);
    EXPECT_EQ(crate->Name(), "Crate");
    EXPECT_EQ(crate->GetTransform().ChildCount(), 1u);
    EXPECT_FALSE(engine::Builtin::Load<engine::SceneObject>("Templates/Crate")) << "bundle files are not built-in";

    // An open bundle's scene is found by its bare name, without the scenes/ folder. It becomes the
    // active scene on the next frame and has a build index of -1.
    ASSERT_TRUE(engine::Scenes::Load("SampleLevel"));
    Frame();
    EXPECT_EQ(engine::Scenes::Active()->Name(), "SampleLevel");
    EXPECT_EQ(engine::Scenes::Active()->BuildIndex(), -1);
    const Ref<engine::SceneObject> placed = engine::FindObject("Crate");
    ASSERT_TRUE(placed);
    const auto crateData = placed->Get<engine::PlaceholderComponent>();
    ASSERT_TRUE(crateData);
    EXPECT_EQ(crateData->Fields()["count"], 5);
    EXPECT_EQ(crateData->Fields()["contents"], "ammo");
    EXPECT_FALSE(placed->GetTransform().Child(0)->IsActiveSelf());

    bundle->Close();
    EXPECT_FALSE(bundle->IsOpen());
    EXPECT_FALSE(bundle->Load<engine::SceneObject>("Templates/Crate"));
    EXPECT_TRUE(placed) << "objects made from a closed bundle stay";
    EXPECT_TRUE(engine::Bundle::OpenBundles().empty());
}

TEST_F(BundleOpen, TruncatedDamagedOrMissingBundlesFailCleanly) {
    const std::string truncated = Copy("truncated.zip");
    // A zip keeps its central directory at the end, so cutting the file in half loses it.
    std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) / 2);
    const std::string damaged = Copy("damaged.zip");
    {
        // flip bytes inside the first entry's data, past its local header, name and extra field
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char header[30];
        f.read(reinterpret_cast<char*>(header), sizeof header);
        // Bytes 26-27 and 28-29 hold the lengths of the name and the extra field, low byte first.
        // With a name of 11 bytes and no extra field, the data starts at 30 + 11 = 41 and bytes 45
        // to 47 are overwritten. The seek also lets the stream switch from reading to writing, and
        // the end of the block flushes and closes it before Open reads the file.
        const std::streamoff data = 30 + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
        f.seekp(data + 4);
        f.put('\x7f');
        f.put('\x01');
        f.put('\x55');
    }
    folder.Write("nomanifest/a.txt", "x");
    base::LogCapture log;
    for (const std::string& file : {truncated, damaged, folder.Root() + "/missing.zip", folder.Root() + "/nomanifest/a.txt"}) {
        SCOPED_TRACE(file);
        engine::ContentErrors errors;
        EXPECT_FALSE(engine::Bundle::Open(file, &errors));
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].file, file);
    }
    EXPECT_TRUE(log.Contains("bundle failed to open"));
    EXPECT_TRUE(engine::Bundle::OpenBundles().empty());
    EXPECT_FALSE(engine::Scenes::Load("SampleLevel"));
}

}  // namespace
