/*
 * Runs a spawn generator from set-up to completion. setupGenerator stores the settings and the
 * spawn action, and the master's routine calls that action until a limit is reached. The alive and
 * produced counts are only read here, so the loop depends on the spawn action to raise them.
 */
#include <game/match/GameScene/AI/Enemy/GeneratorPoint.h>

#include <engine/core/Random.h>
#include <netplay/Network.h>

namespace game {

namespace {

bool InRoom() {
    net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr && room->InRoom();
}

bool IsMaster() {
    net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr && room->InRoom() && room->IsMasterClient();
}

}  // namespace

// Setting the current value again is silent. The field changes before the event, so listeners
// already read the new state.
void GeneratorPoint::isRuning(bool value) {
    if (_isRuning == value) return;
    _isRuning = value;
    if (value) {
        OnGeneratorStart.Raise();
    } else {
        OnGeneratorCompleted.Raise();
    }
}

int GeneratorPoint::pendingCount() const { return generatorInfo ? generatorInfo->maxGenerate - generateCount : 0; }

void GeneratorPoint::setupGenerator(std::shared_ptr<const GeneratorInfo> info, std::function<void(GeneratorPoint&)> generateAction) {
    // Read before the move below empties `info`.
    const bool start = info && info->preStartGenerator;
    generatorInfo = std::move(info);
    isRuning(start);
    spawnObjectAction = std::move(generateAction);
}

// Reaching maxAlive ends the routine instead of pausing it. With maxAlive 3 and maxGenerate 10 it
// spawns three and returns; after a death it must be started again to refill.
engine::Routine GeneratorPoint::GeneratingObjects() {
    if (isGenerating || !IsMaster()) co_return;
    isGenerating = true;
    if (spawnObjectAction && generatorInfo) {
        while (isRuning() && aliveCount < generatorInfo->maxAlive && generateCount < generatorInfo->maxGenerate) {
            if (!InRoom()) co_return;  // left the room: the generator stays marked as generating
            spawnObjectAction(*this);
            // Ordering the two bounds keeps the range valid when the content has them swapped.
            const float lo = std::min(MinbufferTime, MaxbufferTime);
            co_await engine::Seconds(engine::Random::Shared().Range(lo, std::max(MinbufferTime, MaxbufferTime)));
        }
    }
    // With all 10 of 10 produced but 2 alive the generator keeps running; a later call skips the
    // loop and completes it here once none are left.
    if (generatorInfo && generateCount >= generatorInfo->maxGenerate && aliveCount == 0 && !isGeneratingStatic) isRuning(false);
    isGenerating = false;
}

// The first match wins on duplicate ids. The pointer goes into the vector, so it dies when the
// list reallocates.
GeneratorPoint* FindGenerator(std::vector<GeneratorPoint>& list, std::string_view id) {
    for (GeneratorPoint& point : list) {
        if (point.id == id) return &point;
    }
    return nullptr;
}

int GeneratorPoint::PendingIn(const std::vector<GeneratorPoint>& points) {
    int pending = 0;
    for (const GeneratorPoint& point : points) pending += point.pendingCount();
    return pending;
}

void GeneratorPoint::ReleaseAll(std::vector<GeneratorPoint>& points) {
    for (GeneratorPoint& point : points) {
        point.OnGeneratorCompleted.RemoveAllListeners();
        point.spawnObjectAction = nullptr;
    }
}

}  // namespace game
