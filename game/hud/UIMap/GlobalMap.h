#pragma once

#include <game/hud/UIMap/MapFlag.h>
#include <game/hud/UIMap/TerrainInfo.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>

#include <glm/vec2.hpp>

#include <vector>

namespace game {

/// A map picture that places flags from world coordinates: world x to the right, world z up,
/// relative to the picture's centre.
class GlobalMap : public engine::Component {
public:
    TerrainInfo terrainInfo;
    engine::Ref<MapFlag> focusFlag;
    std::vector<engine::Ref<MapFlag>> dynamicFlags;
    std::vector<engine::Ref<MapFlag>> staticFlags;
    engine::Ref<ui::Rect> rectTrans;
    /// Picture units per world unit.
    float widthRatio = 1.0f;
    float heightRatio = 1.0f;

    virtual void Initialize();
    void UpdateFlags(const std::vector<engine::Ref<MapFlag>>& flags);
    /// The static flags, then the dynamic ones.
    void UpdateFlags();
    [[nodiscard]] glm::vec2 GetMappingPos(const engine::Ref<MapFlag>& flag) const;
    [[nodiscard]] glm::vec2 GetMappingSize(const engine::Ref<MapFlag>& flag) const;

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnFrame() override;
};

}  // namespace game
