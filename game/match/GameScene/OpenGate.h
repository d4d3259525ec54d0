#pragma once

#include <engine/anim/Ease.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>
#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

#include <vector>

namespace game {

/// A gate of several parts that all slide to their open positions together.
/// In a room the master shares that it opened, so the others (late joiners too) open it once.
class OpenGate final : public engine::Component, public netplay::ViewCallbacks {
public:
    struct MovingGateData {
        engine::Ref<engine::SceneObject> objectToMove;
        /// Local position when the gate is open.
        glm::vec3 endPosition{0.0f};
        void Serialize(engine::Archive& a) {
            a.Field("objectToMove", objectToMove);
            a.Field("endPosition", endPosition);
        }
    };

    engine::Ease animationCurve = engine::Ease::InOutQuad;
    std::vector<MovingGateData> movingObjects;
    engine::Ref<engine::AudioClipAsset> soundEffect;
    float moveDuration = 2;

    void Open();

    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();
    /// Receiver: the master's one opened; opens this one unless it is open.
    void RPC_GateOpened(const netplay::CallInfo& info);
    void OnOwnershipTransferred(netplay::NetView& view, netplay::ActorNumber previousController) override;

private:
    bool opened_ = false;
};

}  // namespace game
