#pragma once

#include <game/hud/UIMap/MapFlag.h>
#include <game/hud/UIMap/TerrainInfo.h>
#include <game/match/GameScene/LevelFlagData.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <vector>

namespace game {

/// A survival map's scene data: its spawn positions, the map pictures and flags, and the music.
class SurvivalMapSceneDetails final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    static inline thread_local engine::Ref<SurvivalMapSceneDetails> instance;

    std::vector<engine::Ref<engine::SceneObject>> spawnPoints;
    TerrainInfo terrainInfo{{}, 200.0f, 200.0f};
    engine::Ref<engine::SpriteAsset> map2dImage;
    glm::vec2 localMapSize{2500.0f, 2500.0f};
    glm::vec2 globalMapSize{3500.0f, 3500.0f};
    glm::vec4 bgColor{1.0f};
    std::vector<LevelFlagData> staticFlags;
    /// Map flag templates of the zone's target marker and of the zone itself.
    engine::Ref<MapFlag> circleFlag;
    engine::Ref<MapFlag> circleFlagWithOuterFill;
    engine::Ref<engine::SoundSource> BGMusicSource;

    /// Called once by the survival set-up after the local player is spawned.
    void setupSceneDetails();
    void OnSoundSettingChange();

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
