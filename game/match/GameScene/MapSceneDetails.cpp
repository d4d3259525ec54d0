#include <game/match/GameScene/MapSceneDetails.h>

namespace game {

void MapSceneDetails::Serialize(engine::Archive& a) {
    a.Field("team0SpawnPoints", team0SpawnPoints);
    a.Field("team1SpawnPoints", team1SpawnPoints);
    a.Field("gameEndEffectAudioSource", gameEndEffectAudioSource);
}

void MapSceneDetails::OnCreate() {
    if (!instance) instance = engine::Ref<MapSceneDetails>(this);
}

void MapSceneDetails::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

void MapSceneDetails::ClearInstance() { instance = {}; }

}  // namespace game
