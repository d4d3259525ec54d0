#pragma once

#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>
#include <netplay/Stream.h>

#include <net/room/RoomClient.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Mirrors a networked object that is not a player character: pose, animator parameters,
/// triggers and layer weights. The client that controls the object's view writes its state
/// stream; every other client reads it and moves its copy smoothly towards the received pose.
///
/// Main loop only. Ownership is read at start (room-notice subscription, trigger watches) and
/// every frame (smoothing). Nothing is written or read until two end-of-frame points after
/// start. Stream values are written in the network-send phase and read in exactly that order.
class GenericSync : public engine::Component, public netplay::StreamObserver, public net::room::RoomCallbacks {
public:
    /// The animator's parameter type numbers: Float 1, Int 3, Bool 4.
    enum class ParamType : std::int32_t { Float = 1, Int = 3, Bool = 4 };

    void Serialize(engine::Archive& a);
    /// Registers the remote-call receivers (next to the component type's registration).
    static void RegisterRemoteMethods();

    bool syncPosition = true;
    bool syncRotation = true;
    bool syncAnimations = true;
    /// Consulted by no step: watches start for every trigger that is not ignored.
    bool syncTriggers = true;
    /// Parameter names never mirrored, triggers included.
    std::vector<std::string> ignoreParams;
    bool syncAnimatorWeights = true;
    float positionLerpRate = 17.0f;
    float rotationLerpRate = 17.0f;

    [[nodiscard]] bool Initialized() const noexcept { return initialized_; }
    [[nodiscard]] glm::vec3 RealPos() const noexcept { return realPos_; }
    [[nodiscard]] glm::quat RealRot() const noexcept { return realRot_; }
    [[nodiscard]] glm::vec3 Velocity() const noexcept { return velocity_; }
    /// Mirrored parameters in the animator's order.
    [[nodiscard]] const std::vector<std::pair<std::string, ParamType>>& AnimParams() const noexcept {
        return animParams_;
    }

    /// Owner side: tells the others where the object is now.
    void NewPlayerEnteredOrLeft();

    void OnSerializeView(netplay::Stream& stream, bool writing) override;
    void OnPlayerEntered(const net::room::Player& player) override;
    void OnPlayerLeft(const net::room::Player& player) override;

    // ---- remote-call receivers: acted on only when sent by the view's controller ------------
    void GenericSync_SetPosRot(glm::vec3 position, glm::quat rotation, const netplay::CallInfo& info);
    void GenericSync_SetTrigger(std::string name, const netplay::CallInfo& info);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;
    void OnFrame() override;

private:
    [[nodiscard]] bool FromController(const netplay::CallInfo& info) const;
    [[nodiscard]] bool Ignored(const std::string& name) const;
    void BuildAnimatorParamsDict();
    engine::Routine WaitToInitialize();
    engine::Routine SyncTrigger(std::string name);
    void ReadStream(netplay::Stream& stream);

    engine::Ref<netplay::NetView> view_;
    engine::Ref<engine::Animator> anim_;
    glm::vec3 lastPos_{0.0f};
    glm::vec3 realPos_{0.0f};
    glm::vec3 velocity_{0.0f};
    glm::quat realRot_{1.0f, 0.0f, 0.0f, 0.0f};
    std::vector<std::pair<std::string, ParamType>> animParams_;
    bool initialized_ = false;
    bool subscribed_ = false;
};

}  // namespace game
