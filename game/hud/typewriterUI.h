#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>
#include <engine/core/Routine.h>

#include <string>

namespace engine {
class Archive;
}

namespace game {

/// Writes its label's text back one character at a time, with `leadingChar` (a cursor) after
/// the written part; the label ends on exactly the text it had.
class typewriterUI final : public engine::Component {
public:
    /// The label of this object (found when the component starts).
    engine::Ref<ui::Label> _text;
    /// The text being typed, taken from the label by `StartText`.
    std::string writer;
    float timeBtwChars = 0.1f;
    std::string leadingChar;
    /// Shows the cursor alone while the delay runs.
    bool leadingCharBeforeDelay = false;

    /// Takes the label's text, empties the label and after `delay` seconds types it back.
    void StartText(float delay);
    [[nodiscard]] bool IsWriting() const noexcept { return writing_.IsRunning(); }

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;

private:
    engine::Routine Write(engine::Ref<ui::Label> label, float delay);
    engine::RoutineHandle writing_;
};

}  // namespace game
