/*
 * Turns world positions into picture positions with two ratios that Initialize derives from the
 * rectangle and the terrain size. Static flags are placed at creation and on a call to UpdateFlags
 * without arguments, dynamic flags on each frame as well. A change of terrain or picture size
 * needs Initialize again before flags are placed.
 */
#include <game/hud/UIMap/GlobalMap.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/render/RenderComponents.h>

namespace game {

void GlobalMap::Serialize(engine::Archive& archive) {
    archive.Field("terrainInfo", terrainInfo);
    archive.Field("focusFlag", focusFlag);
    archive.Field("dynamicFlags", dynamicFlags);
    archive.Field("staticFlags", staticFlags);
}

void GlobalMap::OnCreate() {
    // The ratios must exist before the static flags are placed with them.
    Initialize();
    UpdateFlags(staticFlags);
}

void GlobalMap::OnFrame() { UpdateFlags(dynamicFlags); }

void GlobalMap::Initialize() {
    rectTrans = Owner()->Get<ui::Rect>();
    const glm::vec2 size = rectTrans ? rectTrans->Size() : glm::vec2(0.0f);
    // A terrain without extent maps everything onto the centre rather than dividing by zero.
    widthRatio = terrainInfo.width > 0 ? size.x / terrainInfo.width : 0.0f;
    heightRatio = terrainInfo.length > 0 ? size.y / terrainInfo.length : 0.0f;
}

glm::vec2 GlobalMap::GetMappingPos(const engine::Ref<MapFlag>& flag) const {
    if (!flag || !flag->target || !terrainInfo.center) return glm::vec2(0.0f);
    const glm::vec3 at = flag->target->GetTransform().Position();
    const glm::vec3 centre = terrainInfo.center->GetTransform().Position();
    // With a picture 1000 wide over a terrain 500 wide the ratio is 2, so a target 30 units east
    // of the centre lands at x = 60.
    return {widthRatio * (at.x - centre.x), heightRatio * (at.z - centre.z)};
}

glm::vec2 GlobalMap::GetMappingSize(const engine::Ref<MapFlag>& flag) const {
    if (!flag || !flag->target) return glm::vec2(0.0f);
    const auto renderer = flag->target->FindInChildren<engine::Renderer>(true);
    if (!renderer) return glm::vec2(0.0f);
    const glm::vec3 extents = renderer->GetBounds().extents;
    // Extents are half sizes, hence the doubling: an extent of 5 at ratio 2 gives a flag 20 wide.
    return {2 * extents.x * widthRatio, 2 * extents.z * heightRatio};
}

void GlobalMap::UpdateFlags(const std::vector<engine::Ref<MapFlag>>& flags) {
    for (const auto& flag : flags) {
        if (!flag || !flag->target) continue;
        if (flag->activeWithGameobject) {
            const bool active = flag->target->IsActiveSelf();
            flag->Owner()->SetActive(active);
            // A hidden flag is not moved, so its onUpdatePos stays silent until the target is
            // active again.
            if (!active) continue;
        }
        flag->UpdateFlagPosition(GetMappingPos(flag));
        flag->UpdateFlagRotation();
        if (flag->updateSize) flag->UpdateFlagSize(GetMappingSize(flag));
    }
}

void GlobalMap::UpdateFlags() {
    UpdateFlags(staticFlags);
    UpdateFlags(dynamicFlags);
}

}  // namespace game
