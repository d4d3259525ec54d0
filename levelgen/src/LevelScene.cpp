// The level's scene document: the geometry with its collider, a camera and a light, and the
// scene data its mode reads (spawn lists, spawn houses, patrol waypoints, mineral places, plane
// lines and zone stages) under the component names the game's level code uses.
#include "LevelModel.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace levelgen::detail {
namespace {

using base::Json;

// Goes through double so that a float prints short: 0.1f is 0.100000001 or so, times 1000 rounds
// to 100, and comes back as 0.1. Anything nearer to zero than half a thousandth, such as -0.0004,
// rounds to a zero that may carry a minus sign; the comparison holds for both zeros and returns
// the plain one. Steady text matters because the shipped scene files are compared byte for byte.
double Round(float v) {
    const double r = std::round(static_cast<double>(v) * 1000.0) / 1000.0;
    return r == 0.0 ? 0.0 : r;  // no "-0.0"
}
Json Vec(glm::vec3 v) { return Json::array({Round(v.x), Round(v.y), Round(v.z)}); }
// Writes the pair as it stands, for values that are not ground positions (a jump range). A ground
// position has to go through Vec with its second number moved to z.
Json Vec2(glm::vec2 v) { return Json::array({Round(v.x), Round(v.y)}); }
Json Yaw(float yaw) { return Json::array({0, Round(yaw), 0}); }

// Leaves "fields" out when there are none, so code that edits a finished component, as Extend
// does, can't count on the key being there.
Json Component(const std::string& type, Json fields = Json::object()) {
    Json c = {{"type", type}};
    if (!fields.empty()) c["fields"] = std::move(fields);
    return c;
}

Json Object(const std::string& id, const std::string& name) { return {{"id", id}, {"name", name}}; }

// The rotation is written only when the yaw is not exactly zero. A null tag leaves the key out,
// which is how waypoints, minerals and the map centre differ from spawn points.
Json PlaceObject(const std::string& id, const std::string& name, const Place& place, const char* tag = nullptr) {
    Json o = Object(id, name);
    if (tag != nullptr) o["tag"] = tag;
    o["position"] = Vec(place.position);
    if (place.yaw != 0.0f) o["rotation"] = Yaw(place.yaw);
    return o;
}

// Builds one document by appending to objects_ in the order the objects shall appear. Objects
// refer to each other by text, "#id" for an object and "#id/Type" for a component on it, so an id
// changed in one method has to change wherever it is referred to. Meant for one Write call: a
// second would append everything again to the same list.
class SceneWriter {
public:
    // The resource name comes without the "res:" prefix, which is put on here once for the
    // renderer and the collider.
    SceneWriter(const Level& level, const std::string& meshResource) : level_(level), mesh_("res:" + meshResource) {}

