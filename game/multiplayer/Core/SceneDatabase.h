#pragma once

#include <base/Json.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace game {

enum class ObjectActionEnum : std::int32_t { Create = 0, Delete = 1, Update = 2 };

/// A change of a scene object during a session, sent on the room's chat data channel: an
/// object created at run time (`Create`, with the template a replay may create it from), taken
/// away again (`Delete`), or sent an event (`Update`, naming the receiver to call).
struct ObjectAction {
    std::string name;
    std::string sceneName;
    std::string resourcePrefab;
    glm::vec3 position{0.0f};
    ObjectActionEnum action = ObjectActionEnum::Update;
    std::string methodToCall;
    std::vector<std::string> methodArgs;

    ObjectAction() = default;
    ObjectAction(std::string objectName, std::string scene, std::string prefab, glm::vec3 where, ObjectActionEnum what,
                 std::string method, std::vector<std::string> args)
        : name(std::move(objectName)), sceneName(std::move(scene)), resourcePrefab(std::move(prefab)),
          position(where), action(what), methodToCall(std::move(method)), methodArgs(std::move(args)) {}
};
void to_json(base::Json& j, const ObjectAction& v);
/// Missing or mistyped fields keep their defaults; an action number outside 0..2 reads as
/// Update with an empty receiver, which nothing dispatches.
void from_json(const base::Json& j, ObjectAction& v);

/// A travel destination and its entrance points.
struct DatabaseScene {
    std::string sceneName;
    std::string path;
    bool enabled = true;
    std::vector<std::string> entrancePoints;
};

/// The session's travel destinations, and the templates a data-channel record may ask the
/// master to create (nothing else is ever created from a record).
struct SceneDatabase {
    std::vector<DatabaseScene> storedScenesData;
    std::set<std::string> networkedTemplates;
};

/// The receivers a recorded Update may call on scene objects.
[[nodiscard]] bool IsSceneReceiver(std::string_view method);

/// The scene records of one session: per scene, in arrival order, deduplicated. Creates and
/// Updates are stored once per action, name (without "(Clone)") and position (5 places); a
/// Delete takes away the Create it names and is not stored. Main loop only.
class SceneRecords {
public:
    /// Stores or applies `record`; false when it was a duplicate or a Delete with no Create.
    bool Add(const ObjectAction& record);
    [[nodiscard]] const std::vector<ObjectAction>* Scene(const std::string& sceneName) const;
    void Clear() { scenes_.clear(); }
    [[nodiscard]] bool Empty() const noexcept { return scenes_.empty(); }

private:
    std::map<std::string, std::vector<ObjectAction>> scenes_;
};

/// Positions closer than this (squared) are the same place.
inline constexpr float kSamePlaceSquared = 1e-10f;
/// A record placed farther out than this on any axis is refused.
inline constexpr float kWorldLimit = 100000.0f;

}  // namespace game
