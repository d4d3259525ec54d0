/*
 * Keeps the mineral points on the map in line with the party's table, a JSON object keyed by point
 * id. On the master, an update destroys points missing from the table, spawns those not marked as
 * placed, and writes the spots found back to the table and, without bots, to the server. A spawn
 * tries the stored position, then widening rings around it, and otherwise the map's spawn places.
 * Live points share one list, which the lookups, the overlap test and the choice of a bot's target
 * read. A pickup is sent to the server, or scored here in a bot match.
 */
#include <game/match/MineralHunt/Mineral/MineralPointManager.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/JsonVector.h>
#include <game/hud/LevelUI.h>
#include <game/hud/LevelUIMineralHunt.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/match/GameScene/MapSceneDetails.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/content/AssetViews.h>
#include <engine/navigation/NavMesh.h>
#include <engine/physics/Physics.h>
#include <engine/core/Random.h>
#include <netplay/Network.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace game {

namespace {

constexpr std::string_view kLog = "mineralhunt";
constexpr float kNavSnap = 5.0f;
// Ring k has about pi times k spots, so a search that fails tries nearly 16,000 of them, each with
// its own path query.
constexpr int kMaxRings = 100;
constexpr float kTeamAreaPriority = 0.3f;

// Without a room nobody is master, and UpdateMineralObjects then does nothing.
bool IsMaster() {
    net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr && room->IsMasterClient();
}

std::string Joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

}  // namespace

void MineralPointManager::Serialize(engine::Archive& a) {
    a.Field("mineralPointObjectPath", mineralPointObjectPath);
    a.Field("centerPointTransform", centerPointTransform);
    a.Field("commonMineralSpawnPoint", commonMineralSpawnPoint);
    a.Field("team0BlueMineralSpawnPoint", team0BlueMineralSpawnPoint);
    a.Field("team1RedMineralSpawnPoint", team1RedMineralSpawnPoint);
    a.Field("mineralRadius", mineralRadius);
}

void MineralPointManager::OnCreate() { SnapCentre(); }

void MineralPointManager::OnDestroyed() {
    mineralPointObjects.clear();
    centerPointTransform = {};
    commonMineralSpawnPoint.clear();
    team0BlueMineralSpawnPoint.clear();
    team1RedMineralSpawnPoint.clear();
}

// Puts the centre on the navmesh once. The flag is set only when a navmesh is loaded, so a call
// from OnCreate that comes too early is repeated by the next update.
void MineralPointManager::SnapCentre() {
    if (centreSnapped_) return;
    const glm::vec3 centre = centerPointTransform ? centerPointTransform->GetTransform().Position() : Owner()->GetTransform().Position();
    centerValidPoint = ExtentionMethods::GetNearestPointOnNavMesh(centre, kNavSnap);
    if (centerPointTransform) centerPointTransform->GetTransform().SetPosition(centerValidPoint);
    centreSnapped_ = engine::NavMesh::IsLoaded();
}

int MineralPointManager::totalMineralOnMap() const {
    return static_cast<int>(std::count_if(mineralPointObjects.begin(), mineralPointObjects.end(),
                                          [](const engine::Ref<MineralPointObject>& p) { return static_cast<bool>(p); }));
}

engine::Ref<MineralPointObject> MineralPointManager::FindMineralPoint(const std::string& id) const {
    for (const engine::Ref<MineralPointObject>& p : mineralPointObjects) {
        if (p && p->mineralId == id) return p;
    }
    return {};
}

