#pragma once

#include <engine/core/Component.h>
#include <engine/navigation/NavMesh.h>

#include <glm/glm.hpp>

#include <vector>

namespace engine {

class Archive;

namespace detail {
struct NavWorld;
}

/// An agent that walks this client's navigation mesh: while active and enabled it joins the
/// client's crowd, and in the frame phase (after `OnFrame` and the due routines) it steers
/// towards its destination, avoids the other agents, and writes its object's position and
/// rotation (turning towards where it goes at `AngularSpeed`). Moving the object by hand
/// re-places the agent at the new position. It stops once within `StoppingDistance` of the
/// destination. Without a loaded mesh an agent waits, and `SetDestination` answers false.
class NavAgent final : public Component {
public:
    NavAgent() = default;
    NavAgent(const NavAgent& other);

    /// Sets where to go; false (and the old destination kept) when there is no mesh or the
    /// point is not within 4 m of it. The path is planned in the next frames.
    bool SetDestination(glm::vec3 target);
    [[nodiscard]] glm::vec3 Destination() const noexcept { return destination_; }
    /// Stops following the path (the agent slows down at its acceleration) and keeps it.
    void Stop();
    /// Follows the kept path again.
    void Resume();
    [[nodiscard]] bool IsStopped() const noexcept { return stopped_; }
    /// Forgets the destination; the agent slows down and stays.
    void ResetPath();

    /// Whether it has a destination it has not reached yet. A destination in a part of the mesh
    /// it cannot reach ends the path where it can get closest: there it no longer has one.
    [[nodiscard]] bool HasPath() const noexcept { return hasDestination_; }
    /// True when the last planned path does not lead to the destination (it ends where the
    /// agent can get closest); false again with the next destination.
    [[nodiscard]] bool IsPathPartial() const noexcept { return pathPartial_; }
    /// Distance left along the path; the straight distance while the path is being planned or
    /// the agent is stopped; 0 once arrived or with no destination.
    [[nodiscard]] float RemainingDistance() const;
    [[nodiscard]] glm::vec3 Velocity() const noexcept { return velocity_; }
    /// The corners it is going to follow, from its position (empty with no path).
    [[nodiscard]] std::vector<glm::vec3> PathCorners() const;

    [[nodiscard]] float Speed() const noexcept { return speed_; }
    void SetSpeed(float metresPerSecond);
    [[nodiscard]] float Acceleration() const noexcept { return acceleration_; }
    void SetAcceleration(float metresPerSecondSquared);
    [[nodiscard]] float AngularSpeed() const noexcept { return angularSpeed_; }
    void SetAngularSpeed(float degreesPerSecond);
    [[nodiscard]] float StoppingDistance() const noexcept { return stoppingDistance_; }
    void SetStoppingDistance(float metres);
    [[nodiscard]] float Radius() const noexcept { return radius_; }
    void SetRadius(float metres);
    [[nodiscard]] float Height() const noexcept { return height_; }
    void SetHeight(float metres);
    [[nodiscard]] int AreaMask() const noexcept { return areaMask_; }
    void SetAreaMask(int mask);

    void Serialize(Archive& a);
    void OnFieldsRead();

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDebugOverlay(DebugOverlay& overlay) override;

private:
    friend struct detail::NavWorld;
    void BoundSetDestination(glm::vec3 target) { (void)SetDestination(target); }
    void ClampSettings();

    float speed_ = 3.5f;
    float acceleration_ = 8.0f;
    float angularSpeed_ = 120.0f;
    float stoppingDistance_ = 0.0f;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int areaMask_ = kNavAllAreas;

    // crowd state, owned by the client's navigation world
    int crowdIndex_ = -1;
    bool paramsDirty_ = true;
    bool placeWarned_ = false;
    bool stopped_ = false;
    bool pathPartial_ = false;
    bool hasDestination_ = false;
    bool targetSent_ = false;
    glm::vec3 destination_{0.0f};
    glm::vec3 velocity_{0.0f};
    glm::vec3 lastWritten_{0.0f};
};

}  // namespace engine
