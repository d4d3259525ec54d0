/*
 * Holds the state changes and queries of drawable UI elements: alpha combined with enclosing
 * groups, image fill, text style and link lookup.
 */
#include <engine/ui/Graphic.h>

#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>

#include <algorithm>
#include <cmath>

namespace ui {

float Graphic::VisibleAlpha() const {
    engine::Ref<engine::SceneObject> owner = Owner();
    const float groups = owner ? Group::EffectOn(*owner).alpha : 1.0f;
    return color_.a * groups;
}

void Image::SetFillAmount(float amount) noexcept {
    // NaN would pass through std::clamp, so values that are not finite, infinity included, become
    // 0.
    fillAmount_ = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f;
}

void Label::SetFontSize(float size) {
    // Edits a copy and hands it back through SetStyle, so the model is told of the change.
    TextStyle style = model_.Style();
    style.fontSize = size;
    model_.SetStyle(style);
}

void Label::SetAlignment(TextAnchor alignment) {
    TextStyle style = model_.Style();
    style.alignment = alignment;
    model_.SetStyle(style);
}

void Label::SetRichText(bool on) {
    TextStyle style = model_.Style();
    style.richText = on;
    model_.SetStyle(style);
}

std::optional<std::string> Label::LinkAtScreenPoint(glm::vec2 screen) const {
    engine::Ref<Rect> rect = Get<Rect>();
    if (!rect) return std::nullopt;
    // Box and point are both in the rectangle's local units, measured from its pivot.
    return model_.LinkAt(rect->LocalBox(), rect->ScreenToLocal(screen));
}

}  // namespace ui
