/*
 * Ties an agent tile's widget references to archive fields; playerInfo is not archived and has to
 * be set at run time.
 */
#include <game/economy/ClothSelection/ClothSelectionPlayerItem.h>

#include <engine/content/Archive.h>

namespace game {

void ClothSelectionPlayerItem::Serialize(engine::Archive& a) {
    a.Field("toggle", toggle);
    a.Field("playerNameText", playerNameText);
    a.Field("playerImage", playerImage);
    a.Field("lockObject", lockObject);
}

}  // namespace game
