#pragma once

#include <string>
#include <vector>

namespace ui {

/// One visible UI element as a person would describe it: its kind ("Button", "Label",
/// "Toggle"...), its object name, the text it shows, and states worth saying ("off",
/// "disabled", "value 0.5").
struct DumpNode {
    std::string kind;
    std::string name;
    std::string text;
    std::vector<std::string> states;
    std::vector<DumpNode> children;
};

/// The tree as indented lines, two spaces a level:
/// `Button PlayButton "Play" [disabled]`. Texts are quoted with line breaks shown as "\n".
[[nodiscard]] std::string FormatDump(const DumpNode& root);
/// Several roots (canvases) one after the other.
[[nodiscard]] std::string FormatDump(const std::vector<DumpNode>& roots);

}  // namespace ui
