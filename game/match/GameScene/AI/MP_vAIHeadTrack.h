#pragma once

#include <game/match/GameScene/AI/MP_vControlAIShooter.h>

#include <character/HeadTrack.h>

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>
#include <netplay/Stream.h>

#include <glm/vec3.hpp>

namespace engine {
class Animator;
class Archive;
}  // namespace engine

namespace game {

/// The AI character's head look played over the room: the owner of the character's view picks
/// the main look target (told to the other clients when it has a view) and streams its look
/// weights and point; copies look with the streamed weights. Sits on the AI character's root,
/// beside its `NetView`, which observes it. Main loop only; receivers act only on calls from the
/// view's controller.
class MP_vAIHeadTrack : public kit::AIHeadTrack, public netplay::StreamObserver {
public:
    void Serialize(engine::Archive& a);
    /// Registers the remote-call receivers (next to the component type's registration).
    static void RegisterRemoteMethods();

    bool _updateIK = false;
    engine::Ref<engine::Animator> _animator;
    engine::Ref<MP_vControlAIShooter> _character;
    /// The owner's last look point (streamed; a copy keeps the received one).
    glm::vec3 _lookAtPoint{0.0f};

    void SetMainLookTarget(const engine::Ref<engine::SceneObject>& target) override;
    void RemoveMainLookTarget() override;
    /// Head weight, body weight, look point.
    void OnSerializeView(netplay::Stream& stream, bool writing) override;

    // ---- remote-call receivers -------------------------------------------------------------
    void vAIHeadTrack_SetMainLookTarget(int viewId, const netplay::CallInfo& info);
    void vAIHeadTrack_RemoveMainLookTarget(const netplay::CallInfo& info);

    MP_vAIHeadTrack() = default;
    MP_vAIHeadTrack(const MP_vAIHeadTrack& other) : kit::AIHeadTrack(other) {}

protected:
    void OnStart() override;
    void OnFixedStep() override;
    void OnAfterAnimation() override;
    void OnDestroyed() override;
    [[nodiscard]] bool GetLookPoint(glm::vec3& point) const override;

private:
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
    [[nodiscard]] bool IsOwner() const;
    mutable glm::vec3 ownLookPoint_{0.0f};
};

}  // namespace game
