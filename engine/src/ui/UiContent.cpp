// The UI components as content: their fields, events and the methods bindings may call.

#include <engine/content/Archive.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/LayoutComponents.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace engine {

// The numbers must agree with the enumerators of ui::TextAnchor, because the table holds plain
// integers and nothing here checks one against the other. The specialisations stand ahead of the
// Serialize functions since C++ wants an explicit specialisation declared before the first use
// that would instantiate the template.
template <>
struct EnumNames<ui::TextAnchor> {
    static std::span<const EnumEntry> Entries() {
        // The array is static because the returned span only points at it; an ordinary local would
        // be gone once the function returned. The same holds for the tables below.
        static constexpr EnumEntry e[] = {{0, "UpperLeft"},  {1, "UpperCenter"},  {2, "UpperRight"},
                                          {3, "MiddleLeft"}, {4, "MiddleCenter"}, {5, "MiddleRight"},
                                          {6, "LowerLeft"},  {7, "LowerCenter"},  {8, "LowerRight"}};
        return e;
    }
};
template <>
struct EnumNames<ui::Image::Type> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {{0, "Simple"}, {1, "Sliced"}, {2, "Tiled"}, {3, "Filled"}};
        return e;
    }
};
template <>
struct EnumNames<ui::Image::FillMethod> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {
            {0, "Horizontal"}, {1, "Vertical"}, {2, "Radial90"}, {3, "Radial180"}, {4, "Radial360"}};
        return e;
    }
};
// A new direction needs an entry here and also a case in SliderModel::ValueAt, whose switch has no
// default and would otherwise leave the position at 0, the minimum.
template <>
struct EnumNames<ui::SliderModel::Direction> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {{0, "LeftToRight"}, {1, "RightToLeft"}, {2, "BottomToTop"}, {3, "TopToBottom"}};
        return e;
    }
};
template <>
struct EnumNames<ui::ContentType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {{0, "Standard"}, {1, "Autocorrected"}, {2, "IntegerNumber"},
                                          {3, "DecimalNumber"}, {4, "Alphanumeric"}, {5, "Name"},
                                          {6, "EmailAddress"}, {7, "Password"}, {8, "Pin"}};
        return e;
    }
};
template <>
struct EnumNames<ui::GridLayout::Constraint> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {{0, "Flexible"}, {1, "FixedColumnCount"}, {2, "FixedRowCount"}};
        return e;
    }
};

}  // namespace engine

