#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Routine.h>
#include <engine/physics/Collider.h>
#include <engine/physics/RigidBody.h>
#include <netplay/RemoteMethods.h>

#include <glm/vec3.hpp>

#include <string>

namespace game {

class DropBox;

/// An item dropped on the ground, a room object the master client creates. A single stack falls
/// and settles, and the master then sends its final pose to everyone; an item of a dead
/// player's drop box stays invisible and joins its box, looked for four times before the master
/// gives up on it. Main loop only.
class DropItem : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    engine::Ref<engine::SphereCollider> trrigerCollider;
    engine::Ref<engine::BoxCollider> boxCollider;
    engine::Ref<engine::RigidBody> rb;
    engine::Ref<DropBox> dropBox;
    bool isSetupDone = false;

    /// The master's final pose of a settled item (applied only when the master sent it).
    void RPC_UpdateDropItemPosRot(glm::vec3 position, glm::vec3 eulerAngles, const netplay::CallInfo& info);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine Settle();
    engine::Routine JoinBox(std::string boxId, int tryCount);
    void DropBody();
};

}  // namespace game
