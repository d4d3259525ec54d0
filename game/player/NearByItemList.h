#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/player/NearByItem.h>

#include <character/GenericAction.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

#include <vector>

namespace game {

/// The HUD's list of item piles within the local player's reach, one row per pile in the
/// player's order; the panel is open while there are rows and the local player lives.
class NearByItemList : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    /// The row template.
    engine::Ref<NearByItem> nearByItemPrefab;
    engine::Ref<ui::Rect> content;
    std::vector<engine::Ref<NearByItem>> itemList;
    engine::Ref<AnimPopup> popup;

    void UpdateItemList(std::vector<engine::Ref<kit::ItemCollection>> piles);
    void UpdatePopup();
    void UpdatePopupDelay(float delay);
    void RemoveItem(const engine::Ref<NearByItem>& row);

protected:
    void OnStart() override;
};

}  // namespace game