namespace ui {

// ---- canvas and rectangles --------------------------------------------------------------

void Rect::Serialize(engine::Archive& a) {
    // The fields go straight into spec_, so a name here is part of the content format: renaming
    // one changes what content has to say, while renaming the member does not.
    a.Field("anchorMin", spec_.anchorMin);
    a.Field("anchorMax", spec_.anchorMax);
    a.Field("pivot", spec_.pivot);
    a.Field("anchoredPosition", spec_.anchoredPosition);
    a.Field("sizeDelta", spec_.sizeDelta);
    a.Field("anchoredDepth", spec_.anchoredDepth);
}

void Canvas::Serialize(engine::Archive& a) {
    a.Field("overrideSorting", overrideSorting_);
    a.Field("sortingLayer", sortingLayer_);
    a.Field("sortingOrder", sortingOrder_);
    a.Field("scaleFactor", scaleFactor);
    // Fields give direct access to the members, while a Method entry gives bindings a named call.
    // The string is the name the binding uses.
    a.Method("SetSortingOrder", &Canvas::SetSortingOrder);
}

void HitTester::Serialize(engine::Archive& a) { a.Field("ignoreReversedGraphics", ignoreReversedGraphics); }

void Group::Serialize(engine::Archive& a) {
    // The settings live in one struct that is filled directly here; bindings that change them
    // while running go through the three setters below.
    a.Field("alpha", settings.alpha);
    a.Field("interactable", settings.interactable);
    a.Field("blocksHits", settings.blocksHits);
    a.Field("ignoreParentGroups", settings.ignoreParentGroups);
    a.Method("SetAlpha", &Group::SetAlpha);
    a.Method("SetInteractable", &Group::SetInteractable);
    a.Method("SetBlocksHits", &Group::SetBlocksHits);
}

void Mask::Serialize(engine::Archive& a) { a.Field("showMaskGraphic", showMaskGraphic); }

// ---- graphics ---------------------------------------------------------------------------

void Graphic::SerializeGraphic(engine::Archive& a) {
    // Image, RawImage and Label call this before listing their own fields, so what graphics have
    // in common is written down once. A new graphic type has to make the same call or its color
    // and hitTarget will not be content fields.
    a.Field("color", color_);
    a.Field("hitTarget", hitTarget_);
    a.Method("SetHitTarget", &Graphic::SetHitTarget);
}

void Image::Serialize(engine::Archive& a) {
    SerializeGraphic(a);
    // This field is the reference to the asset, not the sprite itself. OnFieldsRead builds sprite_
    // from it afterwards.
    a.Field("sprite", spriteAsset_);
    a.Field("type", type);
    a.Field("fillMethod", fillMethod);
    a.Field("fillAmount", fillAmount_);
    a.Field("preserveAspect", preserveAspect);
    a.Method("SetFillAmount", &Image::SetFillAmount);
}

// Reading fields writes the members directly and passes by the setters, so the fill amount is
// handed to SetFillAmount again here, and the sprite is derived from the asset reference.
void Image::OnFieldsRead() {
    SetFillAmount(fillAmount_);
    // The name decides whether the sprite is rebuilt: one that already carries the asset's name is
    // kept, so reading the fields again does not replace it.
    if (spriteAsset_ && (!sprite_ || sprite_->name != spriteAsset_->Name())) {
        engine::Sprite sprite;
        sprite.name = spriteAsset_->Name();
        // The rectangle covers the whole asset. One that is 64 wide and 32 high gives {0, 0, 64,
        // 32}.
        sprite.rect = {0.0f, 0.0f, static_cast<float>(spriteAsset_->Width()), static_cast<float>(spriteAsset_->Height())};
        sprite_ = std::make_shared<const engine::Sprite>(std::move(sprite));
    }
}

void RawImage::Serialize(engine::Archive& a) {
    SerializeGraphic(a);
    a.Field("uvRect", uvRect_);
}

void Label::Serialize(engine::Archive& a) {
    SerializeGraphic(a);
    a.Field("text", model_.text_);
    a.Field("fontSize", model_.style_.fontSize);
    a.Field("lineSpacing", model_.style_.lineSpacing);
    a.Field("alignment", model_.style_.alignment);
    a.Field("richText", model_.style_.richText);
    a.Method("SetText", &Label::SetText);
    a.Method("SetFontSize", &Label::SetFontSize);
}

// The text was read straight into text_, so it goes through the model's SetText once more. The
// explicit copy keeps the argument separate from the member that is being set.
void Label::OnFieldsRead() { model_.SetText(std::string(model_.text_)); }

// ---- controls ---------------------------------------------------------------------------

void Selectable::SerializeSelectable(engine::Archive& a) {
    // Button, Toggle, Slider and TextField call this first, in the way graphics call
    // SerializeGraphic.
    a.Field("interactable", interactable_);
    a.Method("SetInteractable", &Selectable::SetInteractable);
}

void Button::Serialize(engine::Archive& a) {
    SerializeSelectable(a);
    // An event is listed as a field, next to plain values, so content can describe it in the same
    // manner.
    a.Field("onClick", onClick);
    a.Method("Press", &Button::Press);
}

void Toggle::Serialize(engine::Archive& a) {
    SerializeSelectable(a);
    a.Field("isOn", isOn_);
    // Reading this sets the reference and nothing else; the group's model does not learn of the
    // toggle until OnCreate.
    a.Field("group", group_);
    a.Field("onValueChanged", onValueChanged);
    a.Method("SetIsOn", &Toggle::SetIsOn);
    a.Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify);
}

// Turns the group reference from content into membership. A toggle whose Id the group's model
// already holds is left alone, so it does not join twice.
void Toggle::OnCreate() {
    // Content sets the group as a reference only; membership starts once the toggle is in a scene.
    if (group_ && !group_->model_.Contains(static_cast<std::uint64_t>(Id()))) {
        // The reference is kept in a local and group_ is cleared before the call, so that SetGroup
        // starts from no group instead of finding the wanted one already in place.
        const engine::Ref<ToggleGroup> group = group_;
        group_.Reset();
        SetGroup(group);
    }
}

void ToggleGroup::Serialize(engine::Archive& a) {
    // Membership is not a field of the group. It is built up from the other side, by the toggles
    // that refer to it.
    a.Field("allowSwitchOff", model_.allowSwitchOff);
    a.Method("SetAllowSwitchOff", &ToggleGroup::SetAllowSwitchOff);
}

void Slider::Serialize(engine::Archive& a) {
    SerializeSelectable(a);
    // The range, the whole-number flag and the value land in the model unchecked. Their order does
    // not matter, because OnFieldsRead applies the rules after they have been read.
    a.Field("minValue", model.min_);
    a.Field("maxValue", model.max_);
    a.Field("wholeNumbers", model.whole_);
    a.Field("value", model.value_);
    a.Field("direction", model.direction);
    a.Field("onValueChanged", onValueChanged);
    a.Method("SetValue", &Slider::SetValue);
    a.Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify);
}

