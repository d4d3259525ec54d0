/*
 * Places a mission's minerals as room objects and keeps the collected totals. Setup turns each
 * spawn info into a networked object whose creation data carries its worth, its flag setting and
 * its index. setupMineralObjectData unpacks that data, called directly where the object is made
 * and through MineralObject::OnNetworkInstantiate on the other clients. Collected minerals come
 * back through ReportMineralCollected, which updates the totals before LevelManager checks for the
 * end of the level.
 */
#include <game/match/GameScene/Mineral/MineralManager.h>

#include <game/match/GameScene/LevelManager.h>
#include <game/match/GameScene/Mineral/MineralObject.h>
#include <game/match/LevelScript/MissionMineral.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>

#include <base/Json.h>
#include <base/Log.h>

namespace game {

namespace {

constexpr std::string_view kLog = "game.match";

// Packs the worth into one string for the creation data. The type goes out as its enum number, so
// clients must agree on the numbering of MineralType; the keys must match those read in
// setupMineralObjectData.
std::string MineralJson(const MineralData& data) {
    base::Json j = base::Json::object();
    j["mineralType"] = static_cast<int>(data.mineralType);
    j["amount"] = data.amount;
    return j.dump();
}

}  // namespace

void MineralManager::Serialize(engine::Archive& a) {
    a.Field("minralSpawnPoint", minralSpawnPoint);
    a.Field("onCollectAllMineral", onCollectAllMineral);
}

void MineralManager::OnCreate() {
    // A later manager leaves the slot alone, so code that goes through `intance` keeps reaching
    // the first one.
    if (!intance) intance = engine::Ref<MineralManager>(this);
}

void MineralManager::OnDestroyed() {
    // The missions are separate objects, so their listeners are taken off here one by one; a
    // mission that is already gone is skipped.
    for (auto& [mission, id] : completions_) {
        if (mission) (void)mission->OnMissionCompleted.RemoveListener(id);
    }
    completions_.clear();
    mineralObjects.clear();
    // Only the manager that holds the slot empties it; destroying a second one must not unhook the
    // first.
    if (intance.Get() == this) intance = {};
}

void MineralManager::Setup(MissionMineral& mission) {
    const std::vector<MissionMineralSpawnInfo>& infos = mission.currentLevel().spawnInfos;
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const MissionMineralSpawnInfo& info = infos[i];
        const StaticSpawnPoint* place = nullptr;
        for (const StaticSpawnPoint& p : minralSpawnPoint) {
            if (p.id == info.spawnPointId) {
                place = &p;
                break;
            }
        }
        if (place == nullptr) {
            base::Log::Info(kLog, "Static spawn point in not match in Level Scene : " + info.spawnPointId);
            return;
        }
        if (place->isSpawned) {
            base::Log::Info(kLog, "Ek Static spawn point upper multipler enemy spawn na thay " + info.spawnPointId);
            return;
        }
        // The place at the info's index is the one marked, as the creation data says.
        if (i < minralSpawnPoint.size()) minralSpawnPoint[i].isSpawned = true;
        const std::optional<MineralInfo> kind = info.mineral.mineralInfo();
        // An info that lacks one of these is logged and skipped, and the loop goes on with the
        // next.
        if (!kind || !place->spawnPoint || !MyRealtimeManager::instance) {
            base::Log::Error(kLog, "the mineral at " + info.spawnPointId + " has no catalogue mineral, place or room layer");
            continue;
        }
        // The reader takes these by position and exact type: string, bool, int32. The cast of the
        // index matters, because As<std::int32_t> is what asks for it on the other side.
        net::room::ObjectArray data{net::room::Value(MineralJson(info.mineral)), net::room::Value(info.addMinimapFlag),
                                    net::room::Value(static_cast<std::int32_t>(i))};
        const engine::Ref<engine::SceneObject> go = MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab(
            kind->mineralPrefabPath, place->spawnPoint->GetTransform().Position(), glm::quat(1, 0, 0, 0), 0, netplay::Value(data));
        // Bound by hand here, because MineralObject::OnNetworkInstantiate returns early on the
        // client that owns the view.
        setupMineralObjectData(go, data);
    }
    const engine::Ref<MineralManager> self(this);
    // The id is kept beside the mission so that OnDestroyed can remove the listener; the callback
    // checks its reference before using the manager.
    completions_.emplace_back(engine::Ref<MissionMineral>(&mission),
                              mission.OnMissionCompleted.AddListener([self] { if (self) self->MineralMissonCompleted(); }));
}

// Searches linearly and appends a zero entry for a type not seen yet. The result points into the
// vector, so don't hold it across a call that may add another type: growth can move the entries.
MineralData& MineralManager::GetMineralData(MineralType type) {
    for (MineralData& data : currentCollectedMinerals) {
        if (data.mineralType == type) return data;
    }
    currentCollectedMinerals.push_back(MineralData{type, 0});
    return currentCollectedMinerals.back();
}

void MineralManager::ReportMineralCollected(const MineralData& data) {
    GetMineralData(data.mineralType).amount += data.amount;
    // The totals are already updated at this point, so the check sees this mineral counted.
    if (const engine::Ref<LevelManager> level = LevelManager::instance) level->CheckGameOver();
}

void MineralManager::MineralMissonCompleted() { onCollectAllMineral.Raise(); }

void MineralManager::setupMineralObjectData(const engine::Ref<engine::SceneObject>& go, const net::room::ObjectArray& data) {
    if (!go) return;
    const engine::Ref<MineralObject> mineral = go->Get<MineralObject>();
    if (!mineral) {
        base::Log::Error(kLog, go->Name() + std::string(" is no mineral"));
        return;
    }
    // Creation data from the room: a bad element leaves the default and is logged.
    const std::string* text = !data.empty() ? data[0].As<std::string>() : nullptr;
    const std::optional<base::Json> worth = text != nullptr ? base::json::TryParse(*text) : std::nullopt;
    if (!worth || !worth->is_object()) base::Log::Error(kLog, "the mineral " + go->Name() + " came without its worth");
    if (worth && worth->is_object()) {
        const std::int64_t type = base::json::GetInt(*worth, "mineralType");
        // A number outside 0 to Ustium leaves the type as it was. An enumerator placed after
        // Ustium would be turned away until this bound is moved.
        if (type >= 0 && type <= static_cast<std::int64_t>(MineralType::Ustium)) mineral->mineralData.mineralType = static_cast<MineralType>(type);
        // Clamped as 64-bit before narrowing to int, so an oversized number cannot wrap: -5
        // becomes 0 and 2,000,000 becomes 1,000,000.
        mineral->mineralData.amount = static_cast<int>(std::clamp<std::int64_t>(base::json::GetInt(*worth, "amount"), 0, 1'000'000));
    }
    const std::int32_t* index = data.size() > 2 ? data[2].As<std::int32_t>() : nullptr;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (index != nullptr && *index >= 0 && static_cast<std::size_t>(*index) < minralSpawnPoint.size()) {
        minralSpawnPoint[static_cast<std::size_t>(*index)].isSpawned = true;
    }
    const bool* flags = data.size() > 1 ? data[1].As<bool>() : nullptr;
    if (flags != nullptr && *flags) mineral->setupMiniMapFlag();
    mineralObjects.push_back(mineral);
}

}  // namespace game