void MineralPointManager::UpdateMineralObjects() {
    if (!IsMaster()) return;
    // Each spawn below tests its path from this centre, so it has to be valid first.
    SnapCentre();
    // One arm is a temporary, so the expression yields a copy that the reference keeps alive;
    // changes to the party's table during this call do not disturb the loops. Without a party the
    // table is empty, which removes all points.
    const base::Json& table = PartyManager::instance ? PartyManager::instance->currentMineralPointsData : base::Json::object();
    const bool hasTable = table.is_object();
    // Points whose id left the table were collected: they go on every client.
    for (std::size_t i = mineralPointObjects.size(); i-- > 0;) {
        // A copied reference, so the point can still be used should its destruction take it out of
        // the list.
        const engine::Ref<MineralPointObject> point = mineralPointObjects[i];
        if (point && (!hasTable || !table.contains(point->mineralId))) (void)netplay::Network::Destroy(point->Owner());
    }
    // Drops destroyed entries, so that the lookup below does not take one for a point still on the
    // map.
    PurgeDestroyed();
    if (!hasTable) return;
    std::vector<std::string> placed;
    std::vector<std::string> toPlaceOnMap;
    for (const auto& [id, entry] : table.items()) {
        if (!entry.is_object() || base::json::GetBool(entry, "IsPlaced")) continue;
        // The object can exist although the table does not say so; spawning again would put two
        // points with one id on the map.
        if (FindMineralPoint(id)) {
            base::Log::Error(kLog, "Error : Mineral Object is already spawn mineralId : " + id);
            continue;
        }
        const base::Json* position = base::json::Find(entry, "Position");
        // A missing position, one that is no object, or one that FromJsonVector cannot read leaves
        // ok false, and the id goes to the map-wide search.
        bool ok = position != nullptr && position->is_object();
        const glm::vec3 at = ok ? FromJsonVector(*position, ok) : glm::vec3(0.0f);
        if (!ok) {
            toPlaceOnMap.push_back(id);
        } else if (SpawnMineralPointObjectAtPosition(at, id)) {
            placed.push_back(id);
        } else {
            base::Log::Error(kLog, "Error : Failed to spawn mineral at position point id= " + id + " - " + entry.dump());
            toPlaceOnMap.push_back(id);
        }
    }
    if (!toPlaceOnMap.empty()) {
        if (SpawnMineralPointObjectOnMap(toPlaceOnMap, kTeamAreaPriority)) {
            placed.insert(placed.end(), toPlaceOnMap.begin(), toPlaceOnMap.end());
        } else {
            base::Log::Error(kLog, "Error : Failed to spawn mineral on map " + Joined(toPlaceOnMap));
            // The ones that did find a spot are on the map all the same: report them too.
            for (const std::string& id : toPlaceOnMap) {
                if (FindMineralPoint(id)) placed.push_back(id);
            }
        }
    }
    if (!placed.empty()) ReportMinealPointSpawn(placed);
}

// Gives each place at most one id. The counter placed is shared between calls and doubles as the
// index of the next id, while until is a limit on that running total, not a number for this list.
// When a place fails, the same id is tried at the next one.
void MineralPointManager::PlaceAlong(const std::vector<engine::Ref<engine::SceneObject>>& places,
                                     const std::vector<std::string>& ids, std::size_t& placed, std::size_t until) {
    for (const engine::Ref<engine::SceneObject>& place : places) {
        if (placed >= until || placed >= ids.size()) return;
        if (!place) continue;
        if (SpawnMineralPointObjectAtPosition(place->GetTransform().Position(), ids[placed])) ++placed;
    }
}

bool MineralPointManager::SpawnMineralPointObjectOnMap(const std::vector<std::string>& ids, float teamAreaPriority) {
    // Shuffled in place, so the order of the places in the scene does not decide which are used.
    for (auto* list : {&team0BlueMineralSpawnPoint, &team1RedMineralSpawnPoint, &commonMineralSpawnPoint}) {
        ExtentionMethods::Shuffle(*list);
    }
    // The share applies to each team's area and is rounded down. Ten ids at 0.3 give n = 3: ids 0
    // to 2 go to team 0, 3 to 5 to team 1 and the last four to the common places. Up to three ids
    // give n = 0, so all go to the common places.
    const std::size_t n = static_cast<std::size_t>(std::floor(static_cast<double>(ids.size()) * teamAreaPriority));
    std::size_t placed = 0;
    PlaceAlong(team0BlueMineralSpawnPoint, ids, placed, n);
    // As 2 * n is a total, this list also takes over what team 0 could not place: with one placed
    // there and n = 3, up to five go here.
    PlaceAlong(team1RedMineralSpawnPoint, ids, placed, 2 * n);
    PlaceAlong(commonMineralSpawnPoint, ids, placed, ids.size());
    // False means that at least one id is left over; those before it are already on the map, which
    // the caller allows for.
    if (placed < ids.size()) {
        base::Log::Error(kLog, "Failed to SpawnMineral");
        return false;
    }
    return true;
}

bool MineralPointManager::SpawnMineralPointObjectAtPosition(glm::vec3 centre, const std::string& id) {
    return SpawnMineralPointObjectAtPosition(centre, std::vector<std::string>{id}) == 1;
}

