#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace engine {
class Archive;
}

namespace game {

class UICoustmize;

/// One editable copy of a touch control on the layout page: pressed, it becomes the editor's
/// selection; dragged, it follows the finger. Its factory place lives in its fields.
class UIDrag final : public engine::Component, public ui::PointerHandler {
public:
    UIDrag();
    UIDrag(const UIDrag& other);
    ~UIDrag() override;

    glm::vec3 CurrentPos{0.0f};
    glm::vec3 NewPos{0.0f};
    engine::Ref<ui::Rect> tr;
    engine::Ref<UICoustmize> UI;
    glm::vec2 DefaultSize{0.0f};
    /// The factory anchored position, scale, anchors and pivot.
    glm::vec2 DefaulutPos{0.0f};
    float DefaultScale = 1;
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    engine::Ref<ui::Group> myCanvasGroup;
    bool useScale = false;

    /// Finds its rectangle, its editor above and its canvas group.
    void UpdateRef();
    /// Keeps the copy on the screen: its point is clamped into the screen.
    void CurrentPosition();
    [[nodiscard]] float GetSize() const;
    [[nodiscard]] glm::vec2 GetPosition() const;
    void SetBtnSizeAndTrans(float size, float transparency);
    /// Applies a saved entry (the size is kept for the record only).
    void LoadButtonData(float size, float transparency, glm::vec2 position, glm::vec2 max, glm::vec2 min,
                        glm::vec2 pivotValue, float scale);
    /// Back to the factory place, scale and full opacity.
    void ResetUI();
    /// The present place becomes the factory place (scene building).
    void setData();

    /// The copy's point on the screen (its pivot), in pixels from the bottom left.
    [[nodiscard]] glm::vec2 ScreenPoint() const;
    /// Moves the copy so that its point is at `screen`.
    void MoveToScreenPoint(glm::vec2 screen);

    [[nodiscard]] bool HandlesPointer(ui::PointerEvent event) const override;
    void OnPointer(ui::PointerEvent event, const ui::PointerData& data) override;

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
