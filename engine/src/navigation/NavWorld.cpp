/*
 * Moves navigation agents over a Detour mesh, one world per client, from a system that runs each
 * frame. Install loads a mesh and rebuilds the crowd, while Add and Remove only keep the agent
 * list. Step does the rest: it gives listed agents a crowd slot, sends changed parameters and
 * destinations, advances the crowd, then writes positions and headings back to the scene objects.
 * The agents' crowd index, dirty flag and sent flag record what the crowd already knows, so
 * whatever replaces the crowd must reset them. Crowd and query both point into the mesh and have
 * to go before it.
 */
#include "navigation/NavWorld.h"

#include "navigation/NavMeshFile.h"

#include <base/Log.h>
#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::detail {
namespace {

constexpr const char* kContext = "engine.navigation";
// Size of the node pool of the query object. A Detour path search that uses it up returns the best
// partial path it has.
constexpr int kQueryNodes = 4096;
// Below this an agent counts as arrived even with a stopping distance of 0: the crowd slows
// down near its goal and would otherwise creep towards it for ever.
constexpr float kArriveEpsilon = 0.05f;
// An agent whose transform differs by more than this from what Step last wrote counts as moved
// from outside and is placed again.
constexpr float kMovedEpsilon = 1e-3f;

// Relies on x, y and z lying next to each other in glm::vec3. The pointer lives only as long as
// the vector, so a temporary may be passed within one call but not stored.
const float* Vec(const glm::vec3& v) { return &v.x; }

}  // namespace

// The first call for a client fills in the default area costs and filter slot 0 and adds the frame
// system; the flag keeps later calls from adding it again.
NavWorld* NavWorld::Current() {
    Client* client = Client::Current();
    if (!client) return nullptr;
    NavWorld& world = client->Extension<NavWorld>();
    if (!world.systemInstalled) {
        world.systemInstalled = true;
        world.costs = world.settings.areaCosts;
        // Slot 0 has to accept all areas, because FilterFor falls back to it when the slots run
        // out.
        world.filterMasks[0] = kNavAllAreas;
        world.filterCount = 1;
        client->AddSystem(FramePhase::Frame, "navigation", [client] {
            client->Extension<NavWorld>().Step(static_cast<float>(client->GetClock().Delta()));
        });
    }
    return &world;
}

// Builds a filter by value from the current costs. A crowd slot filled from it holds a copy, so it
// must be filled again when the costs change. A polygon passes when it shares at least one flag
// with the mask: mask 5 accepts bits 0 and 2, mask 0 accepts nothing.
dtQueryFilter NavWorld::Filter(int areaMask) const {
    dtQueryFilter filter;
    filter.setIncludeFlags(AreaFlags(areaMask));
    filter.setExcludeFlags(0);
    for (int a = 0; a < kNavAreaCount; ++a) filter.setAreaCost(a, costs[static_cast<std::size_t>(a)]);
    return filter;
}

// `onMesh` is written only when a polygon is found, so callers can preset it with a fallback.
dtPolyRef NavWorld::Nearest(glm::vec3 point, glm::vec3 halfExtents, const dtQueryFilter& filter, glm::vec3& onMesh) const {
    if (!query) return 0;
    dtPolyRef ref = 0;
    float nearest[3] = {point.x, point.y, point.z};
    if (dtStatusFailed(query->findNearestPoly(Vec(point), Vec(halfExtents), &filter, &ref, nearest))) return 0;
    // Detour reports success with a zero reference when the box holds no polygon, so the status
    // alone does not prove a hit.
    if (ref != 0) onMesh = {nearest[0], nearest[1], nearest[2]};
    return ref;
}