// Tries the centre itself, then ring after ring outwards, and returns how many ids, counted from
// the front of the list, found a spot.
int MineralPointManager::SpawnMineralPointObjectAtPosition(glm::vec3 centre, const std::vector<std::string>& ids) {
    std::size_t next = 0;
    if (next < ids.size() && ValidateAndSpawnMineralAt(centre, ids[next]) == 1) ++next;
    for (int k = 1; k <= kMaxRings && next < ids.size(); ++k) {
        const float r = mineralRadius * static_cast<float>(k);
        // Ring k gets ceil(pi * k) spots: 4, 7, 10 for the first three. That spaces neighbours at
        // most two radii apart along the circle, close to the distance IsOverlapping asks for, so
        // the rings are searched densely.
        const int spots = static_cast<int>(std::ceil(std::numbers::pi * k));
        for (int i = 0; i < spots && next < ids.size(); ++i) {
            const float angle = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(spots);
            // The height stays that of the centre; the snap in ValidateAndSpawnMineralAt brings
            // the spot to the ground.
            const glm::vec3 spot(centre.x + r * std::cos(angle), centre.y, centre.z + r * std::sin(angle));
            // A refused spot is simply passed over, and the same id is tried at the next one.
            if (ValidateAndSpawnMineralAt(spot, ids[next]) == 1) ++next;
        }
    }
    if (next < ids.size()) base::Log::Error(kLog, "Failed to SpawnMineral");
    return static_cast<int>(next);
}

// Returns 1 when the point was spawned and 0 when any test refused the place. All tests use the
// snapped position, not the requested one, because that is where the object will stand.
int MineralPointManager::ValidateAndSpawnMineralAt(glm::vec3 point, const std::string& id) {
    const glm::vec3 p = ExtentionMethods::GetNearestPointOnNavMesh(point, kNavSnap);
    if (!IsPathAvailable(centerValidPoint, p)) return 0;
    if (const engine::Ref<MapSceneDetails> map = MapSceneDetails::instance) {
        for (const std::int64_t team : {0, 1}) {
            // A map without details, or a team without a room, skips this test instead of refusing
            // the spot.
            const engine::Ref<RoomArea> room = map->SpawnRoomOf(team);
            if (room && room->IsPointInside(p)) return 0;
        }
    }
    // Tested one unit higher, so that a sphere with a radius below 1 does not count the flat floor
    // under it as an obstacle.
    if (IsOverlapping(p + glm::vec3(0.0f, 1.0f, 0.0f))) return 0;
    if (!MyRealtimeManager::instance) return 0;
    // The id travels with the network instantiation, so the object carries it to the other clients
    // as well.
    net::room::ObjectArray data{net::room::Value(id)};
    const engine::Ref<engine::SceneObject> made = MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab(
        mineralPointObjectPath, p, glm::quat(1, 0, 0, 0), 0, netplay::Value(std::move(data)));
    if (!made) return 0;
    // Registered at once, so the next spot of this very search sees it.
    if (const engine::Ref<MineralPointObject> object = made->Get<MineralPointObject>()) object->Bind(id);
    return 1;
}

bool MineralPointManager::IsPathAvailable(glm::vec3 start, glm::vec3 end) const {
    // A partial path does not count: the point must be fully reachable from the centre.
    return engine::NavMesh::CalculatePath(start, end).status == engine::NavPathStatus::Complete;
}

bool MineralPointManager::IsOverlapping(glm::vec3 position) const {
    for (const engine::Ref<MineralPointObject>& p : mineralPointObjects) {
        // Two circles of this radius touch when their centres are two radii apart. Checking the
        // list also covers points made a moment ago, which the physics query may not know yet.
        if (p && glm::distance(p->Owner()->GetTransform().Position(), position) < 2.0f * mineralRadius) return true;
    }
    // One slot is enough, since only the fact of a hit matters.
    std::array<engine::Ref<engine::Collider>, 1> hit;
    return engine::Physics::OverlapSphere(position, mineralRadius, hit) > 0;
}

void MineralPointManager::ReportMinealPointSpawn(const std::vector<std::string>& ids) {
    base::Json report = base::Json::object();
    for (const std::string& id : ids) {
        const engine::Ref<MineralPointObject> point = FindMineralPoint(id);
        if (!point) {
            base::Log::Error(kLog, "Error : Mineral null id = " + id);
            continue;
        }
        // The position is read from the object, because the search may have moved it away from the
        // one asked for.
        base::Json entry{{"MineralPointId", id}, {"IsPlaced", true}, {"Position", ToJsonVector(point->Owner()->GetTransform().Position())}};
        // Marked as placed locally at once, so the next update does not try to spawn the same id
        // again.
        if (PartyManager::instance) PartyManager::instance->currentMineralPointsData[id] = entry;
        report[id] = std::move(entry);
    }
    // In a bot match the local table is the one that counts, so nothing is sent.
    if (!GameManager::currentGameHasBotPlayer && PartyManager::instance && !report.empty()) {
        PartyManager::instance->EmitUpdateMineralPoint(report);
    }
    if (LevelUI::instance) LevelUI::instance->UpdateUI();
}

