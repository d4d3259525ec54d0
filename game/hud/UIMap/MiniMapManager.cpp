/*
 * Keeps two maps of one level in step. SetupMiniMap gives both the same terrain and picture at
 * different sizes; the flag methods then clone a template once per map and append each clone to
 * that map's list, from which the map places it. The marker is set in full-map units and scaled
 * down for the mini map. Its lines are redrawn from the placement event of the marker target's
 * mini-map flag, so they follow the target without a frame step of their own.
 */
#include <game/hud/UIMap/MiniMapManager.h>

#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

void RemoveOne(std::vector<engine::Ref<MapFlag>>& list, const engine::Ref<MapFlag>& flag) {
    const auto it = std::find(list.begin(), list.end(), flag);
    if (it != list.end()) list.erase(it);
}

}  // namespace

// The size ratio and the marker targets are left out, since SetupMiniMap and CreatePlayerFlag fill
// them at run time.
void MiniMapManager::Serialize(engine::Archive& archive) {
    archive.Field("playerFlagPrefab", playerFlagPrefab);
    archive.Field("staticFlagPrefab", staticFlagPrefab);
    archive.Field("globalMap", globalMap);
    archive.Field("globalStaticFlagParent", globalStaticFlagParent);
    archive.Field("globalDynamicFlagParent", globalDynamicFlagParent);
    archive.Field("globalMarkerUI", globalMarkerUI);
    archive.Field("globalMarkerline", globalMarkerline);
    archive.Field("globalMapBg", globalMapBg);
    archive.Field("localMap", localMap);
    archive.Field("localStaticFlagParent", localStaticFlagParent);
    archive.Field("localDynamicFlagParent", localDynamicFlagParent);
    archive.Field("localMarkerUI", localMarkerUI);
    archive.Field("localMarkerline", localMarkerline);
    archive.Field("localMapBg", localMapBg);
    archive.Field("globalMapPopup", globalMapPopup);
    archive.Field("globalMapScroll", globalMapScroll);
    archive.Method("OpenGlobalMap", &MiniMapManager::OpenGlobalMap);
    archive.Method("CloseGlobalMap", &MiniMapManager::CloseGlobalMap);
}

void MiniMapManager::OnCreate() {
    // The first manager keeps the slot; a second one created while it is held does not replace it.
    if (!intance) intance = engine::Ref<MiniMapManager>(this);
}

void MiniMapManager::OnDestroyed() {
    // Only the holder clears the slot, so destroying another manager leaves the current one in
    // place.
    if (intance.Get() == this) intance = {};
    // The marker target's flag holds this manager through its placement event.
    markerTargetGlobal = {};
    markerTargetLocal = {};
}

void MiniMapManager::OnStart() {
    if (globalMapPopup) globalMapPopup->SetToClosePos();
}

void MiniMapManager::OnFrame() {
    // One press toggles once, however long it is held: acting on every held frame would open
    // the popup again each frame and stack it up.
    if (!openCloseInput.Down() || !globalMapPopup) return;
    if (globalMapPopup->isOpen) {
        CloseGlobalMap();
    } else {
        OpenGlobalMap();
    }
}

void MiniMapManager::SetupMap(GlobalMap& map, const TerrainInfo& terrainInfo, const engine::Ref<engine::SpriteAsset>& image,
                              glm::vec2 size, const engine::Ref<ui::Image>& background, engine::Color bgColor) {
    map.terrainInfo = terrainInfo;
    if (const auto picture = map.Owner()->Get<ui::Image>()) picture->SetSprite(engine::SpriteOf(image));
    if (const auto rect = map.Owner()->Get<ui::Rect>()) rect->SetSizeDelta(size);
    if (background) background->SetColor(bgColor);
    // Must come last: Initialize computes the map's ratios from the terrain and the rectangle size
    // set above.
    map.Initialize();
}

void MiniMapManager::SetupMiniMap(const TerrainInfo& terrainInfo, const engine::Ref<engine::SpriteAsset>& map2dImage,
                                  glm::vec2 localMapSize, glm::vec2 globalMapSize, engine::Color bgColor) {
    // A mini map 200 wide beside a full map 1000 wide gives 0.2, so a marker at x = 300 on the
    // full map sits at x = 60 on the mini map. A full map without extent gives 0 instead of a
    // division by zero.
    globalToLocal = {globalMapSize.x != 0 ? localMapSize.x / globalMapSize.x : 0.0f,
                     globalMapSize.y != 0 ? localMapSize.y / globalMapSize.y : 0.0f};
    if (globalMap) SetupMap(*globalMap, terrainInfo, map2dImage, globalMapSize, globalMapBg, bgColor);
    if (localMap) SetupMap(*localMap, terrainInfo, map2dImage, localMapSize, localMapBg, bgColor);
}