    // Problems are added to `errors` but the text is returned all the same, so the caller must
    // look at `errors` before using it.
    std::string Write(std::vector<std::string>& errors) {
        Common();
        switch (level_.kind) {
        case LevelKind::Team: Team(); break;
        case LevelKind::Story:
        case LevelKind::Tutorial: Story(); break;
        case LevelKind::Survival: Survival(); break;
        }
        // The description's own objects go in before Extend runs, so that its extra components can
        // name them as well as the generated ones.
        for (const Json& extra : level_.objects) objects_.push_back(extra);
        Extend(objects_);
        for (const auto& item : level_.components.items()) {
            // Extend notes an id as soon as it meets the object, even when the entry is not a
            // list. A wrong type therefore gets the second message, and the first is left for ids
            // that no object has.
            if (!extended_.contains(item.key())) {
                errors.push_back(level_.file + ": components." + item.key() + ": no object of that id in the level");
            } else if (!item.value().is_array()) {
                errors.push_back(level_.file + ": components." + item.key() + ": expected a list of components");
            }
        }
        Json doc = {{"format", "scene/1"}, {"name", level_.name}, {"objects", objects_}};
        // The indent of one space and the closing newline are part of the bytes compared with the
        // shipped files; changing either makes all of those files differ.
        return doc.dump(1) + "\n";
    }

private:
    void Common() {
        Json geometry = Object("level", "Level");
        geometry["components"] = Json::array({Component("Renderer", {{"mesh", mesh_}}), Component("MeshCollider", {{"mesh", mesh_}})});
        objects_.push_back(geometry);
        // Bounds are pairs in the ground plane, so their y is the scene's z. Floors from (-10,
        // -10) to (10, 10) give a middle of (0, 0) and a camera at [0, 12, -10], above the middle
        // of the low z edge.
        const glm::vec2 mid = (level_.boundsMin + level_.boundsMax) / 2.0f;
        Json camera = Object("camera", "Main Camera");
        camera["template"] = "Templates/Camera/ThirdPersonCamera";
        camera["position"] = Vec({mid.x, 12.0f, level_.boundsMin.y});
        objects_.push_back(camera);
        Json light = Object("sun", "Directional Light");
        light["rotation"] = Json::array({50, -30, 0});
        light["components"] = Json::array({Component("Light", {{"type", "Directional"}, {"intensity", 1}, {"shadows", "Soft"}})});
        objects_.push_back(light);
        // Without a centre in the description the middle of the floors serves, at height 0 and
        // unturned. The object is made either way, since "#mapCenter" is referred to in every kind
        // of level.
        Place center = level_.center.value_or(Place{"", {mid.x, 0.0f, mid.y}, 0.0f});
        objects_.push_back(PlaceObject("mapCenter", "MapCenter", center));
    }

    // The terrain and map values every scene data holder carries.
    void MapValues(Json& fields) const {
        // Width is the extent along x and length the extent along z.
        const glm::vec2 extent = level_.boundsMax - level_.boundsMin;
        fields["terrainInfo"] = {{"center", "#mapCenter"}, {"width", Round(extent.x)}, {"length", Round(extent.y)}};
        fields["localMapSize"] = Json::array({2500, 2500});
        fields["globalMapSize"] = Json::array({3500, 3500});
        fields["bgColor"] = Json::array({1, 1, 1, 1});
    }

    // Spawn points under one parent; answers their references in order.
    Json Spawns(int team, const std::string& parent, const std::string& prefix) {
        // The parent is written even when no spawn point matches, and then has an empty child list
        // and an empty list of references.
        Json root = Object(parent, parent == "spawns" ? "SpawnPoints" : parent);
        Json children = Json::array();
        Json refs = Json::array();
        int n = 0;
        for (const SpawnPoint& spawn : level_.spawns) {
            // Numbers count the matching points, not the places in the level's list: teams 0, 1, 0
            // give team 0 the numbers 0 and 1, and team 1 the number 0. Callers outside team maps
            // pass -1, the team of a point without one.
            if (spawn.team != team) continue;
            const std::string id = prefix + std::to_string(n);
            children.push_back(PlaceObject(id, prefix + std::to_string(n), spawn, "SpawnPoint"));
            refs.push_back("#" + id);
            ++n;
        }
        root["children"] = children;
        objects_.push_back(root);
        return refs;
    }

    // Adds the area to the document and answers the reference to its component, so calling it
    // twice for one set would put the same ids in twice. Points are numbered from 0 below the
    // set's id: set "w" has children "w_0", "w_1" and so on.
    std::string Waypoints(const WaypointSet& set) {
        Json area = Object(set.id, set.id);
        area["components"] = Json::array({Component("WaypointArea", {{"stayTime", Round(set.stayTime)}})});
        Json children = Json::array();
        for (std::size_t i = 0; i < set.points.size(); ++i) {
            children.push_back(PlaceObject(set.id + "_" + std::to_string(i), "Waypoint_" + std::to_string(i), set.points[i]));
        }
        area["children"] = children;
        objects_.push_back(area);
        return "#" + set.id + "/WaypointArea";
    }

