#pragma once

#include <character/AIShooterController.h>
#include <character/AIShooterManager.h>
#include <character/Damage.h>

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>
#include <netplay/Stream.h>

#include <net/room/Protocol.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The AI soldier played over the room: the kit's shooter AI thinks only where the character's
/// view is controlled (the master for room objects, and whoever takes it over when the master
/// leaves, from that frame on); the controller publishes its state in the view's stream and its
/// discrete actions (attacks, rolls, hit reactions, targets) as calls to the other clients,
/// whose copies replay them. The target search can be limited to players of another team.
///
/// Sits on the AI character's root, beside its `NetView`, which observes it. Main loop only;
/// receivers act only on calls from the view's controller.
class MP_vControlAIShooter : public kit::AIShooterController, public netplay::StreamObserver {
public:
    void Serialize(engine::Archive& a);
    /// Registers the remote-call receivers (next to the component type's registration).
    static void RegisterRemoteMethods();

    /// The aim pose the owner computes and copies are posed from (the stream's first nine values).
    struct AimPose {
        glm::quat upperArmRotation{1, 0, 0, 0};
        glm::quat handRotation{1, 0, 0, 0};
        float armAlignmentWeight = 0.0f;
        float handIKWeight = 0.0f;
        glm::quat handRotationAlignment{1, 0, 0, 0};
        glm::quat upperArmRotationAlignment{1, 0, 0, 0};
        float onlyArmsLayerWeight = 0.0f;
        float weaponIKWeight = 0.0f;
        float rightRotationWeight = 0.0f;
    };
    /// What a copy keeps of the stream beyond what it hands to the kit.
    struct Streamed {
        bool jumping = false;
        bool grounded = false;
        bool rolling = false;
        bool reloading = false;
        glm::vec3 aimPosition{0.0f};
        glm::vec3 aimTarget{0.0f};
    };

    engine::Ref<engine::SceneObject> _leftUpperArm;
    engine::Ref<engine::SceneObject> _rightUpperArm;
    engine::Ref<engine::SceneObject> _leftHand;
    engine::Ref<engine::SceneObject> _rightHand;
    AimPose aimPose;
    Streamed streamed;

    /// This client decides for the character (in a room: controls its view; outside one: always).
    [[nodiscard]] bool IsOwner() const;
    /// With the filter on, only a character carrying a player object of another team qualifies.
    [[nodiscard]] bool isValidTeamPlayerTarget(const engine::Ref<engine::SceneObject>& target) const override;
    /// Sight and aim go from the first damage receiver under the character (for scene events).
    void setHeadAim();

    void SetCurrentTarget(const engine::Ref<engine::SceneObject>& target, bool overrideCanSee) override;
    void SetCurrentTarget(const engine::Ref<engine::SceneObject>& target) override;
    void Attack(bool strongAttack, int attackId, bool forceCanAttack) override;
    void ResetAttackTriggers() override;
    void RollTo(glm::vec3 direction) override;
    /// Searches only while a mineral hunt has points on the map.
    void FindTargetMineralPoint(bool checkForObstacles) override;

    /// The 23 values: aim pose, body flags, aim and target points, health, graph state.
    void OnSerializeView(netplay::Stream& stream, bool writing) override;

    // ---- remote-call receivers -------------------------------------------------------------
    void vControlAIShooter_Attack(bool strongAttack, int attackId, bool forceCanAttack, const netplay::CallInfo& info);
    void vControlAIShooter_RollTo(glm::vec3 direction, const netplay::CallInfo& info);
    void vControlAIShooter_Triggers(const net::room::IntArray& hashes, const netplay::CallInfo& info);
    void vControlAIShooter_Triggers(const net::room::TextArray& names, const netplay::CallInfo& info);
    void vControlAIShooter_ResetTriggers(const net::room::TextArray& names, const netplay::CallInfo& info);
    void vControlAIShooter_SetCurrentTarget(int viewId, bool overrideCanSeeTarget, const netplay::CallInfo& info);

    MP_vControlAIShooter() = default;
    MP_vControlAIShooter(const MP_vControlAIShooter& other) : kit::AIShooterController(other) {}

protected:
    void OnStart() override;
    void OnDestroyed() override;
    void UpdateAI() override;
    void UpdateAimBehaviour() override;
    void TriggerDamageReaction(const kit::Damage& damage) override;
    void RotateAimArm(bool isUsingLeftHand) override;
    void RotateAimHand(bool isUsingLeftHand) override;
    /// The mineral hunt's points not collected yet (none outside a mineral hunt).
    [[nodiscard]] std::vector<engine::Ref<engine::SceneObject>> UnCollectedMineralPoints() const override;

private:
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
    [[nodiscard]] bool FromOwner(const netplay::CallInfo& info) const;
    [[nodiscard]] engine::Ref<engine::Animator> Anim() const;
    [[nodiscard]] bool FreeToRoll() const;
    /// Sends `method` to the other clients when in a room; a failure is logged.
    template <class... A>
    void Tell(const std::string& method, A&&... args) const;
    /// Owner side: the aim pose of this frame, toward the aim point (weights 0 when not aiming).
    void ComputeAimPose(bool aiming);
    /// Copy side: multiplies `bone`'s local rotation by `rotation` scaled by `weight`.
    static void Pose(const engine::Ref<engine::SceneObject>& bone, glm::quat rotation, float weight);
};

}  // namespace game
