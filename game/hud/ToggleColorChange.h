#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/render/Color.h>

#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// Colours graphics by a toggle: `onColor` while on, `offColor` while off, from the first
/// change on (the state at start is left as the scene has it).
class ToggleColorChange final : public engine::Component {
public:
    engine::Ref<ui::Toggle> toggle;
    std::vector<engine::Ref<ui::Graphic>> graphics;
    engine::Color onColor = engine::Color::White();
    engine::Color offColor = engine::Color::White();

    void OnToggleChanged(bool on);

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;
};

}  // namespace game
