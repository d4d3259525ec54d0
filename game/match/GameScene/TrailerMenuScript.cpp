/*
 * Turns the menu's text fields into numbers for the shared trailer data, then loads the scene
 * named by the caller. Parsing never blocks the load: a bad field becomes 0, and without shared
 * data the values are skipped.
 */
#include <game/match/GameScene/TrailerMenuScript.h>

#include <game/match/GameScene/TrailerData.h>

#include <engine/content/Archive.h>
#include <engine/content/Scenes.h>

#include <base/Log.h>
#include <base/Text.h>

#include <charconv>
#include <string_view>

namespace game {
namespace {

constexpr const char* kLog = "game.match";

template <class T>
T NumberOf(const engine::Ref<ui::TextField>& field, std::string_view what) {
    T value{};
    // A missing field is read as empty text, which fails to parse and is logged like any other bad
    // entry.
    const std::string_view text = field ? base::Trim(field->Text()) : std::string_view();
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12abc" is refused, as is "1.5" for an int. Numbers too
    // large for the type fail through the error code.
    if (ec != std::errc() || end != text.data() + text.size()) {
        base::Log::Error(kLog, "trailer menu: " + std::string(what) + " is not a number: '" + std::string(text) + "'");
        return T{};
    }
    return value;
}

}  // namespace

void TrailerMenuScript::Serialize(engine::Archive& a) {
    a.Field("loading", loading);
    a.Field("mainObject", mainObject);
    a.Field("HumanTxt", HumanTxt);
    a.Field("ManukaTxt", ManukaTxt);
    a.Field("FogTxt", FogTxt);
    a.Field("smoothDampTxt", smoothDampTxt);
    a.Field("MovementText", MovementText);
    a.Method("LoadScene", &TrailerMenuScript::LoadScene);
}

void TrailerMenuScript::OnStart() {
    if (loading) loading->SetActive(false);
}

void TrailerMenuScript::LoadScene(std::string levelName) {
    base::Log::Info(kLog, levelName);
    if (loading) loading->SetActive(true);
    if (const engine::Ref<TrailerData>& data = TrailerData::instance) {
        data->HumanCount = NumberOf<int>(HumanTxt, "HumanTxt");
        data->ManukaCount = NumberOf<int>(ManukaTxt, "ManukaTxt");
        data->fogValue = NumberOf<float>(FogTxt, "FogTxt");
        data->smoothDamp = NumberOf<float>(smoothDampTxt, "smoothDampTxt");
        data->movement = NumberOf<float>(MovementText, "MovementText");
    }
    (void)engine::Scenes::Load(levelName);
}

}  // namespace game
