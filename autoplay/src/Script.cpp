/*
 * Turns a parsed JSON document into a Script, checking the steps as it goes. ParseScript checks
 * the format, then hands the top-level list and the sub-script lists to ParseSteps, which appends
 * the good steps and adds a message for each bad one. Problems gather in the caller's error list,
 * so one pass can report several steps, and success means that the list did not grow.
 */
#include <autoplay/Script.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace autoplay {

namespace {

// An empty list is refused because it would match no client, so the step would be skipped
// everywhere.
bool ClientsAreValid(const base::Json& clients) {
    if (clients.is_string()) return clients == "first" || clients == "others";
    if (!clients.is_array() || clients.empty()) return false;
    return std::all_of(clients.begin(), clients.end(), [](const base::Json& index) {
        const std::optional<std::int64_t> number = base::json::AsInt64(index);
        // The integer test refuses 0.5 whatever number AsInt64 makes of it; -1 fails the last
        // test.
        return index.is_number_integer() && number && *number >= 0;
    });
}

/// A wait for a span of time that its own time-out would always cut short: a "waitReal" bound in
/// game seconds (which a fast clock spends in a moment), or a wait no shorter than its bound.
std::string TimedWaitProblem(const base::Json& entry, const Step& step) {
    if (step.kind != "wait" && step.kind != "waitReal") return {};
    const double seconds = base::json::GetDouble(entry, "seconds", 0);
    if (step.kind == "waitReal" && !step.realTimeout) {
        return "a waitReal counts real seconds: give it a \"realTimeout\" longer than its wait";
    }
    // A plain "wait" of 12 with no time-out given meets the default of 10 and is refused, since 12
    // >= 10.
    if (seconds >= step.timeout) {
        return "waits " + base::json::Dump(base::Json(seconds)) + " s but times out after " + base::json::Dump(base::Json(step.timeout)) + " s";
    }
    return {};
}

// Returns false only when `list` is not an array. Bad entries are left out of `steps` and still
// give true, so callers must look at `errors`.
bool ParseSteps(const base::Json& list, const std::string& where, std::vector<Step>& steps, std::vector<std::string>& errors) {
    if (!list.is_array()) {
        errors.push_back(where + ": a list of steps is expected");
        return false;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const base::Json& entry = list[i];
        const std::string at = where + "[" + std::to_string(i) + "]";
        if (!entry.is_object()) {
            errors.push_back(at + ": a step is an object");
            continue;
        }
        Step step;
        step.where = at;
        step.kind = base::json::GetText(entry, "do");
        if (step.kind.empty()) {
            errors.push_back(at + ": \"do\" names the step's kind");
            continue;
        }
        // "realTimeout" wins when both bounds are given. A value that does not read as a number
        // becomes -1, which the check below refuses.
        if (const base::Json* real = base::json::Find(entry, "realTimeout")) {
            step.timeout = base::json::AsDouble(*real).value_or(-1);
            step.realTimeout = true;
        } else {
            step.timeout = base::json::GetDouble(entry, "timeout", 10);
        }
        // Written as a negation so that NaN is refused too.
        if (!(step.timeout > 0)) {
            errors.push_back(at + ": the time-out must be a positive number of seconds");
            continue;
        }
        if (const std::string problem = TimedWaitProblem(entry, step); !problem.empty()) {
            errors.push_back(at + ": " + problem);
            continue;
        }
        if (const base::Json* unless = base::json::Find(entry, "unless"); unless && (!unless->is_string() || unless->get<std::string>().empty())) {
            errors.push_back(at + ": \"unless\" names a widget path");
            continue;
        }
        if (const base::Json* clients = base::json::Find(entry, "clients"); clients && !ClientsAreValid(*clients)) {
            errors.push_back(at + ": \"clients\" is \"first\", \"others\" or a list of client numbers");
            continue;
        }
        step.optional = base::json::GetBool(entry, "optional", false);
        for (const auto& [key, value] : entry.items()) {
            // What stays in the arguments includes "unless" and "clients", which the Player reads
            // from there when the step's turn comes.
            if (key != "do" && key != "timeout" && key != "realTimeout" && key != "optional") step.args[key] = value;
        }
        steps.push_back(std::move(step));
    }
    return true;
}

}  // namespace

bool ParseScript(const base::Json& document, std::string_view file, Script& script, std::vector<std::string>& errors) {
    const std::size_t before = errors.size();
    const std::string name(file);
    if (!document.is_object() || base::json::GetText(document, "format") != "autoplay/1") {
        errors.push_back(name + ": not an autoplay script (\"format\": \"autoplay/1\")");
        return false;
    }
    // Reset after the format check, so a document of the wrong format leaves the caller's script
    // as it was; later errors leave it partly filled.
    script = Script{};
    script.name = base::json::GetText(document, "name", name);
    ParseSteps(base::json::GetArray(document, "steps"), name + ": steps", script.steps, errors);
    for (const auto& [key, steps] : base::json::GetObject(document, "scripts").items()) {
        ParseSteps(steps, name + ": scripts." + key, script.subScripts[key], errors);
    }
    // Compared with the starting count, so messages the caller already had do not count against
    // this document.
    return errors.size() == before;
}

}  // namespace autoplay
