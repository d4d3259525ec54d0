#pragma once

#include <game/match/GameScene/CircleInfo.h>
#include <game/match/GameScene/LevelManager.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>

#include <functional>
#include <optional>
#include <vector>

namespace game {

class CircleObject;

/// The survival rules: every player jumps from the plane; after a delay the safe zone shrinks
/// stage by stage, and the match ends when fewer than two teams have a living player. The
/// master raises the start (with every stage's centre) and each stage; every client acts on the
/// events only, so all show the same zone at the same server time.
class LevelManagerSurvival final : public LevelManager {
public:
    void Serialize(engine::Archive& a);

    float circleStartDelay = 0.0f;
    int updateFrequncePerSec = 2;
    std::vector<CircleInfo> circleInfos;
    int currentCircleIndex = -1;
    engine::Ref<CircleObject> circleObject;
    engine::Ref<engine::SceneObject> circleObjectTarget;
    /// The stage in force, clamped into the list; none when the list is empty.
    [[nodiscard]] std::optional<CircleInfo> currentCircle() const;

    /// The countdown before the plane and the delay clock, in seconds.
    static constexpr std::int64_t kStartCountdown = 10;

    /// At the map's own spawn list (a survival map carries no story level's list), each player
    /// at its place in the match's records; the story list only on a map without one.
    void SpawnLocalPlayer() override;
    engine::Routine SetupingLevel() override;
    void EmitStartGameRoomEvent() override;
    void OnStartGameRoomEvent(const net::room::ObjectArray& payload) override;
    /// The end of the delay clock: the zone checks begin and the master raises the first stage.
    void StartCircle();
    /// Asks for the next stage; only the master acts.
    void NextCircle();
    /// The stage event: begins the stage it names.
    void StartCircle(const net::room::ObjectArray& payload) override;
    [[nodiscard]] int TotalAliveTeam() const;
    void CheckGameOver() override;
    void GameOver() override;
    engine::Routine ShowingGameOver(base::Json data) override;
    engine::Routine FindKillerAndEmitReportDeath(engine::Ref<PlayerControllerParent> deathPlayer, float delay) override;

private:
    /// The countdown's end: the plane, the shooter unlock, the delay clock and the start event.
    void BeginMatch(double startTime, double delay);
    void SetShooterLock(bool locked);
    engine::Routine Countdown(double seconds, std::function<void()> done);
    engine::Routine ShowWinnerRank();
};

}  // namespace game
