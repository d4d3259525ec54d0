/*
 * Keeps the whole touch layout as one JSON text in the preferences. Store writes the list out;
 * Load reads it back through FromJson and turns each kind of failure into "no layout", so callers
 * need handle only one case.
 */
#include <game/hud/CoustomizeButtons.h>

#include <base/Log.h>
#include <engine/platform/Preferences.h>

#include <cmath>

namespace game {

namespace {

constexpr std::string_view kLog = "game.hud";

}  // namespace

base::Json CoustomizeButtons::ToJson() const {
    base::Json entries = base::Json::array();
    for (const CoustomButton& button : CoustomButtonData) entries.push_back(button.ToJson());
    return base::Json{{"CoustomButtonData", std::move(entries)}};
}

base::Result<CoustomizeButtons> CoustomizeButtons::FromJson(const base::Json& value) {
    // A value that is not an object takes the same path as a missing list.
    const base::Json* entries = value.is_object() ? base::json::Find(value, "CoustomButtonData") : nullptr;
    if (!entries || !entries->is_array()) return base::Status::Failed("no \"CoustomButtonData\" list");
    CoustomizeButtons layout;
    for (const base::Json& entry : *entries) {
        // One bad entry refuses the whole layout, so a partly read list is never returned.
        base::Result<CoustomButton> button = CoustomButton::FromJson(entry);
        if (!button.IsOk()) return base::Status::Failed(button.Error());
        layout.CoustomButtonData.push_back(std::move(button).Value());
    }
    return layout;
}

// Names are not checked for duplicates, so the earlier entry wins. The pointer refers into the
// vector and is valid only until the list changes.
const CoustomButton* CoustomizeButtons::Find(std::string_view name) const {
    for (const CoustomButton& button : CoustomButtonData) {
        if (button.ButtonName == name) return &button;
    }
    return nullptr;
}

std::optional<CoustomizeButtons> CoustomizeButtons::Load() {
    // An absent key is a normal case and is not logged, unlike the two failures below.
    if (!engine::Preferences::HasKey(PreferenceKey)) return std::nullopt;
    const std::string text = engine::Preferences::GetString(PreferenceKey);
    const std::optional<base::Json> parsed = base::json::TryParse(text);
    if (!parsed) {
        base::Log::Error(kLog, "the saved touch layout does not parse; the default layout is used");
        return std::nullopt;
    }
    base::Result<CoustomizeButtons> layout = FromJson(*parsed);
    if (!layout.IsOk()) {
        base::Log::Error(kLog, "the saved touch layout is damaged (" + layout.Error() + "); the default layout is used");
        return std::nullopt;
    }
    return std::move(layout).Value();
}

void CoustomizeButtons::Store() const {
    engine::Preferences::SetString(PreferenceKey, base::json::Dump(ToJson()));
    (void)engine::Preferences::Save();
}

}  // namespace game
