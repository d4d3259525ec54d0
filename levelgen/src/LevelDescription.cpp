// Reading level descriptions: strict, so a typo fails with its file and item instead of
// silently leaving something out of the level.
#include "LevelModel.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string_view>

namespace levelgen::detail {
namespace {

constexpr float kDefaultWallHeight = 3.0f;
constexpr float kDefaultWallThickness = 0.4f;
constexpr float kSpawnSpacing = 2.5f;  // spawn points stay further apart than the 2 m respawn occupancy
constexpr float kSpawnMargin = 1.5f;   // from a spawn house's walls

/// Reads one item's fields, collecting problems with the item's path.
class Reader {
public:
    // Keeps references to the value, the error list and the file name, so all three must outlive
    // the reader; only the path is its own.
    Reader(const base::Json& json, std::string path, std::vector<std::string>& errors, const std::string& file)
        : json_(json), path_(std::move(path)), errors_(errors), file_(file) {}

    // Records the problem and carries on, so one pass can report several mistakes. The reading
    // methods return some value even after a failure, hence the rule for callers: look at Failed()
    // before putting anything into the level.
    void Fail(const std::string& what) {
        errors_.push_back(file_ + ": " + path_ + ": " + what);
        failed_ = true;
    }
    [[nodiscard]] bool Failed() const { return failed_; }
    /// Marks the item broken for a problem already reported (by a nested reader).
    void Taint() { failed_ = true; }
    [[nodiscard]] const std::string& Path() const { return path_; }

    /// Every key must be one of `known`.
    void Keys(std::initializer_list<std::string_view> known) {
        if (!json_.is_object()) {
            Fail("expected an object");
            return;
        }
        for (const auto& item : json_.items()) {
            if (std::find(known.begin(), known.end(), item.key()) == known.end()) Fail("unknown field \"" + item.key() + "\"");
        }
    }
    [[nodiscard]] bool Has(std::string_view key) const { return base::json::Has(json_, key); }
    [[nodiscard]] const base::Json& Json() const { return json_; }
    /// A reader of a nested value, reporting into the same list.
    [[nodiscard]] Reader Child(const base::Json& value, const std::string& path) const {
        // The child has its own failed flag, so a broken door does not mark its house by itself;
        // the caller has to pass that on with Taint(). The paths join up, as in
        // "items[2].doors[0]".
        return Reader(value, path_ + "." + path, errors_, file_);
    }

