#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <netplay/NetView.h>

#include <string>

namespace game {

class PlayerControllerParent;

/// One mineral point of a mineral hunt match: a room object the master places, named by the
/// id in its creation data. Any player running into it picks it up; the collector's own client
/// (the master for bots) reports the pickup. Main loop only.
class MineralPointObject : public engine::Component, public netplay::ViewCallbacks {
public:
    void Serialize(engine::Archive& a);

    std::string mineralId = "-1";
    engine::Ref<engine::SceneObject> visualObject;
    engine::Ref<engine::Collider> triggerCollider;

    [[nodiscard]] bool isCollected() const { return isCollected_; }

    void OnNetworkInstantiate(netplay::NetView& view) override;
    /// Takes the id and joins the scene's registry (once; the master binds at creation).
    void Bind(const std::string& id);
    void OnTouchMineralPointObject(const engine::Ref<PlayerControllerParent>& player);

protected:
    void OnTriggerEnter(engine::Collider& other) override;
    void OnDestroyed() override;

private:
    bool isCollected_ = false;
    bool bound_ = false;
};

}  // namespace game
