/*
 * Works out where UI rectangles lie on screen and which canvas and groups govern an object. The
 * geometry calls walk up the parents to build a chain of rectangle specs under the topmost canvas,
 * then resolve that chain against the screen size divided by the canvas scale. Sorting and group
 * queries make the same upward walk and stop or combine by their own rules. Nothing is cached
 * here, so each query walks the hierarchy again.
 */
#include <engine/ui/Canvas.h>

#include <engine/platform/Display.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

#include <vector>

namespace ui {
namespace {

// The chain of rectangles from just below the root canvas down to `object`, and the canvas.
struct Chain {
    // Outermost first, the reverse of the order in which the walk finds them.
    std::vector<RectSpec> specs;
    float scale = 1.0f;
};

Chain ChainOf(const engine::SceneObject& object) {
    Chain chain;
    std::vector<const engine::SceneObject*> path;  // used within this call only
    for (const engine::SceneObject* at = &object; at != nullptr;) {
        path.push_back(at);
        engine::Ref<engine::SceneObject> parent = at->GetTransform().Parent();
        at = parent ? parent.Get() : nullptr;
    }
    // The root canvas is the topmost object with a canvas; everything above it is ignored.
    std::size_t root = path.size();
    // There is no break: the path runs upward, so the last canvas found is the topmost.
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i]->Get<Canvas>()) root = i;
    }
    // Without a canvas the topmost object stands in as the root, and the scale stays 1.
    if (root == path.size()) root = path.size() - 1;
    if (auto canvas = path[root]->Get<Canvas>()) chain.scale = canvas->scaleFactor;
    // Starts one below the root, so the root's own rectangle is left out, and counts down to put
    // the outermost first. Objects without a rectangle add nothing.
    for (std::size_t i = root; i-- > 0;) {
        engine::Ref<Rect> rect = path[i]->Get<Rect>();
        if (!rect) continue;
        RectSpec spec = rect->Spec();
        spec.localScale = path[i]->GetTransform().LocalScale();
        chain.specs.push_back(spec);
    }
    return chain;
}

glm::vec2 ScreenSize() {
    return {static_cast<float>(engine::Display::Width()), static_cast<float>(engine::Display::Height())};
}

}  // namespace

void Rect::SetAnchoredPosition3D(glm::vec3 p) noexcept {
    spec_.anchoredPosition = {p.x, p.y};
    spec_.anchoredDepth = p.z;
}

glm::vec2 Rect::ParentSize() const {
    engine::Ref<engine::SceneObject> owner = Owner();
    if (!owner) return ScreenSize();
    engine::Ref<engine::SceneObject> parent = owner->GetTransform().Parent();
    if (!parent || (owner->Get<Canvas>() && owner->Get<Canvas>()->IsRootCanvas())) return ScreenSize();
    const Chain chain = ChainOf(*parent);
    const Box box = WorldRect(chain.specs, ScreenSize() / chain.scale, chain.scale);
    // Back to the parent's local units.
    glm::vec2 unit{chain.scale};
    // The resolved box includes the canvas scale and the local scales along the chain. At canvas
    // scale 2 and local scale 1.5, a box 300 wide is 100 in the parent's units.
    for (const RectSpec& s : chain.specs) unit *= glm::vec2{s.localScale};
    return box.Size() / unit;
}

// The pivot is the origin: a 200 by 100 rectangle with pivot (0.5, 0) spans x from -100 to 100 and
// y from 0 to 100.
Box Rect::LocalBox() const {
    const glm::vec2 size = Size();
    return {-size.x * spec_.pivot.x, -size.y * spec_.pivot.y, size.x, size.y};
}

Box Rect::WorldBox() const {
    engine::Ref<engine::SceneObject> owner = Owner();
    if (!owner) return {};
    const Chain chain = ChainOf(*owner);
    return WorldRect(chain.specs, ScreenSize() / chain.scale, chain.scale);
}

glm::vec2 Rect::ScreenToLocal(glm::vec2 screen) const {
    const Box world = WorldBox();
    const Box local = LocalBox();
    // An axis with zero width or height uses scale 1, which avoids a division by zero below.
    const glm::vec2 scale{world.width != 0 && local.width != 0 ? world.width / local.width : 1.0f,
                          world.height != 0 && local.height != 0 ? world.height / local.height : 1.0f};
    const glm::vec2 pivotWorld = world.Min() + world.Size() * spec_.pivot;
    return (screen - pivotWorld) / scale;
}

bool Canvas::IsRootCanvas() const {
    engine::Ref<engine::SceneObject> owner = Owner();
    if (!owner) return true;
    engine::Ref<engine::SceneObject> parent = owner->GetTransform().Parent();
    return !parent || !parent->FindInParents<Canvas>();
}

// Keeps walking after a match, so the topmost canvas wins; without an owner the result is this
// canvas.
engine::Ref<Canvas> Canvas::RootCanvas() const {
    engine::Ref<Canvas> root(const_cast<Canvas*>(this));
    for (engine::Ref<engine::SceneObject> at = Owner(); at; at = at->GetTransform().Parent()) {
        if (auto c = at->Get<Canvas>()) root = c;
    }
    return root;
}

// Unlike RootCanvas, stops at the nearest canvas that overrides sorting, or else at the root.
engine::Ref<Canvas> Canvas::SortingCanvas() const {
    for (engine::Ref<engine::SceneObject> at = Owner(); at; at = at->GetTransform().Parent()) {
        auto c = at->Get<Canvas>();
        if (c && (c->overrideSorting_ || c->IsRootCanvas())) return c;
    }
    return engine::Ref<Canvas>(const_cast<Canvas*>(this));
}

int Canvas::EffectiveSortingLayer() const { return SortingLayers::Value(SortingCanvas()->sortingLayer_); }
int Canvas::EffectiveSortingOrder() const { return SortingCanvas()->sortingOrder_; }

GroupEffect Group::EffectOn(const engine::SceneObject& object) {
    std::vector<GroupSettings> groups;
    for (const engine::SceneObject* at = &object; at != nullptr;) {
        // Nearest first, the order GroupEffect::Combine relies on to cut off outer groups.
        // Disabled groups are skipped.
        if (auto g = at->Get<Group>(); g && g->IsEnabled()) groups.push_back(g->settings);
        engine::Ref<engine::SceneObject> parent = at->GetTransform().Parent();
        at = parent ? parent.Get() : nullptr;
    }
    return GroupEffect::Combine(groups);
}

}  // namespace ui
