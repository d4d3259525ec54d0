/*
 * Answers questions about the navigation mesh held by the current NavWorld: nearest point, path,
 * straight ray and area costs. Load installs a NavMeshData in that world; the queries then reach
 * it through Loaded and give an empty result when there is no usable mesh. A query makes a Detour
 * filter from the area mask, snaps its starting point onto the mesh with Nearest, and goes on from
 * the polygon found. CalculatePath and Raycast share the world's scratch buffers, so neither can
 * count on their contents after the other has run. UseSceneNavMesh swaps or drops the mesh for a
 * scene.
 */
#include <engine/navigation/NavMesh.h>

#include "navigation/NavWorld.h"
#include "navigation/SceneNavMesh.h"

#include <base/Log.h>

#include <recastnavigation/DetourCommon.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace engine {
namespace {

constexpr const char* kContext = "engine.navigation";
constexpr int kMaxPathPolys = 2048;
// Search reach for the ends of a path and the start of a ray, wider in height than sideways, so a
// point somewhat above the floor can still find it.
constexpr glm::vec3 kPointExtents{2.0f, 4.0f, 2.0f};
// A search box larger than any level: the nearest point is then whatever is nearest.
constexpr float kLargestSearch = 1.0e5f;

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A world can exist without a mesh, so the mesh and its query object are tested too. Callers may
// use both without further checks when the result is not null.
detail::NavWorld* Loaded() {
    detail::NavWorld* world = detail::NavWorld::Current();
    return world && world->mesh && world->query ? world : nullptr;
}

// A reference Detour rejects reads as area 0, so callers need no error path.
int AreaOf(const detail::NavWorld& world, dtPolyRef ref) {
    unsigned char area = 0;
    return dtStatusSucceed(world.mesh->getPolyArea(ref, &area)) ? area : 0;
}

}  // namespace

bool NavMesh::Load(const NavMeshData& data) {
    detail::NavWorld* world = detail::NavWorld::Current();
    if (!world) {
        base::Log::Error(kContext, "NavMesh::Load needs a client on this thread; ignored");
        return false;
    }
    // A refusal is passed on as false without a log line here.
    if (!world->Install(data)) return false;
    base::Log::Info(kContext, "navigation mesh loaded: " + std::to_string(data.PolygonCount()) + " polygons");
    return true;
}

base::Status NavMesh::LoadFile(const std::filesystem::path& path) {
    std::string error;
    const std::optional<NavMeshData> data = NavMeshData::ReadFile(path, error);
    if (!data) {
        base::Log::Error(kContext, "navigation mesh not loaded: " + error);
        return base::Status::Failed(error);
    }
    if (!Load(*data)) return base::Status::Failed(path.string() + ": the mesh cannot be used");
    return base::Status::Ok();
}

void NavMesh::Clear() {
    if (detail::NavWorld* world = detail::NavWorld::Current()) world->Reset();
}

bool NavMesh::IsLoaded() { return Loaded() != nullptr; }

NavBakeSettings NavMesh::Settings() {
    const detail::NavWorld* world = Loaded();
    return world ? world->settings : NavBakeSettings{};
}

std::optional<NavMeshHit> NavMesh::SamplePosition(glm::vec3 source, float maxDistance, int areaMask) {
    detail::NavWorld* world = Loaded();
    if (!world || !Finite(source) || std::isnan(maxDistance) || maxDistance < 0.0f) {
        return std::nullopt;
    }
    // An infinite maxDistance is allowed and becomes a finite search box here; NaN and negative
    // values were turned away above.
    const float reach = std::min(maxDistance, kLargestSearch);
    glm::vec3 nearest = source;
    // The floor of 1e-3 keeps the box from having zero size when maxDistance is 0.
    const dtPolyRef ref = world->Nearest(source, glm::vec3(std::max(reach, 1e-3f)), world->Filter(areaMask), nearest);
    if (ref == 0) return std::nullopt;
    const float distance = glm::distance(source, nearest);
    // The search covers a box, not a sphere. With maxDistance 1, a point offset by (0.9, 0.9, 0)
    // lies in the box but is about 1.27 away, so it is refused here.
    if (distance > maxDistance) return std::nullopt;
    NavMeshHit hit;
    hit.position = nearest;
    hit.distance = distance;
    hit.area = AreaOf(*world, ref);
    return hit;
}

NavMeshPath NavMesh::CalculatePath(glm::vec3 from, glm::vec3 to, int areaMask) {
    NavMeshPath path;
    detail::NavWorld* world = Loaded();
    if (!world || !Finite(from) || !Finite(to)) return path;
    const dtQueryFilter filter = world->Filter(areaMask);
    glm::vec3 start = from, end = to;
    // Nearest also moves start and end onto the mesh; from here on the snapped points are used,
    // not the caller's.
    const dtPolyRef startRef = world->Nearest(from, kPointExtents, filter, start);
    const dtPolyRef endRef = world->Nearest(to, kPointExtents, filter, end);
    if (startRef == 0 || endRef == 0) return path;
    std::vector<dtPolyRef>& polys = world->scratchPolys;
    polys.resize(kMaxPathPolys);
    int count = 0;
    const dtStatus status = world->query->findPath(startRef, endRef, &start.x, &end.x, &filter, polys.data(), &count,
                                                   kMaxPathPolys);
    if (dtStatusFailed(status) || count == 0) return path;
    // The last polygon is compared as well as the status flag, since a path cut off at
    // kMaxPathPolys also stops short of endRef.
    bool partial = dtStatusDetail(status, DT_PARTIAL_RESULT) || polys[static_cast<std::size_t>(count - 1)] != endRef;
    if (partial) {
        // as near as the last polygon reached gets to the end
        float closest[3];
        if (dtStatusSucceed(world->query->closestPointOnPoly(polys[static_cast<std::size_t>(count - 1)], &end.x, closest, nullptr))) {
            end = {closest[0], closest[1], closest[2]};
        }
    }
    std::vector<float>& corners = world->scratchCorners;
    // Three floats per corner: 2048 corners need 6144 floats.
    corners.resize(static_cast<std::size_t>(kMaxPathPolys) * 3);
    int cornerCount = 0;
    const dtStatus straight = world->query->findStraightPath(&start.x, &end.x, polys.data(), count, corners.data(),
                                                             nullptr, nullptr, &cornerCount, kMaxPathPolys);
    if (dtStatusFailed(straight) || cornerCount == 0) return path;
    // When the corner buffer fills up, the corners found so far are kept, but they no longer lead
    // to the end.
    if (dtStatusDetail(straight, DT_BUFFER_TOO_SMALL)) partial = true;
    path.corners.reserve(static_cast<std::size_t>(cornerCount));
    for (int i = 0; i < cornerCount; ++i) path.corners.emplace_back(corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]);
    path.status = partial ? NavPathStatus::Partial : NavPathStatus::Complete;
    return path;
}

