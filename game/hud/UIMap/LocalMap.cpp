/*
 * Places the dynamic flags first, then shifts the picture by the opposite of the focus flag's
 * mapped position.
 */
#include <game/hud/UIMap/LocalMap.h>

#include <engine/content/Archive.h>

namespace game {

void LocalMap::Serialize(engine::Archive& archive) { GlobalMap::Serialize(archive); }

void LocalMap::OnFrame() {
    UpdateFlags(dynamicFlags);
    if (focusFlag && rectTrans) rectTrans->SetAnchoredPosition(-GetMappingPos(focusFlag));
}

}  // namespace game
