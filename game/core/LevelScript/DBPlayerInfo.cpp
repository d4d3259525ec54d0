/*
 * Turns an agent's default clothing ids into the shared catalogue records, looked up through the
 * current thread's GameData.
 */
#include <game/core/LevelScript/DBPlayerInfo.h>

#include <game/core/LevelScript/GameData.h>

#include <utility>

namespace game {

std::vector<std::shared_ptr<AssetItemInfo>> DBPlayerInfo::GetDefaultClothList() const {
    std::vector<std::shared_ptr<AssetItemInfo>> clothes;
    for (const std::string* id : {&defaultHeadGear, &defaultSuit, &defaultShirt, &defaultPant, &defaultGlove}) {
        if (id->empty()) continue;
        // An id without a catalogue record is skipped, so the list can be shorter than the set of
        // non-empty ids and holds no null.
        if (auto record = GameData::intance().GetAssetItemInfo(*id)) clothes.push_back(std::move(record));
    }
    return clothes;
}

std::vector<std::shared_ptr<AssetItemInfo>> DBPlayerInfo::GetDefaultClothListWithPlayerInfo() const {
    std::vector<std::shared_ptr<AssetItemInfo>> list = GetDefaultClothList();
    // The catalogue's own record, so what is granted or unlocked is the shared object.
    if (auto self = GameData::intance().GetAssetItemInfo(AssetId)) list.push_back(std::move(self));
    return list;
}

}  // namespace game
