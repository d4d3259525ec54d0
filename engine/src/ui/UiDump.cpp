/*
 * Turns a tree of DumpNode values into indented text, one line for each node. Both FormatDump
 * overloads start with an empty string and let Append write a node and then its children, two
 * spaces deeper per level; several roots simply follow one another at depth 0.
 */
#include <engine/ui/UiDump.h>

namespace ui {
namespace {

void Append(std::string& out, const DumpNode& node, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += node.kind;
    if (!node.name.empty()) out += " " + node.name;
    if (!node.text.empty()) {
        out += " \"";
        // Line breaks and quotes are escaped so that a node keeps to its single line and its text
        // ends at the closing quote.
        for (char c : node.text) {
            if (c == '\n') out += "\\n";
            else if (c == '"') out += "\\\"";
            else out += c;
        }
        out += '"';
    }
    if (!node.states.empty()) {
        out += " [";
        for (std::size_t i = 0; i < node.states.size(); ++i) {
            if (i > 0) out += ", ";
            out += node.states[i];
        }
        out += ']';
    }
    out += '\n';
    // Children follow their parent's line in stored order, so equal trees give equal text.
    for (const DumpNode& child : node.children) Append(out, child, depth + 1);
}

}  // namespace

std::string FormatDump(const DumpNode& root) {
    std::string out;
    Append(out, root, 0);
    return out;
}

std::string FormatDump(const std::vector<DumpNode>& roots) {
    std::string out;
    for (const DumpNode& root : roots) Append(out, root, 0);
    return out;
}

}  // namespace ui