// Builds the new mesh and query completely before touching the current ones, so a failure on the
// way returns false and leaves the old navigation running.
bool NavWorld::Install(const NavMeshData& data) {
    const std::span<const std::byte> tile = NavFileTile(data.Bytes());
    // The tile is only a view into `data`, while the mesh needs bytes of its own. They come from
    // dtAlloc because DT_TILE_FREE_DATA makes the mesh release them with Detour's own allocator.
    auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(tile.size()), DT_ALLOC_PERM));
    if (!copy) {
        base::Log::Error(kContext, "out of memory loading the navigation mesh");
        return false;
    }
    std::memcpy(copy, tile.data(), tile.size());
    std::unique_ptr<dtNavMesh, DetourMeshDeleter> newMesh(dtAllocNavMesh());
    if (!newMesh || dtStatusFailed(newMesh->init(copy, static_cast<int>(tile.size()), DT_TILE_FREE_DATA))) {
        dtFree(copy);  // not taken over when init fails
        base::Log::Error(kContext, "the navigation mesh was refused by the query layer; not loaded");
        return false;
    }
    std::unique_ptr<dtNavMeshQuery, DetourQueryDeleter> newQuery(dtAllocNavMeshQuery());
    // If this fails, `newMesh` goes out of scope and frees the tile copy with it, so no dtFree is
    // needed here.
    if (!newQuery || dtStatusFailed(newQuery->init(newMesh.get(), kQueryNodes))) {
        base::Log::Error(kContext, "out of memory for navigation queries; mesh not loaded");
        return false;
    }
    // The order matters: the old crowd and query refer to the old mesh, which the assignment to
    // `mesh` destroys.
    crowd.reset();
    query = std::move(newQuery);
    mesh = std::move(newMesh);
    settings = data.Settings();
    // Must precede RebuildCrowd, which fills the crowd's filters from these costs.
    costs = settings.areaCosts;
    RebuildCrowd();
    return true;
}

// Drops the mesh and all that depends on it but keeps the agents listed. Their indices are cleared
// because they named slots of the crowd just destroyed; a later Install lets Step place them
// again.
void NavWorld::Reset() {
    crowd.reset();
    query.reset();
    mesh.reset();
    for (Ref<NavAgent>& a : agents) {
        if (a) a->crowdIndex_ = -1;
    }
}

// Replaces the crowd by an empty one with the current capacity. The agents' state is reset even
// without a mesh, so that no index into the old crowd survives; Step then places the agents and
// sends their targets anew.
void NavWorld::RebuildCrowd() {
    crowd.reset();
    for (Ref<NavAgent>& a : agents) {
        if (!a) continue;
        a->crowdIndex_ = -1;
        a->targetSent_ = false;
        a->paramsDirty_ = true;
    }
    if (!mesh) return;
    // The crowd is sized for its largest agent, so the radius is the maximum of the baked one and
    // those of the listed agents: 0.5 baked with agents of 0.3 and 0.8 gives 0.8.
    float maxRadius = settings.agentRadius;
    for (const Ref<NavAgent>& a : agents) {
        if (a) maxRadius = std::max(maxRadius, a->radius_);
    }
    std::unique_ptr<dtCrowd, DetourCrowdDeleter> made(dtAllocCrowd());
    // On failure `crowd` stays null, and Step tries again on its next run.
    if (!made || !made->init(crowdCapacity, maxRadius, mesh.get())) {
        base::Log::Error(kContext, "out of memory for the navigation crowd; agents stay where they are");
        return;
    }
    dtObstacleAvoidanceParams avoidance;
    // Starts from Detour's defaults and changes four values. Slot 0 is the one UpdateParams
    // selects with obstacleAvoidanceType.
    std::memcpy(&avoidance, made->getObstacleAvoidanceParams(0), sizeof avoidance);
    avoidance.velBias = 0.5f;
    avoidance.adaptiveDivs = 7;
    avoidance.adaptiveRings = 2;
    avoidance.adaptiveDepth = 3;
    made->setObstacleAvoidanceParams(0, &avoidance);
    crowd = std::move(made);
    // A new crowd has default filters, so each mask handed out so far is written back to its old
    // slot number.
    for (int i = 0; i < filterCount; ++i) *crowd->getEditableFilter(i) = Filter(filterMasks[static_cast<std::size_t>(i)]);
}

