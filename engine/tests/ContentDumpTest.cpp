/*
 * Checks that DumpScene prints the expected text for a scene and that separate processes print the
 * same text. The main test dumps the scene itself to check single values, then starts its own
 * executable twice, and each run writes a dump to a file for comparison. The environment variable
 * SF_DUMP_TO decides which role a process plays, so both tests look at it first.
 */
#include "ContentTestSupport.h"

#include <engine/content/ContentDump.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace contenttest;

namespace {

// Covers what a dump must show: nested and inactive objects, a disabled component, references to
// an object listed later, an event binding, an enum, a colour, and a type registered only as a
// placeholder.
const char* kScene = R"({"format": "scene/1", "objects": [
    {"id": "a", "name": "Alpha", "position": [1, 0.1, 3], "rotation": [0, 90, 0],
     "components": [{"type": "Mover", "fields": {"speed": 0.1, "team": "Red", "tint": "#ff800080",
        "curve": {"keys": [[0, 0], [1, 2, 0.5, 0.5]]}, "target": "#b", "buddy": "#b/Mover",
        "onHit": [{"target": "#b", "type": "Mover", "method": "Hit", "argument": "passed"}]}}],
     "children": [{"id": "c", "name": "Child", "active": false, "components": [{"type": "Probe", "fields": {"note": "n"}}]}]},
    {"id": "b", "name": "Beta", "components": [{"type": "Mover", "enabled": false}, {"type": "FutureThing", "fields": {"k": 1}}]}
  ]})";

// Writes the scene, loads it and runs one frame before dumping. Both roles go through here, so
// their dumps come from the same steps.
std::string DumpOfFreshLoad(ContentFolder& folder, engine::Client& client) {
    folder.Scene("Dumped", kScene);
    EXPECT_TRUE(engine::Scenes::Load("Dumped"));
    client.Advance(1.0 / 60.0);
    return engine::DumpScene(engine::Scenes::Active());
}

class ContentDump : public ContentTest {};

// Run by the test below in another process: writes the dump to the file SF_DUMP_TO names.
TEST_F(ContentDump, WriteForAnotherProcess) {
    // In an ordinary run the variable is unset and the test skips itself; only the child processes
    // started below set it.
    const char* out = std::getenv("SF_DUMP_TO");
    if (out == nullptr) GTEST_SKIP() << "run by ContentDump.TwoProcessesPrintTheSameScene";
    std::ofstream(out, std::ios::binary) << DumpOfFreshLoad(folder, client);
}

TEST_F(ContentDump, TwoProcessesPrintTheSameScene) {
    // Keeps a child process from starting children of its own, whatever filter it was given.
    if (std::getenv("SF_DUMP_TO") != nullptr) GTEST_SKIP();
    const std::string mine = DumpOfFreshLoad(folder, client);
    EXPECT_NE(mine.find("- #"), std::string::npos);
    EXPECT_NE(mine.find("\"Alpha\" active"), std::string::npos) << mine;
    EXPECT_NE(mine.find("\"Child\" inactive"), std::string::npos) << mine;
    // The newline after 0.1 is part of the check: a longer form such as 0.100000001 would not
    // match.
    EXPECT_NE(mine.find("speed = 0.1\n"), std::string::npos) << mine;
    EXPECT_NE(mine.find("team = \"Red\""), std::string::npos) << mine;
    // The colour was written as "#ff800080", and 0x80 is 128, so green and alpha come out as 128 /
    // 255 = 0.5019608.
    EXPECT_NE(mine.find("tint = [1,0.5019608,0,0.5019608]"), std::string::npos) << mine;
    EXPECT_NE(mine.find("Mover disabled"), std::string::npos) << mine;
    EXPECT_NE(mine.find("onHit = [\"Mover.Hit(passed) on #"), std::string::npos) << mine;
    // FutureThing has no class behind it, yet its field has to appear in the dump.
    EXPECT_NE(mine.find("k = 1"), std::string::npos) << mine;

    std::string dumps[2];
    for (int i = 0; i < 2; ++i) {
        const std::string file = folder.Root() + "/dump" + std::to_string(i) + ".txt";
        // On Linux this link names the running test binary, so the children run exactly the same
        // build.
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string command = "SF_DUMP_TO='" + file + "' '" + self +
                                    "' --gtest_filter=ContentDump.WriteForAnotherProcess > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        dumps[i] = text.str();
    }
    // A file that was not written reads as empty text, and two empty dumps would compare equal, so
    // this has to be checked as well.
    EXPECT_FALSE(dumps[0].empty());
    EXPECT_EQ(dumps[0], dumps[1]);
}

}  // namespace