    // Answers the first set of the team, pointing into the level, or null when it has none; Team
    // then leaves the waypoint field out.
    const WaypointSet* TeamWaypoints(int team) const {
        for (const WaypointSet& set : level_.waypoints) {
            if (set.team == team) return &set;
        }
        return nullptr;
    }

    // Waypoint sets no holder names (patrols of enemies and creatures), as their own objects.
    void OtherWaypoints(bool skipTeams) {
        // Team passes true because it has written the teams' sets itself and a second copy would
        // repeat their ids. The other kinds pass false and get every set. The references that come
        // back are not needed here.
        for (const WaypointSet& set : level_.waypoints) {
            if (!skipTeams || set.team < 0) Waypoints(set);
        }
    }

    // Unlike Spawns it adds nothing to the document: the objects go to the caller's `children`, so
    // several groups can share one parent. Numbering starts at 0 for each group, and the group in
    // the id keeps them apart ("mineral_common_0", "mineral_team0_0").
    Json MineralList(const std::string& group, Json& children) const {
        Json refs = Json::array();
        int n = 0;
        for (const MineralPlace& place : level_.minerals) {
            if (place.group != group) continue;
            const std::string id = "mineral_" + group + "_" + std::to_string(n);
            children.push_back(PlaceObject(id, "MineralPlace_" + group + "_" + std::to_string(n), place));
            refs.push_back("#" + id);
            ++n;
        }
        return refs;
    }

    // Collects `details` while the objects it refers to are being added, and writes the holder
    // near the end, when the last field is in.
    void Team() {
        Json details = Json::object();
        MapValues(details);
        details["team0SpawnPoints"] = Spawns(0, "team0Spawns", "Team0_SpawnPoint_");
        details["team1SpawnPoints"] = Spawns(1, "team1Spawns", "Team1_SpawnPoint_");
        for (int team = 0; team < 2; ++team) {
            const std::string key = "team" + std::to_string(team);
            if (const WaypointSet* set = TeamWaypoints(team)) details[key + "_WayPoint"] = Waypoints(*set);
            for (const SpawnHouse& house : level_.houses) {
                if (house.team != team) continue;
                // The id holds nothing but the team number, so this relies on one house per team.
                const std::string id = "spawnHouse" + std::to_string(team);
                Json area = Object(id, "SpawnHouse_Team" + std::to_string(team));
                area["layer"] = "Triggers";
                // The house's centre is on the ground, while the area is placed by its middle: a
                // house 4 high standing at 0 gets y = 2.
                area["position"] = Vec({house.center.x, house.center.y + house.size.y / 2.0f, house.center.z});
                area["components"] = Json::array({Component("RoomArea", {{"size", Vec(house.size)}})});
                objects_.push_back(area);
                details[key + "SpawnRoomArea"] = "#" + id + "/RoomArea";
            }
        }
        OtherWaypoints(true);
        // The team modes' referee; the mode check makes it remove itself in other modes.
        Json manager = Object("levelManager", "LevelManagerDeathMatch");
        manager["components"] = Json::array({Component("LevelManagerDeathMatch", Json::object())});
        objects_.push_back(manager);
        Json endEffect = Object("gameEndEffect", "GameEndEffectAudio");
        endEffect["components"] = Json::array({Component("SoundSource", {{"loop", false}})});
        objects_.push_back(endEffect);
        details["gameEndEffectAudioSource"] = "#gameEndEffect/SoundSource";
        Json holder = Object("sceneDetails", "MapSceneDetails");
        // The component takes a copy of `details`; a field set after this line would not reach the
        // document.
        holder["components"] = Json::array({Component("MapSceneDetails", details)});
        objects_.push_back(holder);
        if (!level_.minerals.empty()) {
            Json places = Json::array();
            Json fields = {{"centerPointTransform", "#mapCenter"}};
            // The three calls fill `places` as they go, so it must not be handed to the manager as
            // children before the last of them.
            fields["commonMineralSpawnPoint"] = MineralList("common", places);
            fields["team0BlueMineralSpawnPoint"] = MineralList("team0", places);
            fields["team1RedMineralSpawnPoint"] = MineralList("team1", places);
            fields["mineralRadius"] = 0.75;
            Json manager = Object("mineralPoints", "MineralPointManager");
            manager["components"] = Json::array({Component("MineralPointManager", fields)});
            manager["children"] = places;
            objects_.push_back(manager);
        }
    }

