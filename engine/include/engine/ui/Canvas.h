#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/ui/HitTest.h>
#include <engine/ui/RectLayout.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>

namespace ui {

/// The UI rectangle of an object: its placement in the parent's rectangle. Objects of a canvas
/// without one are passed through (they take their parent's rectangle).
class Rect final : public engine::Component {
public:
    [[nodiscard]] const RectSpec& Spec() const noexcept { return spec_; }
    void SetSpec(const RectSpec& spec) noexcept { spec_ = spec; }

    [[nodiscard]] glm::vec2 AnchoredPosition() const noexcept { return spec_.anchoredPosition; }
    void SetAnchoredPosition(glm::vec2 p) noexcept { spec_.anchoredPosition = p; }
    /// The anchored position with depth.
    [[nodiscard]] glm::vec3 AnchoredPosition3D() const noexcept { return {spec_.anchoredPosition, spec_.anchoredDepth}; }
    void SetAnchoredPosition3D(glm::vec3 p) noexcept;
    [[nodiscard]] glm::vec2 SizeDelta() const noexcept { return spec_.sizeDelta; }
    void SetSizeDelta(glm::vec2 size) noexcept { spec_.sizeDelta = size; }
    [[nodiscard]] glm::vec2 AnchorMin() const noexcept { return spec_.anchorMin; }
    void SetAnchorMin(glm::vec2 a) noexcept { spec_.anchorMin = a; }
    [[nodiscard]] glm::vec2 AnchorMax() const noexcept { return spec_.anchorMax; }
    void SetAnchorMax(glm::vec2 a) noexcept { spec_.anchorMax = a; }
    [[nodiscard]] glm::vec2 Pivot() const noexcept { return spec_.pivot; }
    void SetPivot(glm::vec2 p) noexcept { spec_.pivot = p; }
    [[nodiscard]] glm::vec2 OffsetMin() const noexcept { return spec_.OffsetMin(); }
    void SetOffsetMin(glm::vec2 o) noexcept { spec_.SetOffsetMin(o); }
    [[nodiscard]] glm::vec2 OffsetMax() const noexcept { return spec_.OffsetMax(); }
    void SetOffsetMax(glm::vec2 o) noexcept { spec_.SetOffsetMax(o); }
    /// Anchors 0..1, no size difference, no offset.
    void StretchToParent() noexcept { spec_.StretchToParent(); }

    /// The size of the parent's rectangle (the screen for a root canvas).
    [[nodiscard]] glm::vec2 ParentSize() const;
    /// Its own size in local units.
    [[nodiscard]] glm::vec2 Size() const { return spec_.Size(ParentSize()); }
    /// Sets the size with the current anchors.
    void SetSize(glm::vec2 size) { spec_.SetSize(size, ParentSize()); }
    /// Its rectangle in local units, relative to its pivot (as drawing code wants it).
    [[nodiscard]] Box LocalBox() const;
    /// Where it is on the screen, in pixels from the bottom left (scales applied).
    [[nodiscard]] Box WorldBox() const;
    /// A screen point in its local space (relative to its pivot).
    [[nodiscard]] glm::vec2 ScreenToLocal(glm::vec2 screen) const;

    void Serialize(engine::Archive& a);
    void OnClonedFrom(const Rect& original) { spec_ = original.spec_; }

private:
    RectSpec spec_;
};

/// A root of drawn UI, or a nested canvas with sorting of its own.
class Canvas final : public engine::Component {
public:
    /// True when no canvas sits above it.
    [[nodiscard]] bool IsRootCanvas() const;
    /// The topmost canvas above it (itself when it is a root).
    [[nodiscard]] engine::Ref<Canvas> RootCanvas() const;

    [[nodiscard]] bool OverrideSorting() const noexcept { return overrideSorting_; }
    void SetOverrideSorting(bool on) noexcept { overrideSorting_ = on; }
    [[nodiscard]] const std::string& SortingLayerName() const noexcept { return sortingLayer_; }
    void SetSortingLayerName(std::string name) { sortingLayer_ = std::move(name); }
    [[nodiscard]] int SortingOrder() const noexcept { return sortingOrder_; }
    void SetSortingOrder(int order) noexcept { sortingOrder_ = order; }

    /// The canvas whose sorting this one draws with: itself when it is a root or sorts on its
    /// own, else the nearest one above that does.
    [[nodiscard]] engine::Ref<Canvas> SortingCanvas() const;
    /// Value of the sorting layer and the order it draws with.
    [[nodiscard]] int EffectiveSortingLayer() const;
    [[nodiscard]] int EffectiveSortingOrder() const;

    float scaleFactor = 1.0f;

    void Serialize(engine::Archive& a);

private:
    std::string sortingLayer_ = "Default";
    int sortingOrder_ = 0;
    bool overrideSorting_ = false;
};

/// Lets the pointer hit the graphics of the canvas it is on. A canvas without one takes no
/// pointer input.
class HitTester final : public engine::Component {
public:
    /// Graphics hidden by a not-hit-target flag are skipped anyway; this also skips reversed ones.
    bool ignoreReversedGraphics = true;

    void Serialize(engine::Archive& a);
};

/// Alpha, interaction and hit blocking for an object and everything below it.
class Group final : public engine::Component {
public:
    GroupSettings settings;

    [[nodiscard]] float Alpha() const noexcept { return settings.alpha; }
    void SetAlpha(float alpha) noexcept { settings.alpha = alpha; }
    [[nodiscard]] bool Interactable() const noexcept { return settings.interactable; }
    void SetInteractable(bool on) noexcept { settings.interactable = on; }
    [[nodiscard]] bool BlocksHits() const noexcept { return settings.blocksHits; }
    void SetBlocksHits(bool on) noexcept { settings.blocksHits = on; }

    /// The combined effect of the enabled groups on `object` and above it.
    [[nodiscard]] static GroupEffect EffectOn(const engine::SceneObject& object);

    void Serialize(engine::Archive& a);
};

/// Clips what lies below it to its rectangle, for drawing and for hits.
class Mask final : public engine::Component {
public:
    bool showMaskGraphic = true;

    void Serialize(engine::Archive& a);
};

}  // namespace ui
