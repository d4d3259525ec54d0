/*
 * Checks that the shipped catalogue and item list name only files that exist, and that weapon and
 * clothing models contain the nodes they need. The catalogue tests that damage anything work on
 * one temporary copy of the content, shared by the suite: a test spoils a file, runs the checker,
 * puts the file back and then searches the joined problems for the expected text. Because the copy
 * outlives a single test, whatever is spoiled has to be restored before the next check. The model
 * tests need no copy, as they pass glTF text straight to the checkers.
 */
#include <game/core/LevelScript/CatalogueResources.h>

#include <base/Files.h>

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kContent = fs::path(SF_SOURCE_DIR) / "content";

// Every line gets a newline, the last one too, so an exact comparison must end in "\n", and an
// empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// A copy of the shipped content to break one file at a time.
class CatalogueResources : public ::testing::Test {
protected:
    // Runs once for the suite, so the content is copied a single time. Both folders are needed
    // under one root because the catalogue refers to scenes/ as well as Resources/.
    static void SetUpTestSuite() {
        copy_ = std::make_unique<sf_test::TempFolder>("sf-catalogue-resources");
        fs::copy(kContent / "Resources", copy_->Path() / "Resources", fs::copy_options::recursive);
        fs::copy(kContent / "scenes", copy_->Path() / "scenes", fs::copy_options::recursive);
    }
    static void TearDownTestSuite() { copy_.reset(); }
    static fs::path Root() { return copy_->Path(); }

    // Null before SetUpTestSuite and after TearDownTestSuite, so Root() may be called only in
    // between.
    static inline std::unique_ptr<sf_test::TempFolder> copy_;
};

TEST_F(CatalogueResources, TheShippedCatalogueAndItemListNameOnlyRealFiles) {
    const std::vector<std::string> problems = game::CheckCatalogueResources(kContent);
    EXPECT_TRUE(problems.empty()) << Joined(problems);
}

