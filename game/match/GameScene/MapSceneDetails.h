#pragma once

#include <game/hud/UIMap/TerrainInfo.h>
#include <game/match/GameScene/LevelFlagData.h>
#include <game/match/GameScene/Mineral/RoomArea.h>

#include <character/WaypointArea.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/ContentError.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace game {

/// The scene data of a team map: the map pictures' set-up, fixed map flags, both teams' spawn
/// points, bot patrol areas and spawn rooms, the end-effect sound and the music source. One per
/// scene (`instance`, the first wins; cleared when it goes). Main loop only.
class MapSceneDetails : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    /// A team map without spawn points for both teams cannot start a match.
    [[nodiscard]] engine::FieldProblems CheckFields() const;

    static inline thread_local engine::Ref<MapSceneDetails> instance;

    TerrainInfo terrainInfo{{}, 200.0f, 200.0f};
    engine::Ref<engine::SpriteAsset> map2dImage;
    glm::vec2 localMapSize{2500.0f, 2500.0f};
    glm::vec2 globalMapSize{3500.0f, 3500.0f};
    glm::vec4 bgColor{1.0f};
    std::vector<LevelFlagData> staticFlags;
    /// Spawn and respawn points; the respawn choice removes occupied points for the match.
    std::vector<engine::Ref<engine::SceneObject>> team0SpawnPoints;
    std::vector<engine::Ref<engine::SceneObject>> team1SpawnPoints;
    engine::Ref<kit::WaypointArea> team0_WayPoint;
    engine::Ref<kit::WaypointArea> team1_WayPoint;
    engine::Ref<RoomArea> team0SpawnRoomArea;
    engine::Ref<RoomArea> team1SpawnRoomArea;
    engine::Ref<engine::SoundSource> gameEndEffectAudioSource;
    /// The main camera's source once the music has been started.
    engine::Ref<engine::SoundSource> BGMusicSource;

    /// The spawn list of a team: team 1's for any team id but 0.
    [[nodiscard]] std::vector<engine::Ref<engine::SceneObject>>& SpawnPointsOf(std::int64_t teamId) {
        return teamId != 0 ? team1SpawnPoints : team0SpawnPoints;
    }
    /// The spawn room of a team: team 1's for any team id but 0.
    [[nodiscard]] engine::Ref<RoomArea> SpawnRoomOf(std::int64_t teamId) const {
        return teamId != 0 ? team1SpawnRoomArea : team0SpawnRoomArea;
    }
    static void ClearInstance();

    /// Called by the team set-up once the client is in the room: the fixed flags, then the
    /// music on the main camera. Runs to its end at once.
    void setupSceneDetails();
    /// The fixed flags of `staticFlags`; a flag without a target is skipped with a log line.
    void AddStaticMapFlag();
    /// Mutes the music exactly when the music setting is off.
    void OnSoundSettingChange();

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
