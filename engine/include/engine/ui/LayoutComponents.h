#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/ui/LayoutGroup.h>

namespace ui {

/// Says what a child asks of the layout group above it; without one, a child's preferred size
/// is its label's preferred size when it has a label, else its current size.
class LayoutElement final : public engine::Component {
public:
    bool ignoreLayout = false;
    glm::vec2 minSize{-1.0f};        ///< -1: unset
    glm::vec2 preferredSize{-1.0f};  ///< -1: unset
    glm::vec2 flexibleSize{-1.0f};   ///< -1: unset

    void Serialize(engine::Archive& a);
};

/// Places the active children of its object in a row or a column (`settings`) at the end of
/// each frame, or at once with `Apply`.
class LinearLayoutGroup final : public engine::Component {
public:
    LinearLayout settings;
    /// Resizes its own rectangle to the preferred size on the layout axis (a content fitter).
    bool fitContent = false;

    void Apply();
    void Serialize(engine::Archive& a);

protected:
    void OnLateFrame() override { Apply(); }
};

/// Places the active children of its object in a grid.
class GridLayoutGroup final : public engine::Component {
public:
    GridLayout settings;
    bool fitContent = false;

    void Apply();
    void Serialize(engine::Archive& a);

protected:
    void OnLateFrame() override { Apply(); }
};

/// Applies every layout group in the tree of `root`, parents before children, now.
void ForceLayout(const engine::Ref<engine::SceneObject>& root);

}  // namespace ui
