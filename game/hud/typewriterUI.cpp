#include <game/hud/typewriterUI.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

namespace game {

namespace {

/// The byte length of the UTF-8 character that starts with `lead`, so letters are never cut.
std::size_t CharLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

void typewriterUI::Serialize(engine::Archive& archive) {
    archive.Field("writer", writer);
    archive.Field("timeBtwChars", timeBtwChars);
    archive.Field("leadingChar", leadingChar);
    archive.Field("leadingCharBeforeDelay", leadingCharBeforeDelay);
    archive.Method("StartText", &typewriterUI::StartText);
}

void typewriterUI::OnStart() {
    if (!_text) _text = Get<ui::Label>();
}

void typewriterUI::StartText(float delay) {
    // A call before the component started (the story page opening) finds the label itself.
    if (!_text) _text = Get<ui::Label>();
    if (!_text) return;
    if (writing_.IsRunning()) StopRoutine(writing_);
    writer = _text->Text();
    _text->SetText("");
    writing_ = StartRoutine(Write(_text, delay));
}

engine::Routine typewriterUI::Write(engine::Ref<ui::Label> label, float delay) {
    label->SetText(leadingCharBeforeDelay ? leadingChar : std::string());
    if (delay > 0) co_await engine::Seconds{delay};
    const std::string text = writer;
    for (std::size_t i = 0; i < text.size();) {
        if (!label) co_return;
        const std::size_t length = CharLength(static_cast<unsigned char>(text[i]));
        std::string shown = label->Text();
        // The cursor is always what ends the label here: take it off before the next letter.
        if (!shown.empty()) shown.resize(shown.size() >= leadingChar.size() ? shown.size() - leadingChar.size() : 0);
        shown += text.substr(i, length);
        shown += leadingChar;
        label->SetText(shown);
        i += length;
        co_await engine::Seconds{timeBtwChars};
    }
    if (!label || leadingChar.empty()) co_return;
    std::string shown = label->Text();
    if (shown.size() >= leadingChar.size()) shown.resize(shown.size() - leadingChar.size());
    label->SetText(shown);
}

}  // namespace game
