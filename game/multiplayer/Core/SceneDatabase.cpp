/*
 * Keeps a list of object actions per scene name and converts such actions to and from JSON. New
 * records enter through Add, where a Delete cancels a stored Create instead of being stored
 * itself, and other actions are appended unless a matching one is already listed. Scene then gives
 * read access to the resulting list, in the order the records were added.
 */
#include <game/multiplayer/Core/SceneDatabase.h>

#include <game/multiplayer/Core/Extensions.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>

#include <algorithm>
#include <array>

namespace game {

namespace {

constexpr std::string_view kContext = "game.multiplayer";

// Skips the square root, so the result must be compared with a squared limit: points 3 apart on x
// and 4 on y give 25, not 5.
float DistanceSquared(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = a - b;
    return glm::dot(d, d);
}

}  // namespace

void to_json(base::Json& j, const ObjectAction& v) {
    j = {{"name", v.name},
         {"sceneName", v.sceneName},
         {"resourcePrefab", v.resourcePrefab},
         {"position", {{"x", v.position.x}, {"y", v.position.y}, {"z", v.position.z}}},
         {"action", static_cast<std::int32_t>(v.action)},
         {"methodToCall", v.methodToCall},
         {"methodArgs", v.methodArgs}};
}

void from_json(const base::Json& j, ObjectAction& v) {
    // Resets whatever the target held, since the arguments below are appended and would otherwise
    // follow old ones.
    v = ObjectAction();
    v.name = base::json::GetText(j, "name");
    v.sceneName = base::json::GetText(j, "sceneName");
    v.resourcePrefab = base::json::GetText(j, "resourcePrefab");
    const base::Json& p = base::json::GetObject(j, "position");
    v.position = {static_cast<float>(base::json::GetDouble(p, "x")), static_cast<float>(base::json::GetDouble(p, "y")),
                  static_cast<float>(base::json::GetDouble(p, "z"))};
    // A missing action counts as Update. A number outside 0 to 2, such as 7, leaves both the
    // action and methodToCall at their defaults.
    const std::int32_t action = base::json::GetInt(j, "action", static_cast<std::int32_t>(ObjectActionEnum::Update));
    if (action >= 0 && action <= 2) {
        v.action = static_cast<ObjectActionEnum>(action);
        v.methodToCall = base::json::GetText(j, "methodToCall");
    }
    for (const base::Json& a : base::json::GetArray(j, "methodArgs")) {
        // Entries that are not strings are dropped and later ones move up: ["a", 3, "b"] is read
        // as "a", "b".
        if (a.is_string()) v.methodArgs.push_back(a.get<std::string>());
    }
}

bool IsSceneReceiver(std::string_view method) {
    static constexpr std::array<std::string_view, 5> kReceivers = {
        "SceneBreak", "SceneCollected", "SceneUpdateNoInputInvokeEvent", "SceneUpdateGameObjectInvokeEvent",
        "SceneUpdateFloatInvokeEvent"};
    return std::find(kReceivers.begin(), kReceivers.end(), method) != kReceivers.end();
}

// Returns true only when the scene's list changed, by an append or a removal.
bool SceneRecords::Add(const ObjectAction& record) {
    // Indexing creates the list when the scene is new, so after a refused Delete Scene returns an
    // empty list for it, not null.
    std::vector<ObjectAction>& list = scenes_[record.sceneName];
    if (record.action == ObjectActionEnum::Delete) {
        // Only the first matching Create is removed; records with other actions for the same
        // object stay.
        const auto match = std::find_if(list.begin(), list.end(), [&](const ObjectAction& r) {
            return r.action == ObjectActionEnum::Create && r.name == record.name &&
                   DistanceSquared(r.position, record.position) < kSamePlaceSquared;
        });
        if (match == list.end()) {
            base::Log::Info(kContext, "Item doesnt exists in the scenes database, no reason to perform a delete, skipping...");
            return false;
        }
        list.erase(match);
        return true;
    }
    const std::string incoming = engine::WithoutCloneSuffix(record.name);
    const glm::vec3 place = Extensions::Round(record.position, 5);
    // The action is part of the match, so an Update is not a duplicate of a Create for the same
    // object and place.
    const bool duplicate = std::any_of(list.begin(), list.end(), [&](const ObjectAction& r) {
        return r.action == record.action && r.name == incoming &&
               DistanceSquared(Extensions::Round(r.position, 5), place) < kSamePlaceSquared;
    });
    if (duplicate) return false;
    list.push_back(record);
    return true;
}

// Null means that Add was never called with this scene name.
const std::vector<ObjectAction>* SceneRecords::Scene(const std::string& sceneName) const {
    const auto it = scenes_.find(sceneName);
    return it == scenes_.end() ? nullptr : &it->second;
}

}  // namespace game
