#pragma once

#include <base/Json.h>

#include <map>
#include <string>
#include <vector>

namespace autoplay {

/// One step of a script: its kind ("press", "waitScene", ...), its arguments, and how long it
/// may take before the script fails (game seconds, or real seconds with "realTimeout").
struct Step {
    std::string kind;
    base::Json args = base::Json::object();
    double timeout = 10;
    bool realTimeout = false;
    /// A step that may not happen: when it times out the script goes on.
    bool optional = false;
    /// Where it stands in its file ("road1.json: steps[3]").
    std::string where;
};

/// A named list of steps, with named sub-scripts that "run" steps call.
struct Script {
    std::string name;
    std::vector<Step> steps;
    std::map<std::string, std::vector<Step>> subScripts;
};

/// Reads a script file ({"format": "autoplay/1", "name", "steps", "scripts"}). Every step must
/// name a kind; the problems are listed, and nothing is returned when there are any.
[[nodiscard]] bool ParseScript(const base::Json& document, std::string_view file, Script& script,
                               std::vector<std::string>& errors);

}  // namespace autoplay
