#include <game/hud/typewriterUI.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

namespace game {

void typewriterUI::Serialize(engine::Archive& archive) {
    archive.Field("timeBtwChars", timeBtwChars);
    archive.Field("leadingChar", leadingChar);
}

void typewriterUI::StartText(float delay) {
    const engine::Ref<ui::Label> label = Owner()->Get<ui::Label>();
    if (!label) return;
    StopRoutine(writing_);
    writing_ = StartRoutine(Write(label, label->Text(), delay));
}

engine::Routine typewriterUI::Write(engine::Ref<ui::Label> label, std::string text, float delay) {
    label->SetText(leadingChar);
    if (delay > 0) co_await engine::Seconds{delay};
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        // One code point at a time, so accented letters are never cut in half.
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        shown += text.substr(i, length);
        i += length;
        if (!label) co_return;
        label->SetText(shown + leadingChar);
        co_await engine::Seconds{timeBtwChars};
    }
    if (label) label->SetText(text);
}

}  // namespace game
