#pragma once

#include <character/GenericAction.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/ui/Graphic.h>

namespace game {

/// One row of the nearby-items list: the pile's first item with its icon, name and amount; a
/// tap picks the pile up.
class NearByItem : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<ui::Image> itemImage;
    engine::Ref<ui::Label> itemName;
    engine::Ref<ui::Label> itemCount;
    engine::Ref<kit::ItemCollection> itemCollection;

    void Setup(const engine::Ref<kit::ItemCollection>& pile);
    void OnClick();
};

}  // namespace game
