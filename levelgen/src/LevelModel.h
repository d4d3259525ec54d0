#pragma once

#include <base/Json.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace levelgen::detail {

/// The level's solid geometry as one triangle list, counter-clockwise seen from outside.
struct Solids {
    std::vector<glm::vec3> positions;
    std::vector<std::uint32_t> indices;

    /// A box standing at `center` (its middle), `size` along its own axes, turned so that its
    /// local x runs along `axis` (a unit vector in the ground plane).
    void AddBox(glm::vec3 center, glm::vec3 size, glm::vec2 axis = {1.0f, 0.0f});
    /// A slab whose top face at `top` is a grid of `tile`-sized quads (large flat triangles make
    /// poor contacts for small bodies), `depth` thick, centred on `center` in the ground plane.
    void AddFloor(glm::vec2 center, glm::vec2 size, float top, float depth, float tile);
    /// A ramp rising from `low` to `high` (its middle line), `width` across.
    void AddRamp(glm::vec3 low, glm::vec3 high, float width);

private:
    void Quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d);
};

/// A place of the level: a point on the ground and the direction it faces (degrees about y).
struct Place {
    std::string item;  ///< where the description names it ("items[4]")
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
};

struct SpawnPoint : Place {
    int team = -1;  ///< 0 or 1 on team maps; -1 elsewhere
};

struct SpawnHouse {
    std::string item;
    int team = 0;
    glm::vec3 center{0.0f};  ///< ground centre
    glm::vec3 size{0.0f};
};

struct WaypointSet {
    std::string item;
    std::string id;  ///< object id in the scene
    int team = -1;
    float stayTime = 1.0f;
    std::vector<Place> points;
};

struct MineralPlace : Place {
    std::string group;  ///< "common", "team0", "team1" (team maps) or "story"
};

struct PlaneLine {
    std::string item;
    glm::vec3 start{0.0f};
    glm::vec3 end{0.0f};
    glm::vec2 jumpRange{0.1f, 0.9f};
};

struct ZoneStage {
    std::string item;
    glm::vec2 center{0.0f};
    float radius = 0.0f;
    float lifeTime = 0.0f;
    float shrinkTime = 0.0f;
    float damagePerSec = 0.0f;
};

enum class LevelKind { Team, Story, Tutorial, Survival };

/// A parsed level description.
struct Level {
    std::string file;  ///< the description's path, for messages
    std::string name;
    LevelKind kind = LevelKind::Team;
    Solids solids;
    /// Props of the level's extra objects that stand still (a puzzle's blocks): the navigation
    /// mesh leaves room around them, but they are not part of the level's own geometry.
    Solids navObstacles;
    glm::vec2 boundsMin{0.0f};  ///< the floors' extent in the ground plane
    glm::vec2 boundsMax{0.0f};
    std::optional<Place> center;
    std::vector<SpawnPoint> spawns;
    std::vector<SpawnHouse> houses;
    std::vector<WaypointSet> waypoints;
    std::vector<MineralPlace> minerals;
    std::vector<PlaneLine> planes;
    std::vector<ZoneStage> zones;
    std::vector<std::string> levelObjects;  ///< story and tutorial: the story level records played here
    base::Json objects = base::Json::array();      ///< extra scene objects, appended as given
    base::Json components = base::Json::object();  ///< generated object id -> extra components
};

/// Reads a description; nullopt with every problem in `errors`.
[[nodiscard]] std::optional<Level> ParseLevel(const std::string& file, const base::Json& json,
                                              std::vector<std::string>& errors);

/// The level's geometry as a glTF 2.0 document with its buffer embedded.
[[nodiscard]] std::string WriteGltf(const Level& level);

/// The level's scene document (format "scene/1"); extra components for objects it does not
/// make are reported in `errors`.
[[nodiscard]] std::string WriteScene(const Level& level, const std::string& meshResource, std::vector<std::string>& errors);

}  // namespace levelgen::detail