engine::Ref<MapFlag> MiniMapManager::AddFlag(const engine::Ref<MapFlag>& prototype, const engine::Ref<engine::SceneObject>& parent,
                                             const engine::Ref<engine::SceneObject>& target, bool activeWithGameobject,
                                             std::vector<engine::Ref<MapFlag>>& list) {
    if (!prototype || !parent) return {};
    const auto flag = engine::Clone(prototype->Owner(), parent)->Get<MapFlag>();
    if (!flag) return {};
    // The clone is switched on explicitly, so a template may be kept hidden in the scene.
    flag->Owner()->SetActive(true);
    flag->target = target;
    flag->activeWithGameobject = activeWithGameobject;
    list.push_back(flag);
    return flag;
}

MiniMapManager::FlagPair MiniMapManager::CreateDynamicFlag(const engine::Ref<engine::SceneObject>& target,
                                                           const engine::Ref<MapFlag>& miniTemplate,
                                                           const engine::Ref<MapFlag>& fullTemplate, bool activeWithGameobject) {
    FlagPair pair;
    // Without both maps the pair is empty. Otherwise it has two entries, but an entry is null when
    // its template or parent is missing, so callers must check the entries as well as the size.
    if (!localMap || !globalMap) return pair;
    pair.push_back(AddFlag(miniTemplate, localDynamicFlagParent, target, activeWithGameobject, localMap->dynamicFlags));
    pair.push_back(AddFlag(fullTemplate, globalDynamicFlagParent, target, activeWithGameobject, globalMap->dynamicFlags));
    return pair;
}

MiniMapManager::FlagPair MiniMapManager::CreateDynamicFlag(const engine::Ref<engine::SceneObject>& target) {
    return CreateDynamicFlag(target, playerFlagPrefab, playerFlagPrefab, false);
}

MiniMapManager::FlagPair MiniMapManager::CreateStaticFlag(const engine::Ref<engine::SceneObject>& target,
                                                          const engine::Ref<MapFlag>& miniTemplate,
                                                          const engine::Ref<MapFlag>& fullTemplate, bool activeWithGameobject) {
    FlagPair pair;
    if (!localMap || !globalMap) return pair;
    pair.push_back(AddFlag(miniTemplate, localStaticFlagParent, target, activeWithGameobject, localMap->staticFlags));
    pair.push_back(AddFlag(fullTemplate, globalStaticFlagParent, target, activeWithGameobject, globalMap->staticFlags));
    // Static flags are not placed on each frame, so a new one needs this pass to reach its
    // position. Dynamic flags get theirs on the next frame.
    UpdateMapUI();
    return pair;
}

MiniMapManager::FlagPair MiniMapManager::CreateStaticPlaceFlag(const engine::Ref<engine::SceneObject>& target) {
    return CreateStaticFlag(target, staticFlagPrefab, staticFlagPrefab, false);
}

MiniMapManager::FlagPair MiniMapManager::CreatePlayerFlag(const engine::Ref<engine::SceneObject>& target, bool isMarkerTarget) {
    FlagPair pair = CreateDynamicFlag(target, playerFlagPrefab, playerFlagPrefab, false);
    // Both flags are required, because the lines are drawn on both maps or on neither.
    if (isMarkerTarget && pair.size() == 2 && pair[0] && pair[1]) {
        markerTargetLocal = pair[0]->rectTransform();
        markerTargetGlobal = pair[1]->rectTransform();
        const engine::Ref<MiniMapManager> self(this);
        // The mini-map flag alone carries the listener, so one placement of it redraws both lines.
        // The captured reference is tested before use because the flag can outlive the manager.
        pair[0]->onUpdatePos.AddListener([self] {
            if (self) self->UpdateMarkerUI();
        });
    }
    return pair;
}

void MiniMapManager::DestoryStaticFlag(const FlagPair& flags, bool destoryUI) {
    if (localMap && globalMap) RemovePair(flags, localMap->staticFlags, globalMap->staticFlags, destoryUI);
    UpdateMapUI();
}

void MiniMapManager::DestoryDynamicFlag(const FlagPair& flags, bool destoryUI) {
    if (localMap && globalMap) RemovePair(flags, localMap->dynamicFlags, globalMap->dynamicFlags, destoryUI);
    UpdateMapUI();
}

void MiniMapManager::RemovePair(const FlagPair& flags, std::vector<engine::Ref<MapFlag>>& mini, std::vector<engine::Ref<MapFlag>>& full,
                                bool destoryUI) {
    // The first entry is read without a further check, so an empty pair has to stop here.
    if (flags.empty()) return;
    RemoveOne(mini, flags[0]);
    if (flags.size() > 1) RemoveOne(full, flags[1]);
    // Flags kept at this point stay in the scene, but the maps no longer move them. The caller's
    // pair still refers to them.
    if (!destoryUI) return;
    for (const auto& flag : flags) {
        if (flag) engine::Destroy(flag->Owner());
    }
}

