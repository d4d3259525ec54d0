/*
 * Ties a clothing tile's widget references to archive fields; clothInfo is not archived and has to
 * be set at run time.
 */
#include <game/economy/ClothSelection/ClothSelectionItem.h>

#include <engine/content/Archive.h>

namespace game {

void ClothSelectionItem::Serialize(engine::Archive& a) {
    a.Field("toggle", toggle);
    a.Field("clothNameText", clothNameText);
    a.Field("clothImage", clothImage);
    a.Field("bgImage", bgImage);
    a.Field("LockObject", LockObject);
}

}  // namespace game
