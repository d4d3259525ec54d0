/*
 * Sizes a list of backgrounds from the label's preferred width and height, measured once per call
 * and applied to each axis separately.
 */
#include <game/server/UI/ResponsiveBG.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

namespace game {

void ResponsiveBGItem::Serialize(engine::Archive& a) {
    a.Field("bg", bg);
    a.Field("ResponsiveX", ResponsiveX);
    a.Field("ResponsiveY", ResponsiveY);
    a.Field("XSpace", XSpace);
    a.Field("YSpace", YSpace);
}

void ResponsiveBG::Serialize(engine::Archive& a) {
    a.Field("bgList", bgList);
    a.Method("UpdateSize", &ResponsiveBG::UpdateSize);
    a.Method("UpdateSizeDelay", &ResponsiveBG::UpdateSizeDelay);
}

void ResponsiveBG::UpdateSize() {
    if (bgList.empty()) return;
    const auto owner = Owner();
    const auto label = owner ? owner->Get<ui::Label>() : engine::Ref<ui::Label>();
    // A missing label measures 0, so it is treated like an empty one.
    const float w = label ? label->PreferredWidth() : 0.0f;
    const float h = label ? label->PreferredHeight() : 0.0f;
    for (const ResponsiveBGItem& item : bgList) {
        if (!item.bg) continue;
        const glm::vec2 current = item.bg->Size();
        // An empty label gets no margin: the background disappears with its text.
        const float width = item.ResponsiveX ? (w > 0 ? w + item.XSpace : w) : current.x;
        const float height = item.ResponsiveY ? (h > 0 ? h + item.YSpace : h) : current.y;
        // For a 100 by 20 label, an item with only `ResponsiveX` set and an `XSpace` of 16 becomes
        // 116 wide and keeps its height.
        item.bg->SetSize({width, height});
    }
}

// The name has to match the one bound in `Serialize`, so rename them together.
void ResponsiveBG::UpdateSizeDelay(float delay) { Schedule("UpdateSize", delay); }

}  // namespace game