void MiniMapManager::setFocusFlag(const FlagPair& flags) {
    // The two entries go to different maps, so a pair without both is ignored and the old focus
    // stays.
    if (flags.size() < 2) return;
    if (localMap) localMap->focusFlag = flags[0];
    if (globalMap) globalMap->focusFlag = flags[1];
}

void MiniMapManager::UpdateMapUI() {
    if (globalMap) globalMap->UpdateFlags();
    if (localMap) localMap->UpdateFlags();
}

// The flags are placed and the view is scrolled with zero duration before the popup opens, so it
// opens already centred on the focus flag.
void MiniMapManager::OpenGlobalMap() {
    UpdateMapUI();
    FocusOnPlayer(0);
    if (globalMapPopup) globalMapPopup->Open();
}

void MiniMapManager::CloseGlobalMap() {
    if (globalMapPopup) globalMapPopup->Close();
}

// The target is whatever setFocusFlag stored last, which need not be the local player.
void MiniMapManager::FocusOnPlayer(float animTime) { FocusOnFlag(globalMap ? globalMap->focusFlag : engine::Ref<MapFlag>(), animTime, {}); }

void MiniMapManager::FocusOnFlag(const engine::Ref<MapFlag>& flag, float animTime, std::function<void()> afterFocus) {
    // The flags are placed first so that the scroll aims at the flag's present position.
    if (globalMap) globalMap->UpdateFlags();
    // On this path afterFocus is dropped without being called.
    if (!flag || !globalMapScroll) return;
    globalMapScroll->ScrollTo(flag->Owner(), animTime, std::move(afterFocus));
}

// The parameters are taken by value because the routine suspends below and the caller's own
// objects may be gone when it resumes.
engine::Routine MiniMapManager::OpenGlobalMapWithFocus(engine::Ref<MapFlag> flag, float animTime, std::function<void()> afterFocus) {
    UpdateMapUI();
    if (globalMapPopup) globalMapPopup->Open();
    // The scroll starts once the popup's opening time has passed, or after a zero wait when there
    // is no popup.
    co_await engine::Seconds(globalMapPopup ? globalMapPopup->animTime : 0.0f);
    FocusOnFlag(flag, animTime, std::move(afterFocus));
}

void MiniMapManager::SetMarkerPos(glm::vec2 pos) {
    if (globalMarkerUI) {
        globalMarkerUI->Owner()->SetActive(true);
        globalMarkerUI->SetAnchoredPosition(pos);
    }
    if (localMarkerUI) {
        localMarkerUI->Owner()->SetActive(true);
        // Scaled per axis, as the two maps may differ in proportion.
        localMarkerUI->SetAnchoredPosition(pos * globalToLocal);
    }
}

void MiniMapManager::RemoveMarker() {
    if (globalMarkerUI) globalMarkerUI->Owner()->SetActive(false);
    if (localMarkerUI) localMarkerUI->Owner()->SetActive(false);
}

void MiniMapManager::DrawLine(const engine::Ref<ui::Rect>& line, const engine::Ref<ui::Rect>& marker, const engine::Ref<ui::Rect>& from) {
    if (!line) return;
    if (!marker || !from) {
        // A line without both ends is shrunk to nothing rather than switched off, so the next
        // valid draw needs only to set its size.
        line->SetSizeDelta(glm::vec2(0.0f));
        return;
    }
    const glm::vec2 a = marker->AnchoredPosition();
    const glm::vec2 b = from->AnchoredPosition();
    // The angle runs from the marker towards the flag. With the marker at (0, 0) and the flag at
    // (30, 40) it is about 53 degrees and the length is 50. The line is turned and stretched here,
    // while its position is left alone. If both points coincide, the length is 0.
    const float angle = glm::degrees(std::atan2(b.y - a.y, b.x - a.x));
    line->Owner()->GetTransform().SetLocalEulerAngles(glm::vec3(0, 0, angle));
    line->SetSizeDelta(glm::vec2(glm::distance(a, b), 5.0f));
}

void MiniMapManager::UpdateMarkerUI() {
    // One lost target is enough to collapse both lines, for instance after the player's flags are
    // destroyed.
    if (!markerTargetGlobal || !markerTargetLocal) {
        for (const auto& line : {localMarkerline, globalMarkerline}) {
            if (line) line->SetSizeDelta(glm::vec2(0.0f));
        }
        return;
    }
    DrawLine(localMarkerline, localMarkerUI, markerTargetLocal);
    DrawLine(globalMarkerline, globalMarkerUI, markerTargetGlobal);
}

}  // namespace game