// One referenced file of each kind taken away: the problem names the file and JSON path that
// name it and what kind of file is missing.
TEST_F(CatalogueResources, AMissingFileIsReportedWhereItIsNamed) {
    struct Case {
        const char* file;  // under the copy's root
        // A fragment of the joined problems, not a whole line. The item list entry stops at
        // "fields.items[", so it does not depend on the item's position.
        const char* expected;
    };
    // Indices count from zero, so weaponList[2] is the third weapon. The last case spans two
    // steps: the catalogue names a template and that template names the model, so the problem
    // carries both paths.
    const Case cases[] = {
        {"Resources/Players/Male_0.template.json",
         "Resources/GameData.asset.json: fields.players[1].playerPrefabPath: no template Resources/Players/Male_0.template.json"},
        {"Resources/Weapons/Holding/AKM.template.json",
         "Resources/GameData.asset.json: fields.weaponList[2].weaponHoldingPrefab: no weapon template Resources/Weapons/Holding/AKM.template.json"},
        {"Resources/Sprites/Maps/Harbour.png",
         "Resources/GameData.asset.json: fields.deathMatchMaps[1].menuItemBgPath: no sprite Resources/Sprites/Maps/Harbour.png"},
        {"Resources/Audio/Music/Island.wav",
         "Resources/GameData.asset.json: fields.survivalModeMaps[0].backgroundMusicPath: no sound clip Resources/Audio/Music/Island.wav"},
        {"Resources/Clothes/Shirt_0.gltf",
         "Resources/GameData.asset.json: fields.shirts[0].cloth3DModelPath: no clothing mesh Resources/Clothes/Shirt_0.gltf"},
        {"Resources/Materials/TeamSignBlue.asset.json",
         "Resources/GameData.asset.json: fields.blueTeamSignMaterialPath: no material Resources/Materials/TeamSignBlue.asset.json"},
        {"Resources/MyFSMBehaviours/FSM_Shooter_Bot_Mutliplayer.asset.json",
         "Resources/GameData.asset.json: fields.BotPlayerDeathMatchFsm: no behaviour graph"},
        {"scenes/DM_Harbour.scene.json",
         "Resources/GameData.asset.json: fields.deathMatchMaps[1].mapScene: no scene scenes/DM_Harbour.scene.json"},
        {"Resources/Drops/HealthKit.template.json", "Resources/ItemListData.asset.json: fields.items["},
        {"Resources/Sprites/Items/Favourite/EnergyDrink.png", ".favouriteIconPath: no sprite Resources/Sprites/Items/Favourite/EnergyDrink.png"},
        {"Resources/Meshes/Weapons/AKM.gltf",
         "fields.weaponList[2].aiWeaponObjectPrefabPath: Resources/Weapons/AI/AKM.template.json: no weapon model Resources/Meshes/Weapons/AKM.gltf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = Root() / c.file;
        const fs::path aside = Root() / "aside";
        // Stops before the rename, which would throw if the content no longer had the file.
        ASSERT_TRUE(fs::exists(file));
        fs::rename(file, aside);
        const std::string problems = Joined(game::CheckCatalogueResources(Root()));
        // Without this move the file would still be missing in the later cases, and the next
        // rename would reuse the name "aside".
        fs::rename(aside, file);
        EXPECT_NE(problems.find(c.expected), std::string::npos) << problems;
    }
    // An empty result here shows that every file is back and that the problems came from the
    // removals alone.
    EXPECT_TRUE(game::CheckCatalogueResources(Root()).empty());
}

TEST_F(CatalogueResources, AnUnlistedSceneAndAWrongAssetTypeAreReported) {
    const fs::path index = Root() / "scenes/index.json";
    const std::string listed = base::ReadWholeFile(index).value_or("");
    // The temporary stream truncates the file and closes at the end of the statement, so the new
    // text is on disk before the checker reads it. The scene files stay; only the list loses
    // Story_Level_1.
    std::ofstream(index) << R"({"scenes": ["Splash"]})";
    std::string problems = Joined(game::CheckCatalogueResources(Root()));
    std::ofstream(index) << listed;
    EXPECT_NE(problems.find("Resources/Levels/Level_1.asset.json: fields.levelScene: the scene Story_Level_1 is not listed in scenes/index.json"),
              std::string::npos)
        << problems;

    const fs::path material = Root() / "Resources/Materials/TeamSignRed.asset.json";
    const std::string original = base::ReadWholeFile(material).value_or("");
    // The file exists and is well-formed JSON, so the problem can come only from its type.
    std::ofstream(material) << R"({"format": "asset/1", "type": "BehaviourGraph", "fields": {}})";
    problems = Joined(game::CheckCatalogueResources(Root()));
    std::ofstream(material) << original;
    EXPECT_NE(problems.find("fields.redTeamSignMaterialPath: Resources/Materials/TeamSignRed.asset.json is not a data asset of type \"Material\""),
              std::string::npos)
        << problems;
}

TEST(ResourceModels, WeaponModelsNeedTheirAttachmentNodes) {
    const std::string shipped = base::ReadWholeFile(kContent / "Resources/Meshes/Weapons/M416.gltf").value_or("");
    EXPECT_TRUE(game::CheckWeaponModel(shipped, "M416.gltf").empty());
    // Grip is present, which leaves exactly Muzzle and SupportHand to report; the equality below
    // fixes their order as well.
    const std::string bare = R"({"asset": {"version": "2.0"}, "nodes": [{"name": "M416"}, {"name": "Grip"}]})";
    const std::vector<std::string> problems = game::CheckWeaponModel(bare, "M416.gltf");
    EXPECT_EQ(Joined(problems), "M416.gltf: no attachment node \"Muzzle\"\nM416.gltf: no attachment node \"SupportHand\"\n");
    EXPECT_EQ(Joined(game::CheckWeaponModel("not json", "x.gltf")), "x.gltf: not a glTF document\n");
}

TEST(ResourceModels, ClothingIsSkinnedToHumanoidBonesOnly) {
    const std::string shipped = base::ReadWholeFile(kContent / "Resources/Clothes/Suit_0.gltf").value_or("");
    EXPECT_TRUE(game::CheckClothingModel(shipped, "Suit_0.gltf").empty());
    EXPECT_EQ(Joined(game::CheckClothingModel(R"({"nodes": [{"name": "Hips"}]})", "a.gltf")), "a.gltf: not skinned (no \"skins\")\n");
    // Joints are indices into nodes: 0 is Hips and passes, 1 is Tail and is no humanoid bone, 7
    // lies beyond the two nodes. That makes two problems, in joint order.
    const std::string foreign = R"({"nodes": [{"name": "Hips"}, {"name": "Tail"}], "skins": [{"joints": [0, 1, 7]}]})";
    EXPECT_EQ(Joined(game::CheckClothingModel(foreign, "b.gltf")),
              "b.gltf: skins[0] joint \"Tail\" is not a humanoid bone\nb.gltf: skins[0] names a node that does not exist\n");
    // An empty joint list gets its own message, different from that for a document with no skins
    // at all.
    EXPECT_EQ(Joined(game::CheckClothingModel(R"({"nodes": [], "skins": [{"joints": []}]})", "c.gltf")), "c.gltf: skins[0] has no joints\n");
}

}  // namespace