NavMeshRay NavMesh::Raycast(glm::vec3 from, glm::vec3 to, int areaMask) {
    NavMeshRay ray;
    detail::NavWorld* world = Loaded();
    if (!world || !Finite(from) || !Finite(to)) return ray;
    const dtQueryFilter filter = world->Filter(areaMask);
    glm::vec3 start = from;
    const dtPolyRef startRef = world->Nearest(from, kPointExtents, filter, start);
    if (startRef == 0) return ray;
    // Set once a start polygon is found and taken back below if the cast itself fails, so true
    // means the other fields were filled in.
    ray.onMesh = true;
    float t = 0.0f;
    float normal[3] = {0, 0, 0};
    std::vector<dtPolyRef>& visited = world->scratchPolys;
    visited.resize(kMaxPathPolys);
    int count = 0;
    if (dtStatusFailed(world->query->raycast(startRef, &start.x, &to.x, &filter, &t, normal, visited.data(), &count,
                                             kMaxPathPolys))) {
        ray.onMesh = false;
        return ray;
    }
    // Detour leaves t at a huge value when no wall is met, so anything above 1 means the target
    // was reached. With t = 0.4 on a 10 unit ray, the position is 4 units from the start.
    ray.blocked = t <= 1.0f;
    const float along = ray.blocked ? t : 1.0f;
    glm::vec3 at = start + (to - start) * along;
    // the ray is flat; the height comes from the polygon it stopped on
    if (count > 0) {
        float height = at.y;
        if (dtStatusSucceed(world->query->getPolyHeight(visited[static_cast<std::size_t>(count - 1)], &at.x, &height))) at.y = height;
    }
    ray.position = at;
    // Measured in the xz plane: from (0, 0, 0) to (3, 5, 4) the full length is 5, and t = 0.4
    // gives a distance of 2.
    ray.distance = glm::length(glm::vec2(to.x - start.x, to.z - start.z)) * along;
    if (ray.blocked) ray.normal = {normal[0], normal[1], normal[2]};
    return ray;
}

void NavMesh::SetAreaCost(int area, float cost) {
    if (area < 0 || area >= kNavAreaCount) {
        base::Log::Warning(kContext, "SetAreaCost: no area " + std::to_string(area) + "; ignored");
        return;
    }
    // The path search estimates the remaining cost from plain distance. An area cheaper than 1
    // could make that estimate too high and hide the cheapest route, so the cost is raised rather
    // than refused.
    if (!std::isfinite(cost) || cost < 1.0f) {
        base::Log::Warning(kContext, "SetAreaCost: area costs are at least 1; using 1 for area " + std::to_string(area));
        cost = 1.0f;
    }
    detail::NavWorld* world = detail::NavWorld::Current();
    if (!world) return;
    world->costs[static_cast<std::size_t>(area)] = cost;
    // The crowd's filters carry their own copy of the costs, so they are updated one by one along
    // with the world's table.
    if (world->crowd) {
        for (int i = 0; i < world->filterCount; ++i) world->crowd->getEditableFilter(i)->setAreaCost(area, cost);
    }
}

float NavMesh::GetAreaCost(int area) {
    if (area < 0 || area >= kNavAreaCount) return 1.0f;
    const detail::NavWorld* world = detail::NavWorld::Current();
    // Without a world, the answer is the cost a default NavBakeSettings holds.
    return world ? world->costs[static_cast<std::size_t>(area)] : NavBakeSettings{}.areaCosts[static_cast<std::size_t>(area)];
}

}  // namespace engine

namespace engine::detail {

// Leaves either the new scene's mesh or none: absent, unreadable and uninstallable data each end
// in Reset when there is a world. Absent data is a normal case and is not logged.
void UseSceneNavMesh(const std::string& label, const std::optional<std::string>& bytes) {
    if (!bytes) {
        // a scene without navigation must not walk on the last level's mesh
        if (NavWorld* world = NavWorld::Current(); world && world->mesh) world->Reset();
        return;
    }
    std::string error;
    const auto* first = reinterpret_cast<const std::byte*>(bytes->data());
    const std::optional<NavMeshData> data = NavMeshData::Read(std::span<const std::byte>(first, bytes->size()), error);
    if (!data) {
        base::Log::Error(kContext, "navigation mesh not loaded: " + label + ": " + error);
        if (NavWorld* world = NavWorld::Current()) world->Reset();
        return;
    }
    if (!NavMesh::Load(*data)) {
        if (NavWorld* world = NavWorld::Current()) world->Reset();
    }
}

}  // namespace engine::detail
