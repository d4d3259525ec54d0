/*
 * Checks that FormatDump turns a tree of DumpNode values into text: two spaces per level, then
 * kind, name, quoted text and the states in brackets, with empty parts left out.
 */
#include <engine/ui/UiDump.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(UiDump, IndentsKindsNamesTextsAndStates) {
    DumpNode canvas{"Canvas", "Popup", "", {"order 30000"}, {}};
    canvas.children.push_back({"Label", "Title", "Two\nlines \"quoted\"", {}, {}});
    canvas.children.push_back({"Button", "Ok", "", {"disabled"}, {{"Label", "", "OK", {}, {}}}});
    canvas.children.push_back({"Toggle", "Sound", "", {"on", "interactable"}, {}});
    // Line breaks and quotes inside a text are escaped, so each node stays on one line.
    EXPECT_EQ(FormatDump(canvas),
              "Canvas Popup [order 30000]\n"
              "  Label Title \"Two\\nlines \\\"quoted\\\"\"\n"
              "  Button Ok [disabled]\n"
              "    Label \"OK\"\n"
              "  Toggle Sound [on, interactable]\n");
    EXPECT_EQ(FormatDump(std::vector<DumpNode>{{"Canvas", "A", "", {}, {}}, {"Canvas", "B", "", {}, {}}}),
              "Canvas A\nCanvas B\n");
}

}  // namespace
}  // namespace ui
