/*
 * Archives the item list as one field, "items".
 */
#include <game/core/LevelScript/ItemListData.h>

namespace game {

void ItemListData::Serialize(engine::Archive& a) { a.Field("items", items); }

}  // namespace game
