#include <game/core/LevelScript/GameDataAsset.h>

#include <engine/content/Builtin.h>

#include <algorithm>
#include <set>

namespace game {
namespace {

void SerializeItem(engine::Archive& a, AssetItemInfo& item) {
    a.Field("AssetId", item.AssetId);
    a.Field("AssetName", item.AssetName);
    a.Field("AssetType", item.AssetType);
    a.Field("PriceInSpaceCoins", item.PriceInSpaceCoins);
    a.Field("PriceInGoldCoins", item.PriceInGoldCoins);
    a.Field("GoldCoinsRewardForDuplicate", item.GoldCoinsRewardForDuplicate);
    a.Field("AdsToWatchForReward", item.AdsToWatchForReward);
    a.Field("BuyThrough", item.BuyThrough);
    a.Field("IsFree", item.IsFree);
    a.Field("IsActive", item.IsActive);
    a.Field("UnlockDescription", item.UnlockDescription);
    a.Field("IsUnderDevelopment", item.IsUnderDevelopment);
}

template <class T>
std::vector<std::shared_ptr<T>> Shared(const std::vector<ContentRecord<T>>& records) {
    std::vector<std::shared_ptr<T>> made;
    made.reserve(records.size());
    for (const ContentRecord<T>& record : records) made.push_back(std::make_shared<T>(record.value));
    return made;
}

template <class T>
std::vector<T> Values(const std::vector<ContentRecord<T>>& records) {
    std::vector<T> made;
    made.reserve(records.size());
    for (const ContentRecord<T>& record : records) made.push_back(record.value);
    return made;
}

}  // namespace

template <>
void ContentRecord<MissionInfo>::Serialize(engine::Archive& a) {
    a.Field("missionName", value.missionName);
}

template <>
void ContentRecord<Level>::Serialize(engine::Archive& a) {
    a.Field("levelName", value.levelName);
    a.Field("levelScene", value.levelScene);
    // The list is read through records of its own and copied back, declared once per pass.
    std::vector<ContentRecord<MissionInfo>> missions;
    for (const MissionInfo& mission : value.missions) missions.push_back({mission});
    a.Field("missions", missions);
    value.missions = Values(missions);
}

template <>
void ContentRecord<DeathMatchMap>::Serialize(engine::Archive& a) {
    a.Field("mapId", value.mapId);
    a.Field("mapName", value.mapName);
    a.Field("mapScene", value.mapScene);
    a.Field("backgroundMusicPath", value.backgroundMusicPath);
    a.Field("menuItemBgPath", value.menuItemBgPath);
    a.Field("allowInQuickMatch", value.allowInQuickMatch);
    a.Field("allowCustomRoom", value.allowCustomRoom);
    a.Field("IsUnderDevelopment", value.IsUnderDevelopment);
}

template <>
void ContentRecord<CreatureInfo>::Serialize(engine::Archive& a) {
    a.Field("creatureId", value.creatureId);
    a.Field("creatureName", value.creatureName);
    a.Field("creaturePrefabPath", value.creaturePrefabPath);
}

template <>
void ContentRecord<EnemyInfo>::Serialize(engine::Archive& a) {
    a.Field("enemyId", value.enemyId);
    a.Field("enemyPlayerPrefabPath", value.enemyPlayerPrefabPath);
}

template <>
void ContentRecord<HostageInfo>::Serialize(engine::Archive& a) {
    a.Field("hostageId", value.hostageId);
    a.Field("hostagePlayerPrefabPath", value.hostagePlayerPrefabPath);
}

template <>
void ContentRecord<MineralInfo>::Serialize(engine::Archive& a) {
    a.Field("mineralType", value.mineralType);
    a.Field("mineralPrefabPath", value.mineralPrefabPath);
    a.Field("mineralIconPath", value.mineralIconPath);
}

template <>
void ContentRecord<DBPlayerInfo>::Serialize(engine::Archive& a) {
    SerializeItem(a, value);
    a.Field("gender", value.gender);
    a.Field("playerPrefabPath", value.playerPrefabPath);
    a.Field("previewPlayer3dPath", value.previewPlayer3dPath);
    a.Field("botPlayerPrefabPath", value.botPlayerPrefabPath);
    a.Field("taglineAudioClipPath", value.taglineAudioClipPath);
    a.Field("previewPlayer2dPath", value.previewPlayer2dPath);
    a.Field("defaultHeadGear", value.defaultHeadGear);
    a.Field("defaultSuit", value.defaultSuit);
    a.Field("defaultShirt", value.defaultShirt);
    a.Field("defaultPant", value.defaultPant);
    a.Field("defaultGlove", value.defaultGlove);
    a.Field("defaultEmote", value.defaultEmote);
    a.Field("mvpEmote", value.mvpEmote);
}

template <>
void ContentRecord<ProfileImageInfo>::Serialize(engine::Archive& a) {
    SerializeItem(a, value);
    a.Field("profileImagePath", value.profileImagePath);
    a.Field("profileImageObjectPath", value.profileImageObjectPath);
}

template <>
void ContentRecord<ProfileFrameInfo>::Serialize(engine::Archive& a) {
    SerializeItem(a, value);
    a.Field("profileFramePath", value.profileFramePath);
    a.Field("profileFrameObjectPath", value.profileFrameObjectPath);
}

template <>
void ContentRecord<WeaponInfo>::Serialize(engine::Archive& a) {
    SerializeItem(a, value);
    a.Field("weaponId", value.weaponId);
    a.Field("weaponType", value.weaponType);
    a.Field("weapon3dPreviewPrefab", value.weapon3dPreviewPrefab);
    a.Field("weaponHoldingPrefab", value.weaponHoldingPrefab);
    a.Field("aiWeaponObjectPrefabPath", value.aiWeaponObjectPrefabPath);
    a.Field("ammoItemId", value.ammoItemId);
    a.Field("ammoClipSize", value.ammoClipSize);
    a.Field("damageValue", value.damageValue);
    a.Field("rangeValue", value.rangeValue);
    a.Field("accuracyValue", value.accuracyValue);
    a.Field("fireRateValue", value.fireRateValue);
    a.Field("reloadSpeedValue", value.reloadSpeedValue);
    a.Field("stabilityValue", value.stabilityValue);
    a.Field("ammoClipMax", value.ammoClipMax);
}

template <>
void ContentRecord<WeaponSelectionInfo>::Serialize(engine::Archive& a) {
    a.Field("primaryWeaponId", value.primaryWeaponId);
    a.Field("secondaryWeaponId", value.secondaryWeaponId);
}

template <>
void ContentRecord<WeaponSkinInfo>::Serialize(engine::Archive& a) {
    SerializeItem(a, value);
    a.Field("weaponId", value.weaponId);
    a.Field("weapon3dPreviewImagePath", value.weapon3dPreviewImagePath);
    a.Field("weapon3dObjectPath", value.weapon3dObjectPath);
}

template <>
void ContentRecord<CollectableItemInfo>::Serialize(engine::Archive& a) {
    a.Field("itemId", value.itemId);
    a.Field("amount", value.amount);
}

template <>
void ContentRecord<CollectableItemCollectionInfo>::Serialize(engine::Archive& a) {
    // The list is read through records of its own and copied back, declared once per pass.
    std::vector<ContentRecord<CollectableItemInfo>> items;
    for (const CollectableItemInfo& item : value.items) items.push_back({item});
    a.Field("items", items);
    value.items = Values(items);
    a.Field("priority", value.priority);
}

template <>
void ContentRecord<EmoteInfo>::Serialize(engine::Archive& a) {
    a.Field("emoteAnimName", value.emoteAnimName);
    a.Field("emoteIconPath", value.emoteIconPath);
}

template <>
void ContentRecord<PlayerLevelXPInfo>::Serialize(engine::Archive& a) {
    a.Field("levelName", value.levelName);
    a.Field("totalRequiredXP", value.totalRequiredXP);
    a.Field("rewardsAssetsIds", value.rewardsAssetsIds);
    a.Field("rewardsGoldCoin", value.rewardsGoldCoin);
    a.Field("rewardsSpaceCoin", value.rewardsSpaceCoin);
}

template <>
void ContentRecord<ClothInfo>::Serialize(engine::Archive& a) {
    SerializeItem(a, value);
    a.Field("clothAllowedType", value.clothAllowedType);
    a.Field("clothRank", value.clothRank);
    a.Field("clothPreviewImagePath", value.clothPreviewImagePath);
    a.Field("cloth3DModelPath", value.cloth3DModelPath);
    a.Field("DisableHair", value.DisableHair);
}

template <>
void ContentRecord<ChestRewardsPossibility>::Serialize(engine::Archive& a) {
    a.Field("ChestName", value.ChestName);
    a.Field("chest", value.chest);
    a.Field("goldCoinPriority", value.goldCoinPriority);
    a.Field("goldCoinMin", value.goldCoinMin);
    a.Field("goldCoinMax", value.goldCoinMax);
    a.Field("assetItemsPriority", value.assetItemsPriority);
    a.Field("assetItems", value.assetItems);
}

void ItemListEntryRecord::Serialize(engine::Archive& a) {
    a.Field("id", value.id);
    a.Field("name", value.name);
    a.Field("iconPath", value.iconPath);
}

std::vector<ItemListEntry> ItemListData::Entries() const {
    std::vector<ItemListEntry> entries;
    entries.reserve(items.size());
    for (const ItemListEntryRecord& item : items) entries.push_back(item.value);
    return entries;
}

void ItemListData::Serialize(engine::Archive& a) { a.Field("items", items); }

void GameDataAsset::Serialize(engine::Archive& a) {
    a.Field("unlockAllLevels", unlockAllLevels);
    a.Field("humanLevels", humanLevels);
    a.Field("deathMatchMaps", deathMatchMaps);
    a.Field("survivalModeMaps", survivalModeMaps);
    a.Field("blueTeamSignMaterialPath", blueTeamSignMaterialPath);
    a.Field("redTeamSignMaterialPath", redTeamSignMaterialPath);
    a.Field("BotPlayerDeathMatchFsm", BotPlayerDeathMatchFsm);
    a.Field("BotPlayerMineralHuntFsm", BotPlayerMineralHuntFsm);
    a.Field("creatureList", creatureList);
    a.Field("enemyList", enemyList);
    a.Field("hostageList", hostageList);
    a.Field("mineralList", mineralList);
    a.Field("players", players);
    a.Field("profileImages", profileImages);
    a.Field("profileFrames", profileFrames);
    a.Field("pathLineTemplate", pathLineTemplate);
    a.Field("itemListDataPath", itemListDataPath);
    a.Field("itemListData", itemListData);
    a.Field("weaponList", weaponList);
    a.Field("storyModeWeapon", storyModeWeapon);
    a.Field("deathMatchWeapon", deathMatchWeapon);
    a.Field("weaponSkinInfos", weaponSkinInfos);
    a.Field("collectableItems", collectableItems);
    a.Field("ammoCollectableRound", ammoCollectableRound);
    a.Field("goldCoinCollectabel", goldCoinCollectabel);
    a.Field("emoteList", emoteList);
    a.Field("playerLevelXPInfos", playerLevelXPInfos);
    a.Field("noneOption", noneOption);
    a.Field("headGears", headGears);
    a.Field("suits", suits);
    a.Field("shirts", shirts);
    a.Field("pants", pants);
    a.Field("gloves", gloves);
    a.Field("HintLists", HintLists);
    a.Field("chestRewards", chestRewards);
    a.Field("dissolveEdgeWidth", dissolveEdgeWidth);
    a.Field("dissolveEdgeColor", dissolveEdgeColor);
    a.Field("dissolveTime", dissolveTime);
    a.Field("highlightRimColor", highlightRimColor);
    a.Field("highlightRimStep", highlightRimStep);
    a.Field("highlightRimSmooth", highlightRimSmooth);
    a.Field("highlightOutlineColor", highlightOutlineColor);
    a.Field("highlightOutlineWidth", highlightOutlineWidth);
}

std::shared_ptr<GameData> GameDataAsset::Build() const {
    auto data = std::make_shared<GameData>();
    data->unlockAllLevels = unlockAllLevels;
    data->humanLevels = Shared(humanLevels);
    data->deathMatchMaps = Values(deathMatchMaps);
    data->survivalModeMaps = Values(survivalModeMaps);
    data->blueTeamSignMaterialPath = blueTeamSignMaterialPath;
    data->redTeamSignMaterialPath = redTeamSignMaterialPath;
    data->BotPlayerDeathMatchFsm = BotPlayerDeathMatchFsm;
    data->BotPlayerMineralHuntFsm = BotPlayerMineralHuntFsm;
    data->creatureList = Values(creatureList);
    data->enemyList = Values(enemyList);
    data->hostageList = Values(hostageList);
    data->mineralList = Values(mineralList);
    data->players = Shared(players);
    data->profileImages = Shared(profileImages);
    data->profileFrames = Shared(profileFrames);
    data->pathLineTemplate = pathLineTemplate;
    data->itemListDataPath = itemListDataPath;
    for (const ItemListEntryRecord& item : itemListData) data->itemListData.push_back(item.value);
    data->weaponList = Shared(weaponList);
    data->storyModeWeapon = storyModeWeapon.value;
    data->deathMatchWeapon = deathMatchWeapon.value;
    data->weaponSkinInfos = Shared(weaponSkinInfos);
    data->collectableItems = Values(collectableItems);
    data->ammoCollectableRound = ammoCollectableRound;
    data->goldCoinCollectabel = goldCoinCollectabel;
    data->emoteList = Values(emoteList);
    data->playerLevelXPInfos = Values(playerLevelXPInfos);
    data->noneOption = std::make_shared<ClothInfo>(noneOption.value);
    data->headGears = Shared(headGears);
    data->suits = Shared(suits);
    data->shirts = Shared(shirts);
    data->pants = Shared(pants);
    data->gloves = Shared(gloves);
    data->HintLists = HintLists;
    data->chestRewards = Values(chestRewards);
    data->dissolveEdgeWidth = dissolveEdgeWidth;
    data->dissolveEdgeColor = dissolveEdgeColor;
    data->dissolveTime = dissolveTime;
    data->highlightRimColor = highlightRimColor;
    data->highlightRimStep = highlightRimStep;
    data->highlightRimSmooth = highlightRimSmooth;
    data->highlightOutlineColor = highlightOutlineColor;
    data->highlightOutlineWidth = highlightOutlineWidth;
    return data;
}

std::vector<std::string> ValidateCatalogue(const GameDataAsset& c, const std::vector<ItemListEntry>& itemList) {
    std::vector<std::string> problems;
    const auto problem = [&problems](std::string text) { problems.push_back(std::move(text)); };

    if (c.players.size() < 2) problem("players: at least two agents are needed (the second is the default)");
    const auto hasAgent = [&c](std::string_view id) {
        return std::any_of(c.players.begin(), c.players.end(), [id](const auto& p) { return p.value.AssetId == id; });
    };
    if (!hasAgent("Male_0")) problem("players: the agent \"Male_0\" is missing");
    if (std::none_of(c.players.begin(), c.players.end(),
                     [](const auto& p) { return p.value.IsFree && p.value.IsActive && !p.value.IsUnderDevelopment; })) {
        problem("players: no free agent that every player can see");
    }

    // Ids are unique over the ten item lists.
    std::set<std::string> ids;
    const auto collect = [&](std::string_view list, const auto& records) {
        for (const auto& record : records) {
            if (record.value.AssetId.empty()) problem(std::string(list) + ": an item without AssetId");
            else if (!ids.insert(record.value.AssetId).second) {
                problem(std::string(list) + ": AssetId \"" + record.value.AssetId + "\" is used twice");
            }
        }
    };
    collect("profileImages", c.profileImages);
    collect("profileFrames", c.profileFrames);
    collect("weaponSkinInfos", c.weaponSkinInfos);
    collect("players", c.players);
    collect("headGears", c.headGears);
    collect("suits", c.suits);
    collect("shirts", c.shirts);
    collect("pants", c.pants);
    collect("gloves", c.gloves);
    collect("weaponList", c.weaponList);
    if (!ids.contains("profileImage0")) problem("profileImages: the avatar \"profileImage0\" is missing");
    if (!ids.contains("profileFrame0")) problem("profileFrames: the frame \"profileFrame0\" is missing");
    const std::pair<std::string_view, std::size_t> slots[] = {{"headGears", c.headGears.size()},
                                                              {"suits", c.suits.size()},
                                                              {"shirts", c.shirts.size()},
                                                              {"pants", c.pants.size()},
                                                              {"gloves", c.gloves.size()}};
    for (const auto& [name, count] : slots) {
        if (count == 0) problem(std::string(name) + ": the clothing slot is empty");
    }

    const auto hasItem = [&itemList](int id) {
        return std::any_of(itemList.begin(), itemList.end(), [id](const ItemListEntry& e) { return e.id == id; });
    };
    for (const auto& member : EnumTable<WeaponIdName>::members) {
        if (member.value == WeaponIdName::None) continue;
        const auto count = std::count_if(c.weaponList.begin(), c.weaponList.end(),
                                         [&member](const auto& w) { return w.value.weaponId == member.value; });
        if (count != 1) problem("weaponList: the weapon " + std::string(member.name) + " must be listed once");
    }
    for (const auto& weapon : c.weaponList) {
        const int id = static_cast<int>(weapon.value.weaponId);
        if (!hasItem(id)) problem("item list: no entry for weapon " + weapon.value.AssetId + " (id " + std::to_string(id) + ")");
        if (!hasItem(weapon.value.ammoItemId)) {
            problem("item list: no ammunition entry " + std::to_string(weapon.value.ammoItemId) + " for " +
                    weapon.value.AssetId);
        }
    }
    for (const auto& option : c.collectableItems) {
        for (const CollectableItemInfo& item : option.value.items) {
            if (!hasItem(item.itemId)) problem("collectableItems: no item-list entry " + std::to_string(item.itemId));
        }
    }

    if (c.playerLevelXPInfos.empty()) problem("playerLevelXPInfos: the XP table is empty");
    for (std::size_t i = 0; i < c.playerLevelXPInfos.size(); ++i) {
        if (c.playerLevelXPInfos[i].value.totalRequiredXP <= 0) {
            problem("playerLevelXPInfos[" + std::to_string(i) + "]: totalRequiredXP must be above 0");
        }
    }
    if (c.chestRewards.size() != EnumTable<ChestType>::members.size()) {
        problem("chestRewards: one row per chest type is needed");
    }
    for (std::size_t i = 0; i < c.chestRewards.size(); ++i) {
        if (static_cast<std::size_t>(c.chestRewards[i].value.chest) != i) {
            problem("chestRewards[" + std::to_string(i) + "]: rows go in chest-type order");
        }
        for (const std::string& id : c.chestRewards[i].value.assetItems) {
            if (!ids.contains(id)) problem("chestRewards[" + std::to_string(i) + "]: unknown item \"" + id + "\"");
        }
    }
    if (c.enemyList.empty()) problem("enemyList: the story levels need enemies");
    if (c.hostageList.empty()) problem("hostageList: the story levels need hostages");
    if (c.humanLevels.empty()) problem("humanLevels: no story level");
    if (c.deathMatchMaps.empty()) problem("deathMatchMaps: no team map");
    if (c.survivalModeMaps.empty()) problem("survivalModeMaps: no survival map");
    return problems;
}

std::vector<std::string> CheckCatalogueContent() {
    const engine::Ref<GameDataAsset> catalogue = engine::Builtin::Load<GameDataAsset>("GameData");
    if (!catalogue) {
        std::vector<std::string> problems{"Resources/GameData: missing or unreadable"};
        for (const engine::ContentError& e : engine::Builtin::LastErrors()) problems.push_back(e.Text());
        return problems;
    }
    std::vector<ItemListEntry> itemList;
    for (const ItemListEntryRecord& item : catalogue->itemListData) itemList.push_back(item.value);
    if (!catalogue->itemListDataPath.empty()) {
        const engine::Ref<ItemListData> loaded = engine::Builtin::Load<ItemListData>(catalogue->itemListDataPath);
        if (!loaded) return {"Resources/" + catalogue->itemListDataPath + ": the item list is missing or unreadable"};
        itemList = loaded->Entries();
    }
    return ValidateCatalogue(*catalogue, itemList);
}

std::string DescribeCatalogueCounts(const GameData& c) {
    const std::pair<std::size_t, std::string_view> counts[] = {
        {c.players.size(), "agents"},           {c.profileImages.size(), "avatars"},
        {c.profileFrames.size(), "frames"},     {c.weaponList.size(), "weapons"},
        {c.weaponSkinInfos.size(), "skins"},    {c.headGears.size(), "head gears"},
        {c.suits.size(), "suits"},              {c.shirts.size(), "shirts"},
        {c.pants.size(), "pants"},              {c.gloves.size(), "gloves"},
        {c.emoteList.size(), "emotes"},         {c.humanLevels.size(), "story levels"},
        {c.deathMatchMaps.size(), "team maps"}, {c.survivalModeMaps.size(), "survival maps"},
        {c.playerLevelXPInfos.size(), "XP levels"}, {c.chestRewards.size(), "chests"},
        {c.creatureList.size(), "creatures"},   {c.enemyList.size(), "enemies"},
        {c.hostageList.size(), "hostages"},     {c.mineralList.size(), "minerals"},
        {c.itemListData.size(), "item-list entries"},
    };
    std::string text = "catalogue:";
    for (const auto& [count, what] : counts) {
        text += (text.back() == ':' ? " " : ", ") + std::to_string(count) + " " + std::string(what);
    }
    return text;
}

}  // namespace game
