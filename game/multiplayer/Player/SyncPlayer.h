#pragma once

#include <character/CharacterController.h>
#include <character/Item.h>
#include <character/ParachuteController.h>
#include <game/player/MP_vParachuteController.h>
#include <game/player/MP_vThrowManager.h>

#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Component.h>
#include <engine/core/Routine.h>
#include <engine/core/Ref.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>
#include <netplay/Stream.h>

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

class MP_ShooterWeapon;

/// The networked part of a player character, observed by the character's view. On the owner it
/// prepares the character for local control and writes its state stream; on every other client
/// it makes the copy a passive puppet (no input, no items, immortal, tagged and layered as an
/// enemy) that follows the stream, and it receives the character's remote calls.
///
/// Main loop only. The role (owner or copy) is fixed at start. Stream values are written in the
/// network-send phase and read back in exactly that order.
class SyncPlayer : public engine::Component, public netplay::StreamObserver {
public:
    /// The animator's parameter type numbers as they travel: Float 1, Int 3, Bool 4.
    enum class ParamType : std::int32_t { Float = 1, Int = 3, Bool = 4 };

    void Serialize(engine::Archive& a);
    /// Registers the remote-call receivers (next to the component type's registration).
    static void RegisterRemoteMethods();

    bool sendPosRot = true;
    glm::vec3 velocity{0.0f};
    glm::vec3 lastPos{0.0f};
    glm::vec3 realPos{0.0f};
    glm::quat realRot{1.0f, 0.0f, 0.0f, 0.0f};
    bool sendAnimations = true;
    /// Animator parameters in the animator's own order, triggers left out.
    std::vector<std::pair<std::string, ParamType>> animParams;
    bool _syncAnimations = true;
    float _positionLerpRate = 5.0f;
    float _rotationLerpRate = 5.0f;
    std::string noneLocalTag = "Enemy";
    int _nonAuthoritativeLayer = 9;
    /// While set, the stream is neither written nor read (a team-match death).
    bool stopStateStream = false;
    /// Streamed last; held here until the player object owns it.
    bool isTravelInPlane = false;

    /// Owner only (ignored on copies).
    void EnableSendingPosRot(bool on);
    void EnableSendingAnimations(bool on);
    /// The view id plus a running count: ids of arrows this character shoots.
    std::int32_t GetArrowId();
    /// Owner side, bound to the character's jump: the others see the jump, then gravity back on landing.
    void Jump();
    /// Owner side, bound to the ragdoll switching on; the end is announced by the frame step.
    void NetworkActiveRagdoll();
    void NetworkDisableRagdoll();
    /// The rig's body colliders (bones without a hit box) enabled, as triggers or solid.
    void SetBodyParts(bool isTrigger);
    void SetBodyPart(const engine::Ref<engine::SceneObject>& bone, bool isTrigger);
    /// The role fixed at start.
    [[nodiscard]] bool IsOwner() const noexcept { return owner_; }
    [[nodiscard]] bool Started() const noexcept { return started_; }

    void OnSerializeView(netplay::Stream& stream, bool writing) override;

