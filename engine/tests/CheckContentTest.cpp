/*
 * Runs CheckContent over whole content folders and looks at the report. One test checks the
 * repository's own content, and the other writes a folder with one sound scene and several broken
 * files. Types have to be registered first, because the files name their components and assets by
 * type.
 */
#include "ContentTestSupport.h"

#include <engine/content/CheckContent.h>

using namespace contenttest;

namespace {

TEST(CheckContent, TheRepositoryContentIsSound) {
    RegisterTypes();
    const engine::ContentCheckReport report = engine::CheckContent(std::string(SF_SOURCE_DIR) + "/content");
    for (const engine::ContentError& e : report.errors) ADD_FAILURE() << e.Text();
    // A run that found no files would also report no errors, so the count is checked too.
    EXPECT_GT(report.files, 3u);
}

TEST(CheckContent, ReportsEveryBrokenFileWithItsPathAndRunsNothing) {
    RegisterTypes();
    // The record of hook calls is shared, so entries left by earlier tests would make the last
    // check fail.
    Calls().clear();
    ContentFolder folder;
    folder.Scene("Fine", R"({"format": "scene/1", "objects": [{"id": "p", "components": [{"type": "Probe"}]}]})");
    folder.Scene("Bad", R"({"format": "scene/1", "objects": [{"id": "p", "components": [{"type": "Probe", "fields": {"nope": 1}}]}]})");
    folder.Write("scenes/index.json", R"({"scenes": ["Fine", "Bad", "Gone"]})");
    // The root names its own file as its template, so expanding it would never end unless the
    // check notices the loop.
    folder.Write("Resources/Templates/T.template.json", R"({"format": "template/1", "root": {"id": "r", "template": "Templates/T"}})");
    folder.Write("Resources/Data.asset.json", R"({"format": "asset/1", "type": "Catalog", "fields": {"team": "Green"}})");
    folder.Write("bundles/extra/bundle.json", R"({"format": "bundle/1", "id": "other"})");
    folder.Write("bundles/extra/scenes/In.scene.json", R"({"format": "scene/1", "objects": [{"id": 1}]})");
    const engine::ContentCheckReport report = engine::CheckContent(folder.Root());
    std::string all;
    // The messages are joined into one text so that the searches below do not depend on the order
    // of the errors.
    for (const engine::ContentError& e : report.errors) all += e.Text() + "\n";
    EXPECT_FALSE(report.Ok());
    EXPECT_NE(all.find("index.json: scenes[2]: no file scenes/Gone.scene.json"), std::string::npos) << all;
    EXPECT_NE(all.find("Bad.scene.json: objects[0].components[0].fields.nope: unknown field"), std::string::npos) << all;
    EXPECT_NE(all.find("T.template.json: the template contains itself"), std::string::npos) << all;
    EXPECT_NE(all.find("Data.asset.json: fields.team: \"Green\" names no member"), std::string::npos) << all;
    EXPECT_NE(all.find("bundle.json: id: the id must be the folder's name"), std::string::npos) << all;
    EXPECT_NE(all.find("In.scene.json: objects[0].id"), std::string::npos) << all;
    EXPECT_EQ(all.find("Fine.scene.json"), std::string::npos) << all;
    EXPECT_TRUE(Calls().empty()) << "checking runs no hook";
}

}  // namespace
