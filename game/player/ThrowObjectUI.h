#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

namespace game {

/// The throw panel of the touch controls, filled and shown by the character's throw manager.
class ThrowObjectUI : public engine::Component {
public:
    void Serialize(engine::Archive& a) {
        a.Field("aimBtn", aimBtn);
        a.Field("icon", icon);
        a.Field("selectionUI", selectionUI);
        a.Field("countLbl", countLbl);
        a.Field("swapBtn", swapBtn);
    }

    engine::Ref<engine::SceneObject> aimBtn;
    engine::Ref<ui::Image> icon;
    engine::Ref<engine::SceneObject> selectionUI;
    engine::Ref<ui::Label> countLbl;
    engine::Ref<engine::SceneObject> swapBtn;
};

}  // namespace game