    // A missing key without a fallback is a problem and reads as 0; with one it is accepted. A
    // number out of range is reported but still returned unclamped, so it must not be used before
    // Failed() is checked.
    float Number(std::string_view key, std::optional<float> fallback, float min = -1e6f, float max = 1e6f) {
        const base::Json* value = base::json::Find(json_, key);
        if (value == nullptr) {
            if (!fallback) Fail(std::string(key) + ": missing");
            return fallback.value_or(0.0f);
        }
        if (!value->is_number()) {
            Fail(std::string(key) + ": expected a number");
            return fallback.value_or(0.0f);
        }
        const float number = value->get<float>();
        // NaN compares false with both limits, so the range test alone would let it through.
        if (!std::isfinite(number) || number < min || number > max) {
            Fail(std::string(key) + ": out of range (" + base::json::NumberText(min) + " to " + base::json::NumberText(max) + ")");
        }
        return number;
    }
    int Whole(std::string_view key, std::optional<int> fallback, int min, int max) {
        const base::Json* value = base::json::Find(json_, key);
        if (value == nullptr) {
            if (!fallback) Fail(std::string(key) + ": missing");
            return fallback.value_or(min);
        }
        // 3.0 is stored as a floating-point number and is refused. The limits are checked on 64
        // bits before narrowing to int; otherwise 4294967297 would wrap to 1 and pass as a valid
        // count.
        if (!value->is_number_integer() || value->get<std::int64_t>() < min || value->get<std::int64_t>() > max) {
            Fail(std::string(key) + ": expected a whole number from " + std::to_string(min) + " to " + std::to_string(max));
            return fallback.value_or(min);
        }
        return value->get<int>();
    }
    std::string Text(std::string_view key, std::optional<std::string> fallback) {
        const base::Json* value = base::json::Find(json_, key);
        if (value == nullptr) {
            if (!fallback) Fail(std::string(key) + ": missing");
            return fallback.value_or("");
        }
        if (!value->is_string() || value->get<std::string>().empty()) {
            Fail(std::string(key) + ": expected a text");
            return fallback.value_or("");
        }
        return value->get<std::string>();
    }
    /// [x, z], or [x, y, z] when `allowHeight`; a missing height is 0.
    glm::vec3 PointValue(const base::Json& value, const std::string& what, bool allowHeight) {
        const bool ok = value.is_array() && (value.size() == 2 || (allowHeight && value.size() == 3)) &&
                        std::all_of(value.begin(), value.end(), [](const base::Json& v) { return v.is_number(); });
        if (!ok) {
            Fail(what + ": expected [x, z]" + std::string(allowHeight ? " or [x, y, z]" : ""));
            return glm::vec3(0.0f);
        }
        // In the two-number form the second number is z: [4, 7] becomes (4, 0, 7), while [4, 1, 7]
        // becomes (4, 1, 7).
        if (value.size() == 2) return {value[0].get<float>(), 0.0f, value[1].get<float>()};
        return {value[0].get<float>(), value[1].get<float>(), value[2].get<float>()};
    }
    glm::vec3 Point(std::string_view key, bool allowHeight, std::optional<glm::vec3> fallback = std::nullopt) {
        const base::Json* value = base::json::Find(json_, key);
        if (value == nullptr) {
            if (!fallback) Fail(std::string(key) + ": missing");
            return fallback.value_or(glm::vec3(0.0f));
        }
        return PointValue(*value, std::string(key), allowHeight);
    }
    /// [w, d] (or [w, h, d] when `three`), every part above 0.
    glm::vec3 Size(std::string_view key, bool three) {
        // Two numbers give width in x and depth in z with y left at 0, so a caller that needs a
        // height fills it in itself, as SpawnHouseItem does.
        const base::Json* value = base::json::Find(json_, key);
        const std::size_t want = three ? 3 : 2;
        if (value == nullptr || !value->is_array() || value->size() != want ||
            !std::all_of(value->begin(), value->end(), [](const base::Json& v) { return v.is_number() && v.get<float>() > 0.0f; })) {
            Fail(std::string(key) + (three ? ": expected [width, height, depth]" : ": expected [width, depth]") + ", each above 0");
            return glm::vec3(1.0f);
        }
        if (!three) return {(*value)[0].get<float>(), 0.0f, (*value)[1].get<float>()};
        return {(*value)[0].get<float>(), (*value)[1].get<float>(), (*value)[2].get<float>()};
    }
    const base::Json& Array(std::string_view key) {
        // A reference is returned, so the empty list must live on after the call; hence static. A
        // missing list is no problem here, and callers that need entries check for that
        // themselves.
        static const base::Json empty = base::Json::array();
        const base::Json* value = base::json::Find(json_, key);
        if (value == nullptr) return empty;
        if (!value->is_array()) {
            Fail(std::string(key) + ": expected a list");
            return empty;
        }
        return *value;
    }
    // -1 stands for no team and is what leaving out an optional key gives. When written, the value
    // must be 0 or 1, so a written -1 is refused.
    int Team(bool required) {
        if (!required && !Has("team")) return -1;
        return Whole("team", required ? std::nullopt : std::optional<int>(-1), 0, 1);
    }

private:
    const base::Json& json_;
    std::string path_;
    std::vector<std::string>& errors_;
    const std::string& file_;
    bool failed_ = false;
};

/// Yaw in whole degrees that faces from `from` to `to` (forward is +z).
float FacingTowards(glm::vec3 from, glm::vec3 to) {
    // x comes before z in atan2 because yaw 0 looks along +z. From (-5, 0, 0) to the origin d is
    // (5, 0, 0) and the yaw 90; from (0, 0, 10) it is 180. Two points above each other have no
    // direction and give 0.
    const glm::vec3 d = to - from;
    if (std::abs(d.x) < 1e-4f && std::abs(d.z) < 1e-4f) return 0.0f;
    return std::round(std::atan2(d.x, d.z) * 180.0f / std::numbers::pi_v<float>);
}

// A gap in one side of a room. The side is the first letter of its name; the offset is counted
// from the middle of that side, towards +x on the north and south sides and towards +z on the east
// and west ones.
struct Door {
    char side = 'n';
    float offset = 0.0f;
    float width = 0.0f;
};

/// The walls of a box room (no roof), with door gaps cut into its sides.
void AddRoomWalls(Solids& solids, glm::vec3 center, glm::vec3 size, float height, float thickness,
                  const std::vector<Door>& doors) {
    const float hx = size.x / 2.0f, hz = size.z / 2.0f;
    struct Side {
        char name;
        glm::vec2 from, to;  // corner to corner, in the ground plane
    };
    // North and south run half a thickness past the corners and east and west stop half a
    // thickness short, so corners are filled once and do not overlap. For a 10 x 6 room with 0.4
    // thick walls that makes lengths of 10.4 and 5.6. The size is measured between the middles of
    // the walls, so the room inside is 9.6 x 5.6.
    const Side sides[] = {
        {'n', {center.x - hx - thickness / 2, center.z + hz}, {center.x + hx + thickness / 2, center.z + hz}},
        {'s', {center.x - hx - thickness / 2, center.z - hz}, {center.x + hx + thickness / 2, center.z - hz}},
        {'e', {center.x + hx, center.z - hz + thickness / 2}, {center.x + hx, center.z + hz - thickness / 2}},
        {'w', {center.x - hx, center.z - hz + thickness / 2}, {center.x - hx, center.z + hz - thickness / 2}},
    };
    for (const Side& side : sides) {
        const float length = glm::length(side.to - side.from);
        const glm::vec2 axis = (side.to - side.from) / length;
        // gaps along the side, from its start
        std::vector<std::pair<float, float>> gaps;
        for (const Door& door : doors) {
            if (door.side != side.name) continue;
            // On a north side 10.4 long, a door 2 wide at offset 1 has its middle at 6.2 and its
            // gap from 5.2 to 7.2; the walls left are 0 to 5.2 and 7.2 to 10.4.
            const float middle = length / 2.0f + door.offset;
            gaps.emplace_back(middle - door.width / 2.0f, middle + door.width / 2.0f);
        }
        // The sweep below only moves forward, so gaps must come in order of their start.
        std::sort(gaps.begin(), gaps.end());
        float at = 0.0f;
        const auto segment = [&](float a, float b) {
            if (b - a < 0.05f) return;
            const glm::vec2 mid = side.from + axis * ((a + b) / 2.0f);
            solids.AddBox({mid.x, center.y + height / 2.0f, mid.y}, {b - a, height, thickness}, axis);
        };
        for (const auto& [a, b] : gaps) {
            // `at` is the end of the gaps passed so far. Taking the larger value on both lines
            // keeps it from going back: gaps 2 to 4 and 3 to 5 leave wall up to 2 and again from
            // 5.
            segment(at, std::max(at, a));
            at = std::max(at, b);
        }
        segment(at, length);
    }
}

// Returns the good doors only. A bad one is reported and taints `r`, so the caller must check
// r.Failed() before building walls, or a doorway would be quietly missing.
std::vector<Door> ReadDoors(Reader& r) {
    std::vector<Door> doors;
    const base::Json& list = r.Array("doors");
    for (std::size_t i = 0; i < list.size(); ++i) {
        Reader d = r.Child(list[i], "doors[" + std::to_string(i) + "]");
        d.Keys({"side", "offset", "width"});
        if (d.Failed()) {
            r.Taint();
            continue;
        }
        const std::string side = d.Text("side", std::nullopt);
        Door door;
        if (side == "north" || side == "south" || side == "east" || side == "west") {
            door.side = side[0];
        } else {
            d.Fail("side: expected \"north\", \"south\", \"east\" or \"west\"");
        }
        door.offset = d.Number("offset", 0.0f);
        door.width = d.Number("width", 2.0f, 0.5f, 100.0f);
        if (d.Failed()) {
            r.Taint();
        } else {
            doors.push_back(door);
        }
    }
    return doors;
}

/// Spawn points in rows inside a spawn house, away from its walls, facing `yaw`.
std::vector<glm::vec3> SpawnGrid(glm::vec3 center, glm::vec3 size, int count) {
    // A 10 x 6 house leaves 7 x 3 inside the margins: 7 / 2.5 is cut to 2 steps and so 3 columns,
    // 3 / 2.5 to 1 step and 2 rows, 6 places in all. A house smaller than the margins still has
    // one place, in its middle.
    const float usableX = std::max(0.0f, size.x - 2.0f * kSpawnMargin);
    const float usableZ = std::max(0.0f, size.z - 2.0f * kSpawnMargin);
    const int columns = std::max(1, static_cast<int>(usableX / kSpawnSpacing) + 1);
    const int rows = std::max(1, static_cast<int>(usableZ / kSpawnSpacing) + 1);
    std::vector<glm::vec3> points;
    // Too many points give an empty list, not a partial one; SpawnHouseItem notices by comparing
    // the number with what it asked for.
    if (count > columns * rows) return points;
    const int usedRows = (count + columns - 1) / columns;
    for (int i = 0; i < count; ++i) {
        const int row = i / columns, column = i % columns;
        // Each row is centred by its own count. Five points in three columns fill one row at x
        // offsets -2.5, 0 and 2.5 and a second at -1.25 and 1.25, with the two rows at z offsets
        // -1.25 and 1.25.
        const int inRow = std::min(columns, count - row * columns);
        const float x = center.x + (static_cast<float>(column) - static_cast<float>(inRow - 1) / 2.0f) * kSpawnSpacing;
        const float z = center.z + (static_cast<float>(row) - static_cast<float>(usedRows - 1) / 2.0f) * kSpawnSpacing;
        points.push_back({x, center.y, z});
    }
    return points;
}

// Builds one Level from one description. Parse reads the top fields, hands the entries of "items"
// to Item in file order and lets Finish check what can be judged only on the whole. The list given
// as `errors` must start empty, because Parse takes any entry in it as a failure. An object is
// good for a single Parse, which moves the level out.
class Parser {
public:
    Parser(const std::string& file, std::vector<std::string>& errors) : file_(file), errors_(errors) {}

