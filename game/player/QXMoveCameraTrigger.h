#pragma once

#include <game/player/QXMoveCamera.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/ui/Controls.h>

namespace game {

/// An extra touch area of the look: its presses and releases go to `moveCamera`.
class QXMoveCameraTrigger : public engine::Component, public ui::PointerHandler {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<QXMoveCamera> moveCamera;

    [[nodiscard]] bool HandlesPointer(ui::PointerEvent event) const override;
    void OnPointer(ui::PointerEvent event, const ui::PointerData& data) override;

protected:
    void OnDeactivate() override;
};

}  // namespace game
