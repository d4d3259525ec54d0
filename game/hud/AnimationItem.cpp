/*
 * Hands one animation step's four fields to an archive under their own names.
 */
#include <game/hud/AnimationItem.h>

namespace game {

void AnimationItem::Serialize(engine::Archive& archive) {
    archive.Field("item", item);
    archive.Field("FromPos", FromPos);
    archive.Field("ToPos", ToPos);
    archive.Field("OnEnd", OnEnd);
}

}  // namespace game