    std::optional<Level> Parse(const base::Json& json) {
        Reader top(json, "(top)", errors_, file_);
        top.Keys({"format", "name", "kind", "items", "levelObjects", "objects", "components"});
        if (top.Failed()) return std::nullopt;
        if (top.Text("format", std::nullopt) != "level/1") top.Fail("format: expected \"level/1\"");
        level_.file = file_;
        level_.name = top.Text("name", std::nullopt);
        // Read before the items because they depend on it: on team maps spawns and spawn houses
        // must name a team, and mineral groups differ.
        const std::string kind = top.Text("kind", std::nullopt);
        if (kind == "team") {
            level_.kind = LevelKind::Team;
        } else if (kind == "story") {
            level_.kind = LevelKind::Story;
        } else if (kind == "tutorial") {
            level_.kind = LevelKind::Tutorial;
        } else if (kind == "survival") {
            level_.kind = LevelKind::Survival;
        } else if (!kind.empty()) {
            top.Fail("kind: unknown kind \"" + kind + "\" (team, story, tutorial or survival)");
        }
        const base::Json& items = top.Array("items");
        for (std::size_t i = 0; i < items.size(); ++i) Item(items[i], "items[" + std::to_string(i) + "]");
        const base::Json& levels = top.Array("levelObjects");
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (!levels[i].is_string() || levels[i].get<std::string>().empty()) {
                top.Fail("levelObjects[" + std::to_string(i) + "]: expected the resource path of a story level");
            } else {
                level_.levelObjects.push_back(levels[i].get<std::string>());
            }
        }
        // Kept as read: only that it is a list is checked here, not what the entries hold.
        level_.objects = top.Array("objects");
        if (const base::Json* extra = base::json::Find(json, "components")) {
            if (!extra->is_object()) {
                top.Fail("components: expected {\"object id\": [components]}");
            } else {
                level_.components = *extra;
            }
        }
        // Runs even when items failed. A broken floor was left out of the level, so its own
        // message can be followed by one that a floor is missing.
        Finish(top);
        // Items report through readers of their own, so top.Failed() would miss their problems;
        // the list has them all.
        if (!errors_.empty()) return std::nullopt;
        return std::move(level_);
    }

private:
    // The kinds read in place here share one pattern: name the allowed keys, read the fields, and
    // add the result to the level only if the reader has not failed. A new kind should keep to it.
    void Item(const base::Json& json, const std::string& path) {
        Reader r(json, path, errors_, file_);
        if (!json.is_object()) {
            r.Fail("expected an object with a \"kind\"");
            return;
        }
        const std::string kind = base::json::GetText(json, "kind");
        if (kind == "floor") {
            Floor(r);
        } else if (kind == "room") {
            r.Keys({"kind", "center", "size", "height", "thickness", "doors"});
            const glm::vec3 center = r.Point("center", true);
            const glm::vec3 size = r.Size("size", false);
            const float height = r.Number("height", kDefaultWallHeight, 0.1f, 100.0f);
            const float thickness = r.Number("thickness", kDefaultWallThickness, 0.05f, 10.0f);
            const std::vector<Door> doors = ReadDoors(r);
            if (!r.Failed()) AddRoomWalls(level_.solids, center, size, height, thickness, doors);
        } else if (kind == "wall") {
            r.Keys({"kind", "from", "to", "height", "thickness"});
            const glm::vec3 from = r.Point("from", true), to = r.Point("to", true);
            const float height = r.Number("height", kDefaultWallHeight, 0.1f, 100.0f);
            const float thickness = r.Number("thickness", kDefaultWallThickness, 0.05f, 10.0f);
            const glm::vec2 d{to.x - from.x, to.z - from.z};
            if (glm::length(d) < 0.1f) r.Fail("a wall needs two different ends");
            // Leaves before glm::normalize, which has no answer for a zero length.
            if (r.Failed()) return;
            const glm::vec3 mid = (from + to) / 2.0f;
            level_.solids.AddBox({mid.x, from.y + height / 2.0f, mid.z}, {glm::length(d), height, thickness}, glm::normalize(d));
        } else if (kind == "platform") {
            r.Keys({"kind", "center", "size", "height"});
            const glm::vec3 center = r.Point("center", false);
            const glm::vec3 size = r.Size("size", false);
            const float height = r.Number("height", std::nullopt, 0.1f, 100.0f);
            if (!r.Failed()) level_.solids.AddBox({center.x, height / 2.0f, center.z}, {size.x, height, size.z});
        } else if (kind == "ramp") {
            r.Keys({"kind", "from", "to", "width", "height"});
            // The far end takes no height of its own: it is the start's plus `height`, so a start
            // at y = 1 with height 2 ends at y = 3.
            const glm::vec3 from = r.Point("from", true), to = r.Point("to", false);
            const float width = r.Number("width", 3.0f, 0.5f, 100.0f);
            const float height = r.Number("height", std::nullopt, 0.1f, 100.0f);
            if (glm::length(glm::vec2(to.x - from.x, to.z - from.z)) < 0.5f) r.Fail("a ramp needs two different ends");
            if (!r.Failed()) level_.solids.AddRamp(from, {to.x, from.y + height, to.z}, width);
        } else if (kind == "cover") {
            r.Keys({"kind", "center", "size", "facing"});
            const glm::vec3 center = r.Point("center", true);
            const glm::vec3 size = r.Size("size", true);
            const float facing = r.Number("facing", 0.0f, -360.0f, 360.0f) * std::numbers::pi_v<float> / 180.0f;
            if (!r.Failed()) {
                // The axis is the direction of the box's width, in x and z. Facing 0 gives (1, 0);
                // facing 90 gives (0, -1), so the width lies along z and the front turns to +x,
                // the same sense of rotation as in FacingTowards.
                level_.solids.AddBox({center.x, center.y + size.y / 2.0f, center.z}, size, {std::cos(facing), -std::sin(facing)});
            }
        } else if (kind == "navObstacle") {
            r.Keys({"kind", "center", "size"});
            const glm::vec3 center = r.Point("center", true);
            const glm::vec3 size = r.Size("size", true);
            if (!r.Failed()) level_.navObstacles.AddBox({center.x, center.y + size.y / 2.0f, center.z}, size);
        } else if (kind == "spawnHouse") {
            SpawnHouseItem(r);
        } else if (kind == "spawn") {
            r.Keys({"kind", "position", "facing", "team"});
            SpawnPoint spawn;
            spawn.item = path;
            spawn.position = r.Point("position", true);
            spawn.team = r.Team(level_.kind == LevelKind::Team);
            // Without a facing the point looks at the origin of the level. Has decides, since the
            // number alone could not tell a written 0 from a missing one.
            spawn.yaw = r.Has("facing") ? r.Number("facing", 0.0f, -360.0f, 360.0f) : FacingTowards(spawn.position, glm::vec3(0.0f));
            if (!r.Failed()) level_.spawns.push_back(spawn);
        } else if (kind == "waypoints") {
            r.Keys({"kind", "id", "team", "stayTime", "points"});
            WaypointSet set;
            set.item = path;
            set.id = r.Text("id", std::nullopt);
            set.team = r.Team(false);
            set.stayTime = r.Number("stayTime", 1.0f, 0.0f, 600.0f);
            const base::Json& points = r.Array("points");
            for (std::size_t i = 0; i < points.size(); ++i) {
                set.points.push_back({path + ".points[" + std::to_string(i) + "]", r.PointValue(points[i], "points[" + std::to_string(i) + "]", true), 0.0f});
            }
            if (set.points.empty()) r.Fail("points: at least one waypoint");
            if (!r.Failed()) level_.waypoints.push_back(std::move(set));
        } else if (kind == "mineral") {
            r.Keys({"kind", "group", "position"});
            MineralPlace place;
            place.item = path;
            // On a team map the group must be written; elsewhere it may be left out and reads as
            // "story", the one value allowed there.
            place.group = r.Text("group", level_.kind == LevelKind::Team ? std::nullopt : std::optional<std::string>("story"));
            place.position = r.Point("position", true);
            const bool team = level_.kind == LevelKind::Team;
            if (team && place.group != "common" && place.group != "team0" && place.group != "team1") {
                r.Fail("group: expected \"common\", \"team0\" or \"team1\" on a team map");
            } else if (!team && place.group != "story") {
                r.Fail("group: only \"story\" outside team maps");
            }
            if (!r.Failed()) level_.minerals.push_back(place);
        } else if (kind == "center") {
            r.Keys({"kind", "position"});
            Place place{path, r.Point("position", true), 0.0f};
            if (level_.center) r.Fail("the level already has a centre");
            if (!r.Failed()) level_.center = place;
        } else if (kind == "planeLine") {
            r.Keys({"kind", "start", "end", "jumpRange"});
            PlaneLine line;
            line.item = path;
            line.start = r.Point("start", false);
            line.end = r.Point("end", false);
            if (r.Has("jumpRange")) {
                // Read as a point just for its two numbers, which land in x and z: [0.2, 0.8]
                // gives from 0.2 to 0.8. Equal ends are refused.
                const glm::vec3 range = r.Point("jumpRange", false);
                line.jumpRange = {range.x, range.z};
                if (!(0.0f <= range.x && range.x < range.z && range.z <= 1.0f)) r.Fail("jumpRange: expected [from, to] with 0 <= from < to <= 1");
            }
            if (!r.Failed()) level_.planes.push_back(line);
        } else if (kind == "zoneStage") {
            r.Keys({"kind", "center", "radius", "lifeTime", "shrinkTime", "damagePerSec"});
            ZoneStage stage;
            stage.item = path;
            const glm::vec3 c = r.Point("center", false, glm::vec3(0.0f));
            stage.center = {c.x, c.z};
            stage.radius = r.Number("radius", std::nullopt, 1.0f, 10000.0f);
            stage.lifeTime = r.Number("lifeTime", std::nullopt, 1.0f, 100000.0f);
            stage.shrinkTime = r.Number("shrinkTime", std::nullopt, 0.0f, 100000.0f);
            stage.damagePerSec = r.Number("damagePerSec", std::nullopt, 0.0f, 100000.0f);
            if (stage.shrinkTime >= stage.lifeTime) r.Fail("shrinkTime must be below lifeTime");
            // Compared with the last stage that was accepted, so stages must be written from
            // largest to smallest: 200 then 120 passes, a second 120 fails.
            if (!level_.zones.empty() && stage.radius >= level_.zones.back().radius) r.Fail("radius must shrink from the stage before");
            if (!r.Failed()) level_.zones.push_back(stage);
        } else if (kind.empty()) {
            r.Fail("missing \"kind\"");
        } else {
            r.Fail("unknown kind \"" + kind + "\"");
        }
    }