// Returns the crowd filter slot for a mask, reusing an equal one and otherwise taking the next
// free slot. It only adds slots, so numbers already given to agents stay valid.
int NavWorld::FilterFor(int areaMask) {
    for (int i = 0; i < filterCount; ++i) {
        if (filterMasks[static_cast<std::size_t>(i)] == areaMask) return i;
    }
    if (filterCount >= DT_CROWD_MAX_QUERY_FILTER_TYPE) {
        base::Log::Warning(kContext, "too many different agent area masks; an agent walks every area");
        return 0;
    }
    const int i = filterCount++;
    filterMasks[static_cast<std::size_t>(i)] = areaMask;
    // Without a crowd it is enough to remember the mask; RebuildCrowd fills the slot later.
    if (crowd) *crowd->getEditableFilter(i) = Filter(areaMask);
    return i;
}

// Only lists the agent; the next Step finds it a place. There is no check for duplicates, so an
// agent should be added once.
void NavWorld::Add(NavAgent& agent) {
    agents.emplace_back(&agent);
    agent.crowdIndex_ = -1;
    agent.paramsDirty_ = true;
    agent.targetSent_ = false;
}

void NavWorld::Remove(NavAgent& agent) {
    // Gives the crowd slot back first, while the agent still knows its index.
    Unplace(agent);
    std::erase_if(agents, [&agent](const Ref<NavAgent>& a) { return a.Get() == &agent; });
}

// Copies the agent's settings into its crowd slot. The flag may be cleared even when there is no
// slot, since Place calls this method again once it has one.
void NavWorld::UpdateParams(NavAgent& agent) {
    agent.paramsDirty_ = false;
    if (!crowd || agent.crowdIndex_ < 0) return;
    dtCrowdAgentParams p;
    // Zeroes the fields that are not set below.
    std::memset(&p, 0, sizeof p);
    p.radius = agent.radius_;
    p.height = agent.height_;
    p.maxAcceleration = agent.acceleration_;
    p.maxSpeed = agent.speed_;
    // Both ranges grow with the agent: a radius of 0.5 looks 6 units around for neighbours and 15
    // along the path for shortcuts.
    p.collisionQueryRange = agent.radius_ * 12.0f;
    p.pathOptimizationRange = agent.radius_ * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = static_cast<unsigned char>(FilterFor(agent.areaMask_));
    crowd->updateAgentParameters(agent.crowdIndex_, &p);
}

// Tries to give the agent a crowd slot at the mesh point nearest its object. On failure
// crowdIndex_ stays negative and Step tries again next time.
void NavWorld::Place(NavAgent& agent) {
    const Ref<SceneObject> owner = agent.Owner();
    if (!crowd || !owner) return;
    const glm::vec3 at = owner->GetTransform().Position();
    const dtQueryFilter filter = Filter(agent.areaMask_);
    glm::vec3 onMesh = at;
    // Keeps the search box usable for thin agents: a radius of 0.3 still searches 1 unit to each
    // side, a radius of 0.8 searches 1.6.
    const float r = std::max(agent.radius_, 0.5f);
    if (Nearest(at, {r * 2.0f, agent.height_, r * 2.0f}, filter, onMesh) == 0) {
        // Warns once, not on each retry; a later success arms the warning again.
        if (!agent.placeWarned_) {
            agent.placeWarned_ = true;
            base::Log::Warning(kContext, "agent \"" + std::string(owner->Name()) + "\" is not on the navigation mesh; it waits there");
        }
        return;
    }
    agent.placeWarned_ = false;
    dtCrowdAgentParams p;
    std::memset(&p, 0, sizeof p);
    p.radius = agent.radius_;
    p.height = agent.height_;
    // Radius and height are enough to join; UpdateParams sends the full set as soon as the index
    // is stored.
    const int index = crowd->addAgent(Vec(onMesh), &p);
    if (index < 0) return;  // full: the next step grows the crowd
    agent.crowdIndex_ = index;
    UpdateParams(agent);
    agent.lastWritten_ = onMesh;
    agent.targetSent_ = false;
}

// Leaves hasDestination_ alone, so an agent that is placed again sets off for the same goal.
void NavWorld::Unplace(NavAgent& agent) {
    if (crowd && agent.crowdIndex_ >= 0) crowd->removeAgent(agent.crowdIndex_);
    agent.crowdIndex_ = -1;
    agent.targetSent_ = false;
}

