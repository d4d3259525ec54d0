#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <string>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace ui {
class Label;
}  // namespace ui

namespace game {

/// Cycles the label on its object through `textList`, one text every `speed` game seconds; the
/// text it had comes back when the cycle is stopped while the object is active.
class TextAnimation final : public engine::Component {
public:
    bool playOnAwake = true;
    float speed = 0.2f;
    std::vector<std::string> textList;
    engine::Ref<ui::Label> lbl;
    std::string lastText;

    /// Starts a cycle (beside any running one), only while the object is active.
    void PlayAnimtion();
    /// Stops the cycles and restores `lastText`, only while the object is active.
    void StopAnimtion();

    void Serialize(engine::Archive& archive);

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    static engine::Routine Cycle(engine::Ref<TextAnimation> self);
};

}  // namespace game
