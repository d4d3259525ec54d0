#pragma once
// A level manager for the story sequences' tests: it records when a sequence sets the missions
// up and raises the start; the level's own set-up and its room are not under test.
#include <game/match/GameScene/LevelManager.h>

#include <engine/core/Clock.h>

#include <vector>

namespace game::test {

class WatchedLevel final : public LevelManager {
public:
    engine::Routine SetupingLevel() override { co_return; }
    engine::Routine SetupMissionData() override {
        ++setUps;
        co_return;
    }
    void EmitStartGameRoomEvent() override { startedAt.push_back(engine::Clock::Current().Time()); }
    int setUps = 0;
    std::vector<double> startedAt;
};

}  // namespace game::test