// Snaps the destination to the mesh and asks the crowd for a path. The request is only queued: the
// crowd plans during its update, and Step reads the outcome from targetState. A goal with no mesh
// in the search box, or a refused request, drops the destination.
void NavWorld::SendTarget(NavAgent& agent) {
    if (!crowd || agent.crowdIndex_ < 0) return;
    glm::vec3 onMesh = agent.destination_;
    const dtPolyRef ref = Nearest(agent.destination_, {2.0f, 4.0f, 2.0f}, Filter(agent.areaMask_), onMesh);
    if (ref == 0 || !crowd->requestMoveTarget(agent.crowdIndex_, ref, Vec(onMesh))) {
        agent.hasDestination_ = false;
        return;
    }
    agent.targetSent_ = true;
}

// Lists the agent's position followed by the next bends of its path, so n corners give n + 1
// points. It is empty until the crowd has found a path.
std::vector<glm::vec3> NavWorld::Corners(const NavAgent& agent, int maxCorners) const {
    std::vector<glm::vec3> out;
    if (!crowd || !query || agent.crowdIndex_ < 0 || !agent.targetSent_) return out;
    dtCrowdAgent* ag = crowd->getEditableAgent(agent.crowdIndex_);
    if (!ag || !ag->active || ag->targetState != DT_CROWDAGENT_TARGET_VALID) return out;
    std::vector<float> verts(static_cast<std::size_t>(maxCorners) * 3);
    std::vector<unsigned char> flags(static_cast<std::size_t>(maxCorners));
    std::vector<dtPolyRef> polys(static_cast<std::size_t>(maxCorners));
    const dtQueryFilter* filter = crowd->getFilter(ag->params.queryFilterType);
    const int n = ag->corridor.findCorners(verts.data(), flags.data(), polys.data(), maxCorners, query.get(), filter);
    out.emplace_back(ag->npos[0], ag->npos[1], ag->npos[2]);
    for (int i = 0; i < n; ++i) out.emplace_back(verts[3 * i], verts[3 * i + 1], verts[3 * i + 2]);
    return out;
}

// Adds up the path segments ahead. While there is no path yet, or no corner is left, the straight
// distance to the destination stands in for it.
float NavWorld::Remaining(const NavAgent& agent) const {
    if (!agent.hasDestination_) return 0.0f;
    const std::vector<glm::vec3> corners = Corners(agent, 32);
    if (corners.size() < 2) {
        const Ref<SceneObject> owner = agent.Owner();
        const glm::vec3 at = corners.empty() ? (owner ? owner->GetTransform().Position() : agent.lastWritten_) : corners[0];
        return glm::distance(at, agent.destination_);
    }
    float length = 0.0f;
    for (std::size_t i = 1; i < corners.size(); ++i) length += glm::distance(corners[i - 1], corners[i]);
    return length;
}

bool NavWorld::Arrived(const NavAgent& agent, const dtCrowdAgent& ag) const {
    // A stopping distance of 0 becomes 0.05, one of 2 stays 2.
    const float stop = std::max(agent.stoppingDistance_, kArriveEpsilon);
    // The crowd's own few corners are a lower bound of what is left, exact when they reach
    // the end; only a near miss needs the longer walk along the corridor.
    float along = 0.0f;
    const float* from = ag.npos;
    for (int i = 0; i < ag.ncorners; ++i) {
        along += dtVdist(from, &ag.cornerVerts[3 * i]);
        from = &ag.cornerVerts[3 * i];
    }
    const bool reachesEnd = ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) != 0;
    // With a limit of 0.05, a last corner 0.03 away means arrived, while a bend 1.2 away already
    // proves the opposite without looking further.
    if (reachesEnd || along > stop) return along <= stop;
    // A partial path ends where the destination is closest: nothing left to follow is there,
    // however far the destination itself lies.
    if (ag.partial && ag.ncorners == 0) return true;
    return Remaining(agent) <= stop;
}