    void Story() {
        // Called once, and the references are shared by all entries below: each story level played
        // here starts from the same points.
        const Json spawns = Spawns(-1, "spawns", "SpawnPoint_");
        Json entries = Json::array();
        for (const std::string& path : level_.levelObjects) {
            entries.push_back({{"levelObjectPath", path},
                               {"spawnPoints", spawns},
                               {"isHelicopterDropAvaialble", false},
                               {"isHelicopterPickupPointAvaialble", false}});
        }
        Json details = Json::object();
        MapValues(details);
        details["humanLevels"] = entries;
        Json holder = Object("sceneDetails", "LevelSceneDetails");
        holder["components"] = Json::array({Component("LevelSceneDetails", details)});
        objects_.push_back(holder);
        OtherWaypoints(false);
        if (!level_.minerals.empty()) {
            Json places = Json::array();
            const Json refs = MineralList("story", places);
            Json points = Json::array();
            for (std::size_t i = 0; i < refs.size(); ++i) {
                // This "id" is a field inside the manager's list and not an object id; the object
                // itself is "mineral_story_0" and so on. That is why it may read the same as the
                // id of a player's spawn point.
                points.push_back({{"id", "SpawnPoint_" + std::to_string(i)}, {"spawnPoint", refs[i]}, {"isSpawned", false}});
            }
            Json manager = Object("minerals", "MineralManager");
            manager["components"] = Json::array({Component("MineralManager", {{"minralSpawnPoint", points}})});
            manager["children"] = places;
            objects_.push_back(manager);
        }
    }

    void Survival() {
        // Spawns adds its parent object while this value is being built, so the spawn points come
        // before the holder in the document.
        Json details = {{"spawnPoints", Spawns(-1, "spawns", "SpawnPoint_")}};
        MapValues(details);
        Json holder = Object("sceneDetails", "SurvivalMapSceneDetails");
        holder["components"] = Json::array({Component("SurvivalMapSceneDetails", details)});
        objects_.push_back(holder);
        OtherWaypoints(false);
        Json lines = Object("planeLines", "PlaneLines");
        Json children = Json::array();
        for (std::size_t i = 0; i < level_.planes.size(); ++i) {
            const PlaneLine& line = level_.planes[i];
            const std::string id = "planeLine" + std::to_string(i);
            Json path = Object(id, "PlaneLine_" + std::to_string(i));
            path["components"] = Json::array({Component("SurvivalPlanePath", {{"startPoint", "#" + id + "_start"},
                                                                               {"endPoint", "#" + id + "_end"},
                                                                               {"jumpRange", Vec2(line.jumpRange)},
                                                                               {"gizmosSize", 5}})});
            path["children"] = Json::array({{{"id", id + "_start"}, {"name", "StartPoint"}, {"position", Vec(line.start)}},
                                            {{"id", id + "_end"}, {"name", "EndPoint"}, {"position", Vec(line.end)}}});
            children.push_back(path);
        }
        lines["children"] = children;
        objects_.push_back(lines);
        // The zone and its marker share a parent at ground height: the stages' centres are in its space.
        Json zones = Object("zoneRoot", "Zone");
        Json zone = Object("zone", "CircleObject");
        zone["active"] = false;
        // Before its first stage the zone covers the whole map, so nobody is outside it yet.
        const glm::vec2 extent = level_.boundsMax - level_.boundsMin;
        // The diagonal and not the longer side: ground of 300 by 400 gives 500, and a circle that
        // wide about the middle just reaches the corners.
        const float cover = std::sqrt(extent.x * extent.x + extent.y * extent.y);
        zone["position"] = Vec({(level_.boundsMin.x + level_.boundsMax.x) / 2.0f, 0.0f, (level_.boundsMin.y + level_.boundsMax.y) / 2.0f});
        zone["scale"] = Vec({cover, 500.0f, cover});
        zone["components"] = Json::array({Component("CircleObject", {{"id", "CircleObject"}}),
                                          Component("Renderer", {{"mesh", "res:Meshes/UnitCylinder"}})});
        Json marker = Object("zoneMarker", "CircleTarget");
        marker["active"] = false;
        marker["components"] = Json::array({Component("Renderer", {{"mesh", "res:Meshes/UnitRing"}})});
        zones["children"] = Json::array({zone, marker});
        objects_.push_back(zones);
        // Stages keep the description's order. Their centres are ground pairs, so the second
        // number goes to z and the height is 0, the parent's.
        Json stages = Json::array();
        for (const ZoneStage& stage : level_.zones) {
            stages.push_back({{"circleLifeTime", Round(stage.lifeTime)},
                              {"circleRadius", Round(stage.radius)},
                              {"circleShrinkTime", Round(stage.shrinkTime)},
                              {"damagePerSec", Round(stage.damagePerSec)},
                              {"circleCenter", Vec({stage.center.x, 0.0f, stage.center.y})}});
        }
        // Shares its id with the manager of team maps. That can't clash, as one level has one kind
        // and runs one of the two methods.
        Json manager = Object("levelManager", "LevelManagerSurvival");
        manager["components"] = Json::array({Component("LevelManagerSurvival", {{"circleStartDelay", 30},
                                                                                {"updateFrequncePerSec", 2},
                                                                                {"circleInfos", stages},
                                                                                {"circleObject", "#zone/CircleObject"},
                                                                                {"circleObjectTarget", "#zoneMarker"}})});
        objects_.push_back(manager);
    }