    // ---- remote-call receivers (wire names in RegisterRemoteMethods) ------------------------
    void SetTriggersHashes(const net::room::IntArray& hashes, const netplay::CallInfo& info);
    void SetTriggersNames(const net::room::TextArray& names, const netplay::CallInfo& info);
    void ResetTriggers(const net::room::TextArray& names, const netplay::CallInfo& info);
    void CrossFadeInFixedTime(std::string name, float seconds, const netplay::CallInfo& info);
    void NetworkJump(std::string name, float seconds, const netplay::CallInfo& info);
    void UseRigidBodyGravity(bool on, const netplay::CallInfo& info);
    void NetworkEnterLadder(std::string name, const netplay::CallInfo& info);
    void NetworkExitLadder(std::string name, const netplay::CallInfo& info);
    void SetAnimatorLayerWeights(std::int32_t layer, float weight);
    void ReceiveDamage(std::string damage, float ownerHealth, const netplay::CallInfo& info);
    void SendDamage(std::string damage, const netplay::CallInfo& info);
    void SetPositionRotation(std::string rotation, std::string position, const netplay::CallInfo& info);
    void UpdateEntrancePoint(std::string point, const netplay::CallInfo& info);
    void SetActiveRagdoll(bool active, const netplay::CallInfo& info);
    /// Child paths are sibling indices; every index of one call names a child as it was before the call.
    void NetworkSetActive(const net::room::IntArray& path, const net::room::IntArray& indices, bool enabled,
                          const netplay::CallInfo& info);
    void Item_NetworkDestroy(const net::room::IntArray& path, const net::room::IntArray& indices,
                             const netplay::CallInfo& info);
    /// Places the first listed item that has a template under the handler the path names.
    void NetworkInstantiate(const net::room::IntArray& path, const net::room::IntArray& itemIds, bool isLeft,
                            bool isHolder, const netplay::CallInfo& info);
    /// Master only, from this character's controller: puts the dropped stack (its items checked
    /// against the item list, its template the first item's drop object) on the ground as a room object.
    void PlayerDropItem(std::string path, std::string position, std::string rotation, std::int32_t group,
                        std::string wrapper, const netplay::CallInfo& info);
    /// Master only, from this character's controller: a room object of an allowed template.
    void MasterClientInstantiate(std::string path, std::string position, std::string rotation,
                                 const netplay::CallInfo& info);
    /// A player reports its own death: the killer's rows gain a kill, the caller's a death.
    void UpdateDeathKill(std::int32_t killer, std::int32_t dead, const netplay::CallInfo& info);
    /// A prepare reaching a copy whose throw component is not known yet, while the level is
    /// still setting up, is tried once more 1 s later (`DelayCallThrowMangerPrepare`).
    void RPC_ThrowManager_Prepare(bool prepare, const netplay::CallInfo& info);
    void DelayCallThrowMangerPrepare();
    void RPC_ThrowObject(glm::vec3 start, glm::vec3 velocity, std::int32_t explosiveItemId, bool continueThrow,
                         const netplay::CallInfo& info);
    void RPC_OpenParachute(const netplay::CallInfo& info);
    /// 0 leaves in the air; any other state on the ground.
    void RPC_ExitParachute(std::int32_t exitState, const netplay::CallInfo& info);
    /// Owner side, bound to the item manager's drop: asks the master to put the stack down.
    void OnDropItem(const engine::Ref<kit::Item>& item, int amount);
    /// Templates the master may create on this character's player's request: the networked
    /// templates of the session and the drop objects of the character's item list.
    [[nodiscard]] bool MayCreateForPlayer(const std::string& path) const;
    [[nodiscard]] const engine::Ref<MP_vThrowManager>& ThrowComponent() const noexcept { return _vThrowManager; }
    [[nodiscard]] const engine::Ref<MP_vParachuteController>& ParachuteComponent() const noexcept {
        return _vParachuteController;
    }
    /// Weapon events, by the child path from the root of the character's hierarchy to a weapon
    /// with a `MP_ShooterWeapon` (nothing when it resolves to nothing or to another object).
    void ShooterWeaponShotWithPosition(const net::room::IntArray& path, glm::vec3 aimPosition,
                                       const netplay::CallInfo& info);
    void ShooterWeaponShot(const net::room::IntArray& path, const netplay::CallInfo& info);
    void ShooterWeaponEmptyClip(const net::room::IntArray& path, const netplay::CallInfo& info);
    void ShooterWeaponOnFinishReload(const net::room::IntArray& path, const netplay::CallInfo& info);
    void ShooterWeaponOnFullPower(const net::room::IntArray& path, const netplay::CallInfo& info);
    void ShooterWeaponOnFinishAmmo(const net::room::IntArray& path, const netplay::CallInfo& info);
    void ShooterWeaponReload(const net::room::IntArray& path, const netplay::CallInfo& info);
    void ShooterWeaponOnEnableAim(const net::room::IntArray& path, const netplay::CallInfo& info);
    void ShooterWeaponOnDisableAim(const net::room::IntArray& path, const netplay::CallInfo& info);
    void ShooterWeaponOnChangerPowerCharger(const net::room::IntArray& path, float amount, const netplay::CallInfo& info);
    /// Removes the pick-up of the arrow with that id: the holder of its networked item collection
    /// (that collection's object when it names none), else the object of a bare kit collection.
    void DestroyArrow(std::int32_t arrowId, const netplay::CallInfo& info);
    /// The arrow with that id is held by the object at `path` (from this character; none when it
    /// resolves to nothing) and placed at the world pose given as the engine's JSON.
    void SetArrowPositionRotation(std::int32_t arrowId, const net::room::IntArray& path, std::string position,
                                  std::string rotation, const netplay::CallInfo& info);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;

private:
    /// A call that only the character's owner may make; a logged refusal otherwise.
    bool FromOwner(const netplay::CallInfo& info) const;
    /// True when the call's sender controls `view`; a logged refusal otherwise.
    bool SenderControls(const netplay::CallInfo& info, const engine::Ref<netplay::NetView>& view) const;
    void SetUpOwner();
    void SetUpCopy();
    void BuildAnimatorParamsDict();
    [[nodiscard]] engine::Ref<engine::SceneObject> MovedObject() const;
    [[nodiscard]] bool Parachuting() const;
    /// The root of the character's hierarchy.
    [[nodiscard]] engine::Ref<engine::SceneObject> Root() const;
    /// A buffered call can arrive before the child it names exists: look again every 0.5 s, ten times.
    engine::Routine WaitForLand();
    /// A copy's inventory goes once the physics step has settled the character.
    engine::Routine WaitToDisable();
    engine::Routine RetryItemDestroy(net::room::IntArray path, net::room::IntArray indices, netplay::CallInfo info,
                                     std::string method);
    /// `FromOwner` that also holds before the start step has found the view.
    bool FromController(const netplay::CallInfo& info) const;
    engine::Routine RetryNetworkInstantiate(net::room::IntArray path, net::room::IntArray itemIds, bool isLeft,
                                            bool isHolder, netplay::CallInfo info, std::string method);
    engine::Routine DelayThrowPrepare();
    /// The weapon companion at `path` from the root, for a call from the owner; empty otherwise.
    [[nodiscard]] engine::Ref<MP_ShooterWeapon> WeaponAt(const net::room::IntArray& path,
                                                               const netplay::CallInfo& info) const;

    engine::Ref<netplay::NetView> view_;
    engine::Ref<engine::Animator> animator_;
    engine::Ref<kit::CharacterController> tpc_;
    engine::Ref<kit::ParachuteController> parachute_;
    engine::Ref<MP_vThrowManager> _vThrowManager;
    engine::Ref<MP_vParachuteController> _vParachuteController;
    std::int32_t arrowCount_ = 0;
    bool owner_ = false;
    bool started_ = false;
    bool sentRolling_ = false;
    bool ragdolled_ = false;
};

}  // namespace game
