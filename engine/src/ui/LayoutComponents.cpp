/*
 * Connects the layout arithmetic to live scene objects. A group's Apply gathers the size wishes of
 * its direct children, lets its settings compute one box per child, and writes each box back
 * through that child's Rect. With fitContent the group resizes its own Rect first, because the
 * boxes are computed from that size. ForceLayout applies the enabled groups it visits in a tree.
 */
#include <engine/ui/LayoutComponents.h>

#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

#include <vector>

namespace ui {
namespace {

struct Child {
    engine::Ref<Rect> rect;
    LayoutChild ask;
};

// Sizes come in layers: the current size, then a Label's measured text, then an enabled
// LayoutElement. Inactive children, those without a Rect and those marked ignoreLayout are left
// out, so a group neither moves them nor reserves room for them.
std::vector<Child> ChildrenOf(const engine::SceneObject& parent) {
    std::vector<Child> out;
    for (const engine::Ref<engine::SceneObject>& o : parent.GetTransform().Children()) {
        if (!o || !o->IsActiveInHierarchy()) continue;
        engine::Ref<Rect> rect = o->Get<Rect>();
        if (!rect) continue;
        engine::Ref<LayoutElement> element = o->Get<LayoutElement>();
        if (element && element->IsEnabled() && element->ignoreLayout) continue;
        Child c{rect, {}};
        c.ask.currentSize = rect->Size();
        c.ask.preferredSize = c.ask.currentSize;
        if (auto label = o->Get<Label>()) c.ask.preferredSize = {label->PreferredWidth(), label->PreferredHeight()};
        c.ask.minSize = glm::vec2{0.0f};
        if (element && element->IsEnabled()) {
            for (int axis = 0; axis < 2; ++axis) {
                // A negative value means "not set": preferredSize {120, -1} on a label measuring
                // 80 by 20 asks for 120 by 20.
                if (element->minSize[axis] >= 0) c.ask.minSize[axis] = element->minSize[axis];
                if (element->preferredSize[axis] >= 0) c.ask.preferredSize[axis] = element->preferredSize[axis];
                if (element->flexibleSize[axis] >= 0) c.ask.flexibleSize[axis] = element->flexibleSize[axis];
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Puts a child at a box given in the parent's local space (origin at its lower-left corner).
void Place(Rect& rect, const Box& box) {
    RectSpec spec = rect.Spec();
    spec.anchorMin = glm::vec2{0.0f};
    spec.anchorMax = glm::vec2{0.0f};
    // With both anchors on one point, sizeDelta is the whole size and anchoredPosition is where
    // the pivot sits: a box starting at x 10, 100 wide, with pivot 0.5 gives 60.
    spec.sizeDelta = box.Size();
    spec.anchoredPosition = box.Min() + box.Size() * spec.pivot;
    rect.SetSpec(spec);
}

}  // namespace

void LinearLayoutGroup::Apply() {
    engine::Ref<engine::SceneObject> owner = Owner();
    engine::Ref<Rect> own = Get<Rect>();
    if (!owner || !own) return;
    std::vector<Child> children = ChildrenOf(*owner);
    std::vector<LayoutChild> asks;
    for (const Child& c : children) asks.push_back(c.ask);
    if (fitContent) {
        const glm::vec2 preferred = settings.PreferredSize(asks);
        // Only the main axis takes the preferred size; the cross axis keeps its current one.
        glm::vec2 size = own->Size();
        (settings.vertical ? size.y : size.x) = settings.vertical ? preferred.y : preferred.x;
        own->SetSize(size);
    }
    const std::vector<Box> boxes = settings.Arrange(own->Size(), asks);
    for (std::size_t i = 0; i < children.size(); ++i) Place(*children[i].rect, boxes[i]);
}

void GridLayoutGroup::Apply() {
    engine::Ref<engine::SceneObject> owner = Owner();
    engine::Ref<Rect> own = Get<Rect>();
    if (!owner || !own) return;
    std::vector<Child> children = ChildrenOf(*owner);
    const int count = static_cast<int>(children.size());
    if (fitContent) {
        glm::vec2 size = own->Size();
        // The current width goes in and only the height is replaced, as the number of columns may
        // depend on the width.
        size.y = settings.PreferredSize(size.x, count).y;
        own->SetSize(size);
    }
    const std::vector<Box> boxes = settings.Arrange(own->Size(), count);
    for (std::size_t i = 0; i < children.size(); ++i) Place(*children[i].rect, boxes[i]);
}

void ForceLayout(const engine::Ref<engine::SceneObject>& root) {
    if (!root) return;
    root->VisitTree(false, [](const engine::SceneObject& o) {
        if (auto l = o.Get<LinearLayoutGroup>(); l && l->IsEnabled()) l->Apply();
        if (auto g = o.Get<GridLayoutGroup>(); g && g->IsEnabled()) g->Apply();
        return true;
    });
}

}  // namespace ui
