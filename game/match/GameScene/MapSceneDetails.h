#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>

#include <vector>

namespace game {

/// The scene data of a team map: the two teams' spawn points and the end-effect sound. One
/// per scene (`instance`, the first wins; cleared when it goes). Main loop only.
class MapSceneDetails : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    static inline thread_local engine::Ref<MapSceneDetails> instance;

    std::vector<engine::Ref<engine::SceneObject>> team0SpawnPoints;
    std::vector<engine::Ref<engine::SceneObject>> team1SpawnPoints;
    engine::Ref<engine::SoundSource> gameEndEffectAudioSource;

    /// The spawn list of a team: team 1's for any team id but 0.
    [[nodiscard]] const std::vector<engine::Ref<engine::SceneObject>>& SpawnPointsOf(std::int64_t teamId) const {
        return teamId != 0 ? team1SpawnPoints : team0SpawnPoints;
    }
    static void ClearInstance();

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