    void Floor(Reader& r) {
        r.Keys({"kind", "center", "size", "top", "tile"});
        const glm::vec3 center = r.Point("center", false, glm::vec3(0.0f));
        const glm::vec3 size = r.Size("size", false);
        const float top = r.Number("top", 0.0f);
        const float tile = r.Number("tile", 4.0f, 0.5f, 100.0f);
        if (r.Failed()) return;
        level_.solids.AddFloor({center.x, center.z}, {size.x, size.z}, top, 1.0f, tile);
        const glm::vec2 lo{center.x - size.x / 2.0f, center.z - size.z / 2.0f};
        const glm::vec2 hi{center.x + size.x / 2.0f, center.z + size.z / 2.0f};
        // The first floor replaces whatever the bounds held, later ones widen them. A 20 x 10
        // floor at the origin gives (-10, -5) to (10, 5); another of 10 x 10 at (15, 0) moves the
        // upper corner to (20, 5).
        if (!hasFloor_) {
            level_.boundsMin = lo;
            level_.boundsMax = hi;
        }
        level_.boundsMin = glm::min(level_.boundsMin, lo);
        level_.boundsMax = glm::max(level_.boundsMax, hi);
        hasFloor_ = true;
    }

    void SpawnHouseItem(Reader& r) {
        r.Keys({"kind", "team", "center", "size", "height", "thickness", "doors", "spawns", "facing"});
        SpawnHouse house;
        house.item = r.Path();
        house.team = r.Team(level_.kind == LevelKind::Team);
        house.center = r.Point("center", true);
        house.size = r.Size("size", false);
        const float height = r.Number("height", kDefaultWallHeight, 0.1f, 100.0f);
        house.size.y = height;
        const float thickness = r.Number("thickness", kDefaultWallThickness, 0.05f, 10.0f);
        const std::vector<Door> doors = ReadDoors(r);
        const int count = r.Whole("spawns", 0, 0, 64);
        // Asked only while nothing has failed, because a broken door is left out of the list and
        // would bring a second, misleading message.
        if (doors.empty() && !r.Failed()) r.Fail("a spawn house needs a door");
        const std::vector<glm::vec3> points = SpawnGrid(house.center, house.size, count);
        if (static_cast<int>(points.size()) != count) r.Fail("spawns: " + std::to_string(count) + " spawn points do not fit in the house");
        if (r.Failed()) return;
        AddRoomWalls(level_.solids, house.center, house.size, height, thickness, doors);
        for (const glm::vec3& p : points) {
            SpawnPoint spawn;
            spawn.item = r.Path();
            spawn.position = p;
            spawn.team = house.team;
            // Without a facing each point turns to the origin from where it stands, so points of
            // one house can differ in yaw.
            spawn.yaw = r.Has("facing") ? r.Number("facing", 0.0f, -360.0f, 360.0f) : FacingTowards(p, glm::vec3(0.0f));
            level_.spawns.push_back(spawn);
        }
        level_.houses.push_back(house);
    }

