#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <netplay/RemoteMethods.h>

#include <string>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Breaks the hittable object it sits on, once, on every client of the room, optionally with
/// the master dropping a room object in its place. The break goes out as a buffered call on the
/// object's (scene) view, so late joiners break it too, and is recorded in the scene database
/// for later visitors of the scene. Main loop only.
class NetworkBreakObject : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    bool syncCrossScenes = true;
    /// Names and places the object in the scene database (this object when unset).
    engine::Ref<engine::SceneObject> holder;
    bool dropPrefab = false;
    std::string prefabName;
    engine::Ref<engine::SceneObject> dropPoint;
    bool isBroken = false;

    /// Entry point bound in content: records the break, then `SceneBreak`.
    virtual void BreakObject();
    /// Also the scene replay's receiver: sends the break to every client, buffered.
    virtual void SceneBreak();
    /// Master only: creates `prefabName` as a room object at the drop point.
    virtual void DropObject();
    /// Every client, at most once: drops the physics body, drops the object, breaks the health.
    virtual void SendNetworkBreakObject(const netplay::CallInfo& info);

private:
    [[nodiscard]] engine::Ref<engine::SceneObject> Holder() const;
};

}  // namespace game
