#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/hud/UIMap/GlobalMap.h>
#include <game/hud/UIMap/LocalMap.h>
#include <game/hud/UIMap/MapFlag.h>
#include <game/hud/UIMap/TerrainInfo.h>

#include <character/InputBinding.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/render/Color.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <functional>
#include <vector>

namespace game {

/// The mini map and the full map of a level: every flag is a pair (mini map first, full map
/// second) that the caller keeps; the focus flag, the marker with its line from the marker
/// target, and the full-map popup opened and closed by the map button. The scene's manager is
/// `intance`. Main loop only.
class MiniMapManager final : public engine::Component {
public:
    using FlagPair = std::vector<engine::Ref<MapFlag>>;

    static inline thread_local engine::Ref<MiniMapManager> intance;

    /// The full-map button; the touch controls switch it on and off.
    kit::InputBinding openCloseInput{"M", "M", "M"};
    engine::Ref<MapFlag> playerFlagPrefab;
    engine::Ref<MapFlag> staticFlagPrefab;
    engine::Ref<GlobalMap> globalMap;
    engine::Ref<engine::SceneObject> globalStaticFlagParent;
    engine::Ref<engine::SceneObject> globalDynamicFlagParent;
    engine::Ref<ui::Rect> globalMarkerUI;
    engine::Ref<ui::Rect> globalMarkerline;
    engine::Ref<ui::Image> globalMapBg;
    engine::Ref<LocalMap> localMap;
    engine::Ref<engine::SceneObject> localStaticFlagParent;
    engine::Ref<engine::SceneObject> localDynamicFlagParent;
    engine::Ref<ui::Rect> localMarkerUI;
    engine::Ref<ui::Rect> localMarkerline;
    engine::Ref<ui::Image> localMapBg;
    engine::Ref<AnimPopup> globalMapPopup;
    engine::Ref<ui::ScrollView> globalMapScroll;
    /// Mini-map size over full-map size, per axis.
    glm::vec2 globalToLocal{1.0f, 1.0f};
    engine::Ref<ui::Rect> markerTargetGlobal;
    engine::Ref<ui::Rect> markerTargetLocal;

    void SetupMiniMap(const TerrainInfo& terrainInfo, const engine::Ref<engine::SpriteAsset>& map2dImage, glm::vec2 localMapSize,
                      glm::vec2 globalMapSize, engine::Color bgColor);
    FlagPair CreatePlayerFlag(const engine::Ref<engine::SceneObject>& target, bool isMarkerTarget);
    FlagPair CreateDynamicFlag(const engine::Ref<engine::SceneObject>& target, const engine::Ref<MapFlag>& miniTemplate,
                               const engine::Ref<MapFlag>& fullTemplate, bool activeWithGameobject);
    FlagPair CreateDynamicFlag(const engine::Ref<engine::SceneObject>& target);
    FlagPair CreateStaticFlag(const engine::Ref<engine::SceneObject>& target, const engine::Ref<MapFlag>& miniTemplate,
                              const engine::Ref<MapFlag>& fullTemplate, bool activeWithGameobject);
    FlagPair CreateStaticPlaceFlag(const engine::Ref<engine::SceneObject>& target);
    void DestoryStaticFlag(const FlagPair& flags, bool destoryUI);
    void DestoryDynamicFlag(const FlagPair& flags, bool destoryUI);
    void setFocusFlag(const FlagPair& flags);
    void UpdateMapUI();
    void OpenGlobalMap();
    void CloseGlobalMap();
    void FocusOnPlayer(float animTime);
    void FocusOnFlag(const engine::Ref<MapFlag>& flag, float animTime, std::function<void()> afterFocus);
    engine::Routine OpenGlobalMapWithFocus(engine::Ref<MapFlag> flag, float animTime, std::function<void()> afterFocus);
    void SetMarkerPos(glm::vec2 pos);
    void RemoveMarker();
    void UpdateMarkerUI();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    /// One flag from `prototype` under `parent`, bound to `target`, appended to `list`.
    static engine::Ref<MapFlag> AddFlag(const engine::Ref<MapFlag>& prototype, const engine::Ref<engine::SceneObject>& parent,
                                        const engine::Ref<engine::SceneObject>& target, bool activeWithGameobject,
                                        std::vector<engine::Ref<MapFlag>>& list);
    static void SetupMap(GlobalMap& map, const TerrainInfo& terrainInfo, const engine::Ref<engine::SpriteAsset>& image,
                         glm::vec2 size, const engine::Ref<ui::Image>& background, engine::Color bgColor);
    /// Takes a pair off both maps' lists, and with `destoryUI` destroys its flags.
    static void RemovePair(const FlagPair& flags, std::vector<engine::Ref<MapFlag>>& mini, std::vector<engine::Ref<MapFlag>>& full,
                           bool destoryUI);
    static void DrawLine(const engine::Ref<ui::Rect>& line, const engine::Ref<ui::Rect>& marker, const engine::Ref<ui::Rect>& from);
};

}  // namespace game