    void Finish(Reader& top) {
        if (!hasFloor_) top.Fail("items: the level needs a floor");
        if (level_.spawns.empty()) top.Fail("items: the level needs spawn points");
        if (level_.kind == LevelKind::Team) {
            for (int team = 0; team < 2; ++team) {
                // Generic, so that one test serves houses and waypoint sets alike. The count must
                // be exactly 1: two houses for a team fail just as none does.
                const auto own = [team](const auto& x) { return x.team == team; };
                if (std::count_if(level_.houses.begin(), level_.houses.end(), own) != 1) {
                    top.Fail("items: a team map needs one spawn house for team " + std::to_string(team));
                }
                if (std::count_if(level_.waypoints.begin(), level_.waypoints.end(), own) != 1) {
                    top.Fail("items: a team map needs one set of waypoints for team " + std::to_string(team));
                }
            }
        }
        const bool story = level_.kind == LevelKind::Story || level_.kind == LevelKind::Tutorial;
        if (!story && !level_.levelObjects.empty()) top.Fail("levelObjects: only story and tutorial levels play story level records");
        if (level_.kind == LevelKind::Survival) {
            if (level_.planes.empty()) top.Fail("items: a survival map needs a plane line");
            if (level_.zones.empty()) top.Fail("items: a survival map needs zone stages");
        }
        std::vector<std::string> ids;
        for (const WaypointSet& set : level_.waypoints) {
            // Written to the list directly because top.Fail would name "(top)"; this way the
            // message points at the later of the two sets.
            if (std::find(ids.begin(), ids.end(), set.id) != ids.end()) errors_.push_back(file_ + ": " + set.item + ": id \"" + set.id + "\" is used twice");
            ids.push_back(set.id);
        }
    }

    const std::string& file_;
    std::vector<std::string>& errors_;
    Level level_;
    bool hasFloor_ = false;
};

}  // namespace

std::optional<Level> ParseLevel(const std::string& file, const base::Json& json, std::vector<std::string>& errors) {
    const std::size_t before = errors.size();
    // Parse takes any entry in its list as a failure, while the caller's list may already hold
    // problems from before. A separate list keeps a good level from being refused for them.
    std::vector<std::string> own;
    Parser parser(file, own);
    std::optional<Level> level = parser.Parse(json);
    errors.insert(errors.end(), own.begin(), own.end());
    if (errors.size() != before) return std::nullopt;
    return level;
}

}  // namespace levelgen::detail
