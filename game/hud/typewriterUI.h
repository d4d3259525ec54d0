#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <string>

namespace engine {
class Archive;
}
namespace ui {
class Label;
}

namespace game {

/// Writes a label's text back one character at a time.
class typewriterUI final : public engine::Component {
public:
    float timeBtwChars = 0.1f;
    std::string leadingChar;

    /// Takes the label's text, empties the label and after `delay` seconds writes the text back
    /// one character every `timeBtwChars` seconds, with `leadingChar` after the written part.
    void StartText(float delay);
    [[nodiscard]] bool IsWriting() const noexcept { return writing_.IsRunning(); }

    void Serialize(engine::Archive& archive);

private:
    engine::Routine Write(engine::Ref<ui::Label> label, std::string text, float delay);
    engine::RoutineHandle writing_;
};

}  // namespace game