    // The description's extra components join generated objects (a type the object already has
    // takes the extra fields over its own).
    void Extend(Json& objects) {
        // Works on the objects in place, by reference; a copy here would lose the additions.
        for (Json& object : objects) {
            const std::string id = base::json::GetText(object, "id");
            if (level_.components.contains(id)) extended_.insert(id);
            if (const Json* extra = base::json::Find(level_.components, id); extra != nullptr && extra->is_array()) {
                // Reached only for objects with extras, so the others don't gain an empty
                // component list. The index makes a null value when the key is absent, which the
                // next line turns into a list.
                Json& components = object["components"];
                if (!components.is_array()) components = Json::array();
                for (const Json& add : *extra) {
                    const std::string type = base::json::GetText(add, "type");
                    // Looked up anew for each entry, because push_back may invalidate an earlier
                    // iterator. It also lets an entry merge into one that the same list has just
                    // added.
                    auto same = std::find_if(components.begin(), components.end(),
                                             [&](const Json& c) { return base::json::GetText(c, "type") == type; });
                    // An entry without fields has nothing to merge and is appended, even when the
                    // object already has a component of its type.
                    if (same == components.end() || !add.contains("fields")) {
                        components.push_back(add);
                    } else {
                        // Replaces value by value at the top level: {"intensity": 0.5} on the
                        // sun's light changes the intensity and keeps type and shadows. The index
                        // also creates "fields" where Component left it out.
                        for (const auto& field : add.at("fields").items()) (*same)["fields"][field.key()] = field.value();
                    }
                }
            }
            // Children are reached too, so single spawn points, waypoints or the zone can be given
            // components by their ids.
            if (object.contains("children")) Extend(object["children"]);
        }
    }

    // A reference, so the level has to outlive the writer; WriteScene uses the writer within one
    // expression.
    const Level& level_;
    const std::string mesh_;
    Json objects_ = Json::array();
    // The ids in the level's components for which an object was found; filled by Extend and read
    // by Write for its messages.
    std::set<std::string> extended_;
};

}  // namespace

std::string WriteScene(const Level& level, const std::string& meshResource, std::vector<std::string>& errors) {
    return SceneWriter(level, meshResource).Write(errors);
}

}  // namespace levelgen::detail