// Brings the raw fields under the model's rules. With minValue 10, maxValue 0 and value 15,
// SetRange swaps the ends to 0..10 and the value becomes 10. The calls go to the model and their
// results are dropped, so nothing here raises onValueChanged.
void Slider::OnFieldsRead() {
    const float value = model.value_;
    model.SetRange(model.min_, model.max_);
    model.SetValue(value);
}

void TextField::Serialize(engine::Archive& a) {
    SerializeSelectable(a);
    a.Field("text", model.text_);
    // The type and the limit are stored without touching the text, whichever order the fields come
    // in. OnFieldsRead then applies both at once.
    a.Field("contentType", model.type_);
    a.Field("characterLimit", model.limit_);
    a.Field("onValueChanged", onValueChanged);
    a.Field("onEndEdit", onEndEdit);
    a.Field("onSelect", onSelect);
    a.Method("SetText", &TextField::BoundSetText);
    a.Method("Activate", &TextField::Activate);
    a.Method("Deactivate", &TextField::Deactivate);
    a.Method("MoveTextEnd", &TextField::MoveTextEnd);
}

// Passing the model its own limit is enough for both rules: SetCharacterLimit raises a negative
// limit to 0, which means no limit, and then runs the stored text through SetText with the type
// from content. An IntegerNumber field with limit 3 and text "12a45" ends up with "124".
void TextField::OnFieldsRead() {
    // The rules apply to the text the file gave: refused characters go, the limit cuts.
    model.SetCharacterLimit(model.limit_);
}

void ScrollView::Serialize(engine::Archive& a) {
    a.Field("content", content);
    a.Field("horizontal", model.horizontal);
    a.Field("vertical", model.vertical);
    a.Field("inertia", inertia);
    a.Field("decelerationRate", decelerationRate);
    a.Field("normalizedPosition", model.normalized_);
    a.Field("minZoom", minZoom);
    a.Field("maxZoom", maxZoom);
    a.Field("onValueChanged", onValueChanged);
    a.Method("SetVerticalNormalizedPosition", &ScrollView::SetVerticalNormalizedPosition);
    a.Method("SetHorizontalNormalizedPosition", &ScrollView::SetHorizontalNormalizedPosition);
    a.Method("ForceLayout", &ScrollView::ForceLayout);
}

// SetNormalizedPosition would not serve here, because it leaves an axis as it is while that axis
// has no scroll range, and the range comes from the sizes.
void ScrollView::OnFieldsRead() {
    // Sizes are not known yet, so only the 0..1 rule applies here.
    glm::vec2& p = model.normalized_;
    // A value that is not finite falls back to the start of the content. That is 0 across but 1
    // down, since ScrollModel::ContentOffset treats 1 as the top.
    p.x = std::isfinite(p.x) ? std::clamp(p.x, 0.0f, 1.0f) : 0.0f;
    p.y = std::isfinite(p.y) ? std::clamp(p.y, 0.0f, 1.0f) : 1.0f;
}

// None of these members is a field in Serialize, so a copy made from the fields alone would lack
// them. The sizes matter most: the model works out its scroll range from them.
void ScrollView::OnClonedFrom(const ScrollView& original) {
    model.viewportSize = original.model.viewportSize;
    model.contentSize = original.model.contentSize;
    model.velocity = original.model.velocity;
    zoom_ = original.zoom_;
}

// ---- layout -----------------------------------------------------------------------------

void LayoutElement::Serialize(engine::Archive& a) {
    a.Field("ignoreLayout", ignoreLayout);
    a.Field("minSize", minSize);
    a.Field("preferredSize", preferredSize);
    a.Field("flexibleSize", flexibleSize);
}

void LinearLayoutGroup::Serialize(engine::Archive& a) {
    a.Field("vertical", settings.vertical);
    a.Field("padding", settings.padding);
    a.Field("spacing", settings.spacing);
    a.Field("childAlignment", settings.childAlignment);
    a.Field("controlWidth", settings.controlWidth);
    a.Field("controlHeight", settings.controlHeight);
    a.Field("forceExpandWidth", settings.forceExpandWidth);
    a.Field("forceExpandHeight", settings.forceExpandHeight);
    a.Field("reverse", settings.reverse);
    // fitContent belongs to the component and not to settings, here and in GridLayoutGroup, so
    // code that is handed just the settings does not see it.
    a.Field("fitContent", fitContent);
}

void GridLayoutGroup::Serialize(engine::Archive& a) {
    a.Field("padding", settings.padding);
    a.Field("cellSize", settings.cellSize);
    a.Field("spacing", settings.spacing);
    a.Field("childAlignment", settings.childAlignment);
    a.Field("startVertical", settings.startVertical);
    // Content names the constraint by the words in the EnumNames table above; constraintCount is a
    // separate number and is read whichever constraint is chosen.
    a.Field("constraint", settings.constraint);
    a.Field("constraintCount", settings.constraintCount);
    a.Field("fitContent", fitContent);
}

}  // namespace ui