// Works in three passes: bring the crowd up to date with the agents, advance it, then copy the
// results back.
void NavWorld::Step(float delta) {
    if (!mesh) return;
    // A copy: nothing here adds or removes agents, but a log sink might.
    const std::vector<Ref<NavAgent>> current = agents;
    std::size_t wanted = 0;
    for (const Ref<NavAgent>& a : current) wanted += (a && a->IsActiveAndEnabled()) ? 1 : 0;
    // Doubles until everyone fits: 130 agents take a capacity of 64 to 256. A crowd cannot grow in
    // place, so it is rebuilt, and the loop below places all active agents again.
    if (!crowd || static_cast<int>(wanted) > crowdCapacity) {
        while (static_cast<int>(wanted) > crowdCapacity) crowdCapacity *= 2;
        RebuildCrowd();
        if (!crowd) return;
    }
    for (const Ref<NavAgent>& ref : current) {
        if (!ref || !ref->IsActiveAndEnabled()) continue;
        NavAgent& a = *ref;
        if (a.crowdIndex_ >= 0) {
            const Ref<SceneObject> owner = a.Owner();
            // moved by someone else: start again from where it was put
            if (owner && glm::distance(owner->GetTransform().Position(), a.lastWritten_) > kMovedEpsilon) Unplace(a);
        }
        if (a.crowdIndex_ < 0) Place(a);
        if (a.crowdIndex_ < 0) continue;
        if (a.paramsDirty_) UpdateParams(a);
        // A stopped agent keeps its destination unsent until it may move again.
        if (a.hasDestination_ && !a.targetSent_ && !a.stopped_) SendTarget(a);
    }
    // With no time passed the crowd stands still, but the pass below still puts newly placed
    // agents on the mesh.
    if (delta > 0.0f) crowd->update(delta, nullptr);
    for (const Ref<NavAgent>& ref : current) {
        if (!ref || !ref->IsActiveAndEnabled() || ref->crowdIndex_ < 0) continue;
        NavAgent& a = *ref;
        dtCrowdAgent* ag = crowd->getEditableAgent(a.crowdIndex_);
        if (!ag || !ag->active) continue;
        if (a.hasDestination_ && a.targetSent_) {
            if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
                a.hasDestination_ = false;
                a.targetSent_ = false;
                crowd->resetMoveTarget(a.crowdIndex_);
            } else if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
                a.pathPartial_ = ag->partial;
                if (Arrived(a, *ag)) {
                    // The crowd would carry on with its last velocities, so the target and all
                    // three are cleared for the agent to stand still at once.
                    crowd->resetMoveTarget(a.crowdIndex_);
                    dtVset(ag->vel, 0, 0, 0);
                    dtVset(ag->dvel, 0, 0, 0);
                    dtVset(ag->nvel, 0, 0, 0);
                    a.hasDestination_ = false;
                    a.targetSent_ = false;
                }
            }
        }
        const glm::vec3 position{ag->npos[0], ag->npos[1], ag->npos[2]};
        a.velocity_ = {ag->vel[0], ag->vel[1], ag->vel[2]};
        const Ref<SceneObject> owner = a.Owner();
        if (!owner) continue;
        Transform& t = owner->GetTransform();
        t.SetPosition(position);
        // Read back from the transform, not taken from `position`, so that the next moved check
        // compares with what the transform really returns.
        a.lastWritten_ = t.Position();
        // The y of this 2D vector holds the world z.
        const glm::vec2 flat{a.velocity_.x, a.velocity_.z};
        if (delta > 0.0f && glm::length(flat) > 0.1f) {
            const glm::vec3 forward = t.Forward();
            // Angles about y, measured from +z towards +x; here `current` and `wanted` hide the
            // outer names.
            const float current = std::atan2(forward.x, forward.z);
            const float wanted = std::atan2(flat.x, flat.y);
            // Takes the short way round: from 170 to -170 degrees the raw difference is -340, the
            // remainder 20.
            float turn = std::remainder(wanted - current, glm::two_pi<float>());
            // At 120 degrees per second and a step of 0.02 s the agent turns at most 2.4 degrees.
            const float most = glm::radians(a.angularSpeed_) * delta;
            turn = std::clamp(turn, -most, most);
            // Sets a pure turn about y, so pitch and roll are dropped while walking.
            t.SetRotation(glm::angleAxis(current + turn, glm::vec3(0.0f, 1.0f, 0.0f)));
        }
    }
}

}  // namespace engine::detail
