#pragma once

#include <game/core/ChangebleValue.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/ui/Controls.h>

#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace game {

/// The touch look area: the fingers that press it (or a trigger area forwarding to it) are
/// tracked, and each frame the drag of the finger that drives the look, scaled by sensitivity,
/// screen density and drag speed, is written into the look axes ("Mouse X", "Mouse Y") of the
/// virtual input. Main loop only.
class QXMoveCamera : public engine::Component, public ui::PointerHandler {
public:
    void Serialize(engine::Archive& a);

    std::string cameraAxisX = "Mouse X";
    std::string cameraAxisY = "Mouse Y";
    float _sensitivityX = 0.1f;
    float _sensitivityY = 0.1f;
    /// The registered look axes (their names; empty until registered at start).
    std::string m_CameraX_VirtualAxis;
    std::string m_CameraY_VirtualAxis;
    glm::vec2 touchDirection{0.0f};
    glm::vec2 previousTouchPosition{0.0f};
    /// Pointers pressing the area; the driving one is replaced from the back of the list.
    std::vector<int> touchPointerIds;
    int currentPointerID = 0;
    int currentPointerIndex = 0;
    bool isPressed = false;
    bool touchPosToMousePos = false;
    float speedAccelerationMultiplier = 0.01f;
    float speedScale = 0.1f;
    glm::vec2 currentTouchPos{0.0f};

    [[nodiscard]] bool HandlesPointer(ui::PointerEvent event) const override;
    void OnPointer(ui::PointerEvent event, const ui::PointerData& data) override;

    /// A press a trigger area forwards: it never takes the look from a finger already driving.
    void OnPointerDownFromTrigger(const ui::PointerData& data);
    void OnPointerUp(const ui::PointerData& data);
    void UpdateVirtualAxes(float x, float y);
    void ResetAll();
    void HandleTouchDirection(glm::vec2 position);
    /// Whether the driving pointer is a finger on the screen now (re-finds its index).
    bool isValidCurrentPointerIndex();
    void AdjustSensitivityBasedOnDPI();
    void OnCameraSpeedAccelerationChange(float value);

protected:
    void OnStart() override;
    void OnFrame() override;
    void OnDeactivate() override;
    void OnDestroyed() override;
    void OnAppPause(bool paused) override;
    void OnAppFocus(bool focused) override;

private:
    void OnPointerDown(const ui::PointerData& data);
    void Track(int pointerId, glm::vec2 position);
    ChangeHandler<float> speedHandler_;
};

}  // namespace game
