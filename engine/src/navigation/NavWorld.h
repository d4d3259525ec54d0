#pragma once

#include <engine/core/Ref.h>
#include <engine/navigation/NavAgent.h>
#include <engine/navigation/NavMesh.h>

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <array>
#include <memory>
#include <vector>

namespace engine {
class Client;
}

namespace engine::detail {

struct DetourMeshDeleter {
    void operator()(dtNavMesh* mesh) const noexcept { dtFreeNavMesh(mesh); }
};
struct DetourQueryDeleter {
    void operator()(dtNavMeshQuery* query) const noexcept { dtFreeNavMeshQuery(query); }
};
struct DetourCrowdDeleter {
    void operator()(dtCrowd* crowd) const noexcept { dtFreeCrowd(crowd); }
};

/// Poly flags carry the area as one bit, so an area mask is a Detour include-flag mask.
[[nodiscard]] inline unsigned short AreaFlags(int mask) noexcept { return static_cast<unsigned short>(mask & 0xffff); }

/// One client's navigation: the loaded mesh, its query object, the crowd and its agents.
struct NavWorld {
    std::unique_ptr<dtNavMesh, DetourMeshDeleter> mesh;
    std::unique_ptr<dtNavMeshQuery, DetourQueryDeleter> query;
    std::unique_ptr<dtCrowd, DetourCrowdDeleter> crowd;
    NavBakeSettings settings;
    std::array<float, kNavAreaCount> costs{};
    int crowdCapacity = 64;
    // Crowd filters are a fixed few; each distinct area mask of the agents gets one.
    std::array<int, DT_CROWD_MAX_QUERY_FILTER_TYPE> filterMasks{};
    int filterCount = 0;
    std::vector<Ref<NavAgent>> agents;  ///< active agents, in the order they became active
    bool systemInstalled = false;
    // scratch space of the path and ray queries, kept so a query allocates only its result
    std::vector<dtPolyRef> scratchPolys;
    std::vector<float> scratchCorners;

    /// This thread's client's world (installing its frame system), or nullptr without a client.
    [[nodiscard]] static NavWorld* Current();

    [[nodiscard]] dtQueryFilter Filter(int areaMask) const;
    /// Nearest polygon within a box around `point`; 0 when none.
    [[nodiscard]] dtPolyRef Nearest(glm::vec3 point, glm::vec3 halfExtents, const dtQueryFilter& filter,
                                    glm::vec3& onMesh) const;
    bool Install(const NavMeshData& data);
    void Reset();
    void RebuildCrowd();
    [[nodiscard]] int FilterFor(int areaMask);

    // agents
    void Add(NavAgent& agent);
    void Remove(NavAgent& agent);
    void Place(NavAgent& agent);
    void Unplace(NavAgent& agent);
    void SendTarget(NavAgent& agent);
    void UpdateParams(NavAgent& agent);
    void Step(float delta);
    [[nodiscard]] std::vector<glm::vec3> Corners(const NavAgent& agent, int maxCorners) const;
    [[nodiscard]] float Remaining(const NavAgent& agent) const;
    [[nodiscard]] bool Arrived(const NavAgent& agent, const dtCrowdAgent& crowdAgent) const;
};

}  // namespace engine::detail
