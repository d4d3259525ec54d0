/*
 * Maps the catalogue's records to named archive fields, turns the loaded asset into a run-time
 * catalogue, and checks the content for what the game relies on. GameDataAsset::Serialize lists
 * the top-level fields, and nested records go through the RecordFields specialisations. Build then
 * copies that content so the running game can change its item records without touching the asset.
 * ValidateCatalogue works on records already in memory and gathers problems as texts, while
 * CheckCatalogueContent first loads the resources, picks the item list to use and adds the file
 * and resource checks.
 */
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/core/LevelScript/ItemListData.h>

#include <game/core/LevelScript/CatalogueResources.h>

#include <catalogue/ItemList.h>
#include <engine/content/Builtin.h>

#include <algorithm>
#include <set>

namespace {

// Handles the fields common to the item records: the agent, avatar, frame, weapon, skin and
// clothing records below call it before their own fields, so a field added here appears in all
// six. IsUnlock is left out because it is run-time state, which UnLockAllAssetItem sets.
void SerializeItem(engine::Archive& a, game::AssetItemInfo& item) {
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

}  // namespace

// The texts are the keys the content uses: a member can be renamed on its own, but a changed key
// no longer matches existing content.
void engine::RecordFields<game::DeathMatchMap>::Serialize(engine::Archive& a, game::DeathMatchMap& value) {
    a.Field("mapId", value.mapId);
    a.Field("mapName", value.mapName);
    a.Field("mapScene", value.mapScene);
    a.Field("backgroundMusicPath", value.backgroundMusicPath);
    a.Field("menuItemBgPath", value.menuItemBgPath);
    a.Field("allowInQuickMatch", value.allowInQuickMatch);
    a.Field("allowCustomRoom", value.allowCustomRoom);
    a.Field("IsUnderDevelopment", value.IsUnderDevelopment);
}

void engine::RecordFields<game::CreatureInfo>::Serialize(engine::Archive& a, game::CreatureInfo& value) {
    a.Field("creatureId", value.creatureId);
    a.Field("creatureName", value.creatureName);
    a.Field("creaturePrefabPath", value.creaturePrefabPath);
}

void engine::RecordFields<game::EnemyInfo>::Serialize(engine::Archive& a, game::EnemyInfo& value) {
    a.Field("enemyId", value.enemyId);
    a.Field("enemyPlayerPrefabPath", value.enemyPlayerPrefabPath);
}

void engine::RecordFields<game::HostageInfo>::Serialize(engine::Archive& a, game::HostageInfo& value) {
    a.Field("hostageId", value.hostageId);
    a.Field("hostagePlayerPrefabPath", value.hostagePlayerPrefabPath);
}

void engine::RecordFields<game::MineralInfo>::Serialize(engine::Archive& a, game::MineralInfo& value) {
    a.Field("mineralType", value.mineralType);
    a.Field("mineralPrefabPath", value.mineralPrefabPath);
    a.Field("mineralIconPath", value.mineralIconPath);
}

void engine::RecordFields<game::DBPlayerInfo>::Serialize(engine::Archive& a, game::DBPlayerInfo& value) {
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

void engine::RecordFields<game::ProfileImageInfo>::Serialize(engine::Archive& a, game::ProfileImageInfo& value) {
    SerializeItem(a, value);
    a.Field("profileImagePath", value.profileImagePath);
    a.Field("profileImageObjectPath", value.profileImageObjectPath);
}

void engine::RecordFields<game::ProfileFrameInfo>::Serialize(engine::Archive& a, game::ProfileFrameInfo& value) {
    SerializeItem(a, value);
    a.Field("profileFramePath", value.profileFramePath);
    a.Field("profileFrameObjectPath", value.profileFrameObjectPath);
}

void engine::RecordFields<game::WeaponInfo>::Serialize(engine::Archive& a, game::WeaponInfo& value) {
    SerializeItem(a, value);
    // Its numeric enum value doubles as an id in the item list, where ValidateCatalogue looks for
    // it.
    a.Field("weaponId", value.weaponId);
    a.Field("weaponType", value.weaponType);
    a.Field("weapon3dPreviewPrefab", value.weapon3dPreviewPrefab);
    a.Field("weaponHoldingPrefab", value.weaponHoldingPrefab);
    a.Field("aiWeaponObjectPrefabPath", value.aiWeaponObjectPrefabPath);
    // Refers to an ItemListEntry by id. Weapons may share one ammunition entry, as
    // ValidateCatalogue does not ask for these ids to be unique.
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

void engine::RecordFields<game::WeaponSelectionInfo>::Serialize(engine::Archive& a, game::WeaponSelectionInfo& value) {
    a.Field("primaryWeaponId", value.primaryWeaponId);
    a.Field("secondaryWeaponId", value.secondaryWeaponId);
}

void engine::RecordFields<game::WeaponSkinInfo>::Serialize(engine::Archive& a, game::WeaponSkinInfo& value) {
    SerializeItem(a, value);
    a.Field("weaponId", value.weaponId);
    a.Field("weapon3dPreviewImagePath", value.weapon3dPreviewImagePath);
    a.Field("weapon3dObjectPath", value.weapon3dObjectPath);
}

void engine::RecordFields<game::CollectableItemInfo>::Serialize(engine::Archive& a, game::CollectableItemInfo& value) {
    a.Field("itemId", value.itemId);
    a.Field("amount", value.amount);
}

void engine::RecordFields<game::CollectableItemCollectionInfo>::Serialize(engine::Archive& a, game::CollectableItemCollectionInfo& value) {
    a.Field("items", value.items);
    a.Field("priority", value.priority);
}

void engine::RecordFields<game::EmoteInfo>::Serialize(engine::Archive& a, game::EmoteInfo& value) {
    a.Field("emoteAnimName", value.emoteAnimName);
    a.Field("emoteIconPath", value.emoteIconPath);
}

void engine::RecordFields<game::PlayerLevelXPInfo>::Serialize(engine::Archive& a, game::PlayerLevelXPInfo& value) {
    a.Field("levelName", value.levelName);
    a.Field("totalRequiredXP", value.totalRequiredXP);
    a.Field("rewardsAssetsIds", value.rewardsAssetsIds);
    a.Field("rewardsGoldCoin", value.rewardsGoldCoin);
    a.Field("rewardsSpaceCoin", value.rewardsSpaceCoin);
}

void engine::RecordFields<game::ClothInfo>::Serialize(engine::Archive& a, game::ClothInfo& value) {
    SerializeItem(a, value);
    a.Field("clothAllowedType", value.clothAllowedType);
    // The Epic rank keeps a piece out of the advert counts that SetAdsPriceAndDuplicate works out.
    a.Field("clothRank", value.clothRank);
    a.Field("clothPreviewImagePath", value.clothPreviewImagePath);
    a.Field("cloth3DModelPath", value.cloth3DModelPath);
    a.Field("DisableHair", value.DisableHair);
}

void engine::RecordFields<game::ChestRewardsPossibility>::Serialize(engine::Archive& a, game::ChestRewardsPossibility& value) {
    a.Field("ChestName", value.ChestName);
    // Must equal the row's own position in chestRewards: the row at index 2 carries the chest type
    // with value 2.
    a.Field("chest", value.chest);
    a.Field("goldCoinPriority", value.goldCoinPriority);
    a.Field("goldCoinMin", value.goldCoinMin);
    a.Field("goldCoinMax", value.goldCoinMax);
    a.Field("assetItemsPriority", value.assetItemsPriority);
    a.Field("assetItems", value.assetItems);
}

void engine::RecordFields<game::ItemListEntry>::Serialize(engine::Archive& a, game::ItemListEntry& value) {
    a.Field("id", value.id);
    a.Field("name", value.name);
    a.Field("description", value.description);
    a.Field("type", value.type);
    a.Field("amount", value.amount);
    a.Field("iconPath", value.iconPath);
    a.Field("favouriteIconPath", value.favouriteIconPath);
    a.Field("attributes", value.attributes);
    a.Field("modelPath", value.modelPath);
    a.Field("dropObjectPath", value.dropObjectPath);
    a.Field("useDelay", value.useDelay);
    a.Field("equipAnimation", value.equipAnimation);
    a.Field("unequipAnimation", value.unequipAnimation);
}

// Specialised here for a type of the catalogue library. The parameter and one member share a name,
// so value.value is the attribute's value.
void engine::RecordFields<catalogue::ItemListAttribute>::Serialize(engine::Archive& a, catalogue::ItemListAttribute& value) {
    a.Field("name", value.name);
    a.Field("value", value.value);
}

namespace game {

// Binds straight to the members of content, with no copy made until Build runs. A member added to
// GameData needs a line here to be filled from the asset.
void GameDataAsset::Serialize(engine::Archive& a) {
    a.Field("unlockAllLevels", content.unlockAllLevels);
    a.Field("humanLevels", content.humanLevels);
    a.Field("deathMatchMaps", content.deathMatchMaps);
    a.Field("survivalModeMaps", content.survivalModeMaps);
    a.Field("blueTeamSignMaterialPath", content.blueTeamSignMaterialPath);
    a.Field("redTeamSignMaterialPath", content.redTeamSignMaterialPath);
    a.Field("BotPlayerDeathMatchFsm", content.BotPlayerDeathMatchFsm);
    a.Field("BotPlayerMineralHuntFsm", content.BotPlayerMineralHuntFsm);
    a.Field("creatureList", content.creatureList);
    a.Field("enemyList", content.enemyList);
    a.Field("hostageList", content.hostageList);
    a.Field("mineralList", content.mineralList);
    a.Field("players", content.players);
    a.Field("profileImages", content.profileImages);
    a.Field("profileFrames", content.profileFrames);
    a.Field("pathLineTemplate", content.pathLineTemplate);
    // When this path is not empty, CheckCatalogueContent takes the entries from that resource in
    // place of the embedded itemListData. GameDataComponent::LoadItemList swaps them in at run
    // time.
    a.Field("itemListDataPath", content.itemListDataPath);
    a.Field("itemListData", content.itemListData);
    a.Field("weaponList", content.weaponList);
    a.Field("storyModeWeapon", content.storyModeWeapon);
    a.Field("deathMatchWeapon", content.deathMatchWeapon);
    a.Field("weaponSkinInfos", content.weaponSkinInfos);
    a.Field("collectableItems", content.collectableItems);
    a.Field("ammoCollectableRound", content.ammoCollectableRound);
    a.Field("goldCoinCollectabel", content.goldCoinCollectabel);
    a.Field("emoteList", content.emoteList);
    a.Field("playerLevelXPInfos", content.playerLevelXPInfos);
    a.Field("noneOption", content.noneOption);
    a.Field("headGears", content.headGears);
    a.Field("suits", content.suits);
    a.Field("shirts", content.shirts);
    a.Field("pants", content.pants);
    a.Field("gloves", content.gloves);
    a.Field("HintLists", content.HintLists);
    a.Field("chestRewards", content.chestRewards);
    a.Field("dissolveEdgeWidth", content.dissolveEdgeWidth);
    a.Field("dissolveEdgeColor", content.dissolveEdgeColor);
    a.Field("dissolveTime", content.dissolveTime);
    a.Field("highlightRimColor", content.highlightRimColor);
    a.Field("highlightRimStep", content.highlightRimStep);
    a.Field("highlightRimSmooth", content.highlightRimSmooth);
    a.Field("highlightOutlineColor", content.highlightOutlineColor);
    a.Field("highlightOutlineWidth", content.highlightOutlineWidth);
}

// Copies in two steps: copying GameData duplicates the lists but only the pointers in them, then
// each item record is replaced by a copy of its own. Lists of plain values, such as enemyList and
// chestRewards, are already separate after the first step.
std::shared_ptr<GameData> GameDataAsset::Build() const {
    auto data = std::make_shared<GameData>(content);
    // A copy of the catalogue shares its records; the run-time catalogue gets its own, since
    // the game writes run-time state (unlocks, skins) into them. Story levels stay shared: the
    // story scene data finds its entry by the level's identity.
    const auto own = [](auto& list) {
        // The loop variable is a reference, so the new pointer lands in the copied list while the
        // asset's list keeps the old one.
        for (auto& record : list) {
            // The type comes from the list's element type, so a WeaponInfo is copied whole and not
            // cut down to its AssetItemInfo part. Null entries stay null.
            if (record) record = std::make_shared<typename std::decay_t<decltype(record)>::element_type>(*record);
        }
    };
    // These are the ten lists that AllAssetItems gathers. A list whose records the game changes
    // must appear here, or an unlock or price change would write into the asset and show up in
    // later builds.
    own(data->profileImages);
    own(data->profileFrames);
    own(data->weaponSkinInfos);
    own(data->players);
    own(data->headGears);
    own(data->suits);
    own(data->shirts);
    own(data->pants);
    own(data->gloves);
    own(data->weaponList);
    if (data->noneOption) data->noneOption = std::make_shared<ClothInfo>(*data->noneOption);
    return data;
}

// Does not stop at the first problem; an empty result means that all checks passed. The item list
// is a separate argument because it may come from another resource than the catalogue. The id set
// built midway serves the avatar, frame and chest checks, so those must stay after it.
std::vector<std::string> ValidateCatalogue(const GameData& c, const std::vector<ItemListEntry>& itemList) {
    std::vector<std::string> problems;
    const auto problem = [&problems](std::string text) { problems.push_back(std::move(text)); };

    // An empty list gives three texts in a row: too few agents, no "Male_0" and no free agent.
    if (c.players.size() < 2) problem("players: at least two agents are needed (the second is the default)");
    const auto hasAgent = [&c](std::string_view id) {
        return std::any_of(c.players.begin(), c.players.end(), [id](const auto& p) { return p->AssetId == id; });
    };
    if (!hasAgent("Male_0")) problem("players: the agent \"Male_0\" is missing");
    // One agent has to meet all three conditions at once; a free but inactive agent and an active
    // but paid one do not add up to a pass.
    if (std::none_of(c.players.begin(), c.players.end(),
                     [](const auto& p) { return p->IsFree && p->IsActive && !p->IsUnderDevelopment; })) {
        problem("players: no free agent that every player can see");
    }

    // Ids are unique over the ten item lists.
    std::set<std::string> ids;
    // One set grows across all the calls, so a clash between two lists is caught as well. It is
    // reported under the list visited later: an id in both suits and pants is named under pants.
    const auto collect = [&](std::string_view list, const auto& records) {
        for (const auto& record : records) {
            // An empty id is reported but not put in the set, so two of them give two of these
            // texts and no duplicate report. An id used three times is reported twice, as only its
            // first insertion succeeds.
            if (record->AssetId.empty()) problem(std::string(list) + ": an item without AssetId");
            else if (!ids.insert(record->AssetId).second) {
                problem(std::string(list) + ": AssetId \"" + record->AssetId + "\" is used twice");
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

    // Weapons, ammunition and drops are all looked up here, so they share the item list's one set
    // of ids.
    const auto hasItem = [&itemList](int id) {
        return std::any_of(itemList.begin(), itemList.end(), [id](const ItemListEntry& e) { return e.id == id; });
    };
    // Goes through the enum's own table, so a member added to WeaponIdName is demanded of the
    // content as well.
    for (const auto& member : EnumTable<WeaponIdName>::members) {
        if (member.value == WeaponIdName::None) continue;
        // Zero records and two records for a weapon give the same text, so look for a gap as well
        // as a duplicate.
        const auto count = std::count_if(c.weaponList.begin(), c.weaponList.end(),
                                         [&member](const auto& w) { return w->weaponId == member.value; });
        if (count != 1) problem("weaponList: the weapon " + std::string(member.name) + " must be listed once");
    }
    for (const auto& weapon : c.weaponList) {
        const int id = static_cast<int>(weapon->weaponId);
        if (!hasItem(id)) problem("item list: no entry for weapon " + weapon->AssetId + " (id " + std::to_string(id) + ")");
        if (!hasItem(weapon->ammoItemId)) {
            problem("item list: no ammunition entry " + std::to_string(weapon->ammoItemId) + " for " +
                    weapon->AssetId);
        }
    }
    for (const auto& option : c.collectableItems) {
        for (const CollectableItemInfo& item : option.items) {
            if (!hasItem(item.itemId)) problem("collectableItems: no item-list entry " + std::to_string(item.itemId));
        }
    }

    // The row loop below does nothing on an empty table, so that case needs its own test.
    if (c.playerLevelXPInfos.empty()) problem("playerLevelXPInfos: the XP table is empty");
    for (std::size_t i = 0; i < c.playerLevelXPInfos.size(); ++i) {
        if (c.playerLevelXPInfos[i].totalRequiredXP <= 0) {
            problem("playerLevelXPInfos[" + std::to_string(i) + "]: totalRequiredXP must be above 0");
        }
    }
    if (c.chestRewards.size() != EnumTable<ChestType>::members.size()) {
        problem("chestRewards: one row per chest type is needed");
    }
    // Runs even when the row count is off, so misplaced rows still show. If rows 0 and 1 are
    // swapped, both are reported: row 0 carries type 1 and row 1 carries type 0.
    for (std::size_t i = 0; i < c.chestRewards.size(); ++i) {
        if (static_cast<std::size_t>(c.chestRewards[i].chest) != i) {
            problem("chestRewards[" + std::to_string(i) + "]: rows go in chest-type order");
        }
        // Needs the ids of all ten lists, as a chest may name an item from any of them.
        for (const std::string& id : c.chestRewards[i].assetItems) {
            if (!ids.contains(id)) problem("chestRewards[" + std::to_string(i) + "]: unknown item \"" + id + "\"");
        }
    }
    // GetRandomEnemy and GetRandomHostage return no value for an empty list, which these two tests
    // catch beforehand.
    if (c.enemyList.empty()) problem("enemyList: the story levels need enemies");
    if (c.hostageList.empty()) problem("hostageList: the story levels need hostages");
    if (c.humanLevels.empty()) problem("humanLevels: no story level");
    if (c.deathMatchMaps.empty()) problem("deathMatchMaps: no team map");
    if (c.survivalModeMaps.empty()) problem("survivalModeMaps: no survival map");
    return problems;
}

// Loads the asset directly and not through GameData::ResourceCatalogue, so the records are checked
// as read and the thread's cached catalogue is left alone. Returns early when the catalogue or its
// item list cannot be loaded, since the later checks need both.
std::vector<std::string> CheckCatalogueContent() {
    const engine::Ref<GameDataAsset> catalogue = engine::Builtin::Load<GameDataAsset>("GameData");
    if (!catalogue) {
        // The general text comes first, then the loader's own errors for detail, fetched before
        // another load runs.
        std::vector<std::string> problems{"Resources/GameData: missing or unreadable"};
        for (const engine::ContentError& e : engine::Builtin::LastErrors()) problems.push_back(e.Text());
        return problems;
    }
    const GameData& content = catalogue->content;
    // Starts with the embedded entries; a resource named by the path replaces them as a whole,
    // with no merging.
    std::vector<ItemListEntry> itemList = content.itemListData;
    if (!content.itemListDataPath.empty()) {
        const engine::Ref<ItemListData> loaded = engine::Builtin::Load<ItemListData>(content.itemListDataPath);
        if (!loaded) return {"Resources/" + content.itemListDataPath + ": the item list is missing or unreadable"};
        itemList = loaded->Entries();
    }
    std::vector<std::string> problems = ValidateCatalogue(content, itemList);
    // The item list as the server reads it, and every resource the two files name.
    if (const auto listed = catalogue::LoadItemList(engine::ContentRoot()); !listed) problems.push_back(listed.Error());
    for (std::string& p : CheckCatalogueResources(engine::ContentRoot())) problems.push_back(std::move(p));
    return problems;
}

std::string DescribeCatalogueCounts(const GameData& c) {
    // The order here is the order in the line. The item-list count covers what the catalogue holds
    // at the time, so it can change once LoadItemList has swapped in the loaded entries.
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
        // The last character decides the separator: a colon means nothing has been added yet, so a
        // space follows, and later entries get a comma. With 4 agents and 6 avatars the line
        // starts "catalogue: 4 agents, 6 avatars".
        text += (text.back() == ':' ? " " : ", ") + std::to_string(count) + " " + std::string(what);
    }
    return text;
}

}  // namespace game