// Refuses pickups after the end and by dead players. Without bots this is only a request: table
// and score are not touched here, and the effect waits for the callback.
void MineralPointManager::ReportMineralPointCollected(const engine::Ref<MineralPointObject>& point,
                                                      const engine::Ref<PlayerControllerParent>& player) {
    if (!point || !player) return;
    if (GameManager::isGameOver) {
        base::Log::Error(kLog, "Error : ReportMineralPointCollected Failed Game is over");
        return;
    }
    if (player->isPlayerDeath()) {
        base::Log::Error(kLog, "Error : ReportMineralPointCollected Failed " + std::string(player->Owner()->Name()) + " id dead.");
        return;
    }
    if (!GameManager::currentGameHasBotPlayer) {
        if (!PartyManager::instance) return;
        const engine::Ref<MineralPointManager> self(this);
        PartyManager::instance->EmitCollectMineralPoint(player, point->mineralId, [self](const engine::Ref<PlayerControllerParent>& who) {
            if (self) self->PlayMineralCollectEffect(who);
        });
        return;
    }
    // Taking the id out of the table is what removes the object: the UpdateMineralObjects call
    // below destroys points the table no longer lists.
    if (PartyManager::instance) PartyManager::instance->currentMineralPointsData.erase(point->mineralId);
    player->AddMineralPoint(point->mineralId);
    if (const engine::Ref<LevelManagerDeathMatch> level = LevelManager::instanceDeathMatch()) {
        (player->playerTeamId == 0 ? level->team0Score : level->team1Score) += 1;
        if (PartyManager::instance) {
            // Keeps the party's copy of the score equal to the level's, keyed by team id.
            PartyManager::instance->currentTeamScoreData = base::Json{{"0", level->team0Score}, {"1", level->team1Score}};
        }
        base::Log::Info(kLog, std::string(player->Owner()->Name()) + " collect mineral point " + point->mineralId + " and Score " +
                                  std::to_string(level->team0Score) + ":" + std::to_string(level->team1Score));
    }
    PlayMineralCollectEffect(player);
    UpdateMineralObjects();
    if (LevelUI::instance) LevelUI::instance->UpdateUI();
}

void MineralPointManager::PlayMineralCollectEffect(const engine::Ref<PlayerControllerParent>& player) {
    // Only the local player's own pickup makes a sound and a message; those of bots and other
    // players pass silently.
    if (!player || !LevelManager::instance || player != LevelManager::instance->localPlayerController) return;
    if (const engine::Ref<LevelUIMineralHunt> hud = LevelUI::instanceMineralHunt()) {
        GameManager::PlaySFXSound(engine::ClipOf(hud->collectSfx), 1.0f);
    }
    if (LevelUI::instance) LevelUI::instance->ShowItemCollected(1, "Mineral Collected!");
}

void MineralPointManager::RegisterMineralPoint(const engine::Ref<MineralPointObject>& point) {
    if (!point) return;
    // A point can be announced more than once; a second entry would be counted twice in
    // totalMineralOnMap and double its chance as a bot target.
    if (std::find(mineralPointObjects.begin(), mineralPointObjects.end(), point) != mineralPointObjects.end()) {
        base::Log::Error(kLog, "RegisterMineralPoint failed already in list mineralId : " + point->mineralId);
    } else {
        mineralPointObjects.push_back(point);
    }
    PurgeDestroyed();
}

void MineralPointManager::DeregisterMineralPoint(const engine::Ref<MineralPointObject>& point) {
    std::erase(mineralPointObjects, point);
    PurgeDestroyed();
    if (LevelUI::instance) LevelUI::instance->UpdateUI();
}

void MineralPointManager::PurgeDestroyed() {
    // Both tests are needed: the reference may be empty, or the component may have lost its scene
    // object.
    std::erase_if(mineralPointObjects, [](const engine::Ref<MineralPointObject>& p) { return !p || !p->Owner(); });
}

std::vector<engine::Ref<MineralPointObject>> MineralPointManager::GetUnCollectedMinerals() const {
    std::vector<engine::Ref<MineralPointObject>> out;
    for (const engine::Ref<MineralPointObject>& p : mineralPointObjects) {
        if (p && !p->isCollected()) out.push_back(p);
    }
    return out;
}

engine::Ref<MineralPointObject> MineralPointManager::GetMineralTargetForBotPlayer_Temp() const {
    // Empty entries are filtered out first, so that each draw hits a real point and all have the
    // same chance; with none left, the function returns before drawing from an empty range.
    std::vector<engine::Ref<MineralPointObject>> live;
    for (const engine::Ref<MineralPointObject>& p : mineralPointObjects) {
        if (p) live.push_back(p);
    }
    if (live.empty()) return {};
    return live[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(live.size())))];
}

}  // namespace game
