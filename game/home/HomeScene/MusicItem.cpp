/*
 * Binds a music entry's label and image to their field names in stored content.
 */
#include <game/home/HomeScene/MusicItem.h>

#include <engine/content/Archive.h>
#include <engine/ui/Graphic.h>

namespace game {

void MusicItem::Serialize(engine::Archive& archive) {
    archive.Field("musicName", musicName);
    archive.Field("musicIcon", musicIcon);
}

}  // namespace game
