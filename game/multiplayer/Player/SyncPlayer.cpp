/*
 * Keeps a player character alike on all clients, with its owner leading and the copies following.
 * OnStart decides the role: SetUpOwner attaches listeners that turn local events into remote
 * calls, SetUpCopy switches off what would act on its own. Lasting state (pose, animator values,
 * layer weights) travels through OnSerializeView, and OnFrame moves a copy towards the last
 * received pose; single events such as jumps, ladders, ragdolls and hits travel as remote calls.
 * Handlers such as NetworkJump accept only the controller of this character through FromOwner,
 * while SendDamage checks who dealt the hit.
 */
#include <game/multiplayer/Player/SyncPlayer.h>

#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/Core/StaticMethods.h>
#include <game/multiplayer/Player/PlayerRespawn.h>
#include <game/multiplayer/Player/SerializedDamage.h>

#include <character/CharacterController.h>
#include <character/CharacterHud.h>
#include <character/DamageReceiver.h>
#include <character/HitDamageParticle.h>
#include <character/Inventory.h>
#include <character/ItemManager.h>
#include <character/MeleeDrawHide.h>
#include <character/ParachuteController.h>
#include <character/ShooterManager.h>
#include <character/ThirdPersonInput.h>
#include <character/WeaponHolder.h>

#include <base/Json.h>
#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <netplay/Network.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace game {

namespace {

constexpr const char* kContext = "SyncPlayer";
// Animator parameters that SetUpOwner looks for by exact name.
constexpr const char* kRequiredParams[] = {"HitDirection", "ReactionID", "TriggerReaction",
                                           "ResetState",   "RecoilID",   "TriggerRecoil"};

// Zero without a running client, which makes the smoothing in OnFrame stand still for that frame.
double FrameDelta() {
    engine::Client* client = engine::Client::Current();
    return client ? client->GetClock().Delta() : 0.0;
}

bool InRoom() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room && room->InRoom();
}

// False without a room client too, so OnFrame carries on in that case.
bool Offline() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room && room->OfflineMode();
}

/// The engine's JSON of a vector or rotation ({"x", "y", "z"[, "w"]}); empty for other text.
std::optional<base::Json> JsonObject(const std::string& text) {
    std::optional<base::Json> j = base::json::TryParse(text);
    if (!j || !j->is_object()) return std::nullopt;
    return j;
}

// A missing axis takes the fall-back. SetPositionRotation passes 1 for w and 0 for the rest, so an
// empty object reads as no rotation.
float Axis(const base::Json& j, const char* key, float fallback) {
    return static_cast<float>(base::json::GetDouble(j, key, fallback));
}

bool AllFinite(glm::vec4 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

}  // namespace

// Only the settings are stored. Poses, roles and the sent flags belong to one run and are set up
// again by OnStart and the frames after it.
void SyncPlayer::Serialize(engine::Archive& a) {
    a.Field("sendPosRot", sendPosRot);
    a.Field("sendAnimations", sendAnimations);
    a.Field("_syncAnimations", _syncAnimations);
    a.Field("_positionLerpRate", _positionLerpRate);
    a.Field("_rotationLerpRate", _rotationLerpRate);
    a.Field("noneLocalTag", noneLocalTag);
    a.Field("_nonAuthoritativeLayer", _nonAuthoritativeLayer);
}

// The texts are the names that Rpc calls send, so a name changed here must change at its senders
// as well, for example "NetworkJump" in Jump. SetTriggers is registered twice on purpose: one
// method takes hashes and the other names, and they differ in their argument type.
void SyncPlayer::RegisterRemoteMethods() {
    using netplay::RemoteMethods;
    RemoteMethods::Register<SyncPlayer>("SetTriggers", &SyncPlayer::SetTriggersHashes);
    RemoteMethods::Register<SyncPlayer>("SetTriggers", &SyncPlayer::SetTriggersNames);
    RemoteMethods::Register<SyncPlayer>("ResetTriggers", &SyncPlayer::ResetTriggers);
    RemoteMethods::Register<SyncPlayer>("CrossFadeInFixedTime", &SyncPlayer::CrossFadeInFixedTime);
    RemoteMethods::Register<SyncPlayer>("NetworkJump", &SyncPlayer::NetworkJump);
    RemoteMethods::Register<SyncPlayer>("UseRigidBodyGravity", &SyncPlayer::UseRigidBodyGravity);
    RemoteMethods::Register<SyncPlayer>("NetworkEnterLadder", &SyncPlayer::NetworkEnterLadder);
    RemoteMethods::Register<SyncPlayer>("NetworkExitLadder", &SyncPlayer::NetworkExitLadder);
    RemoteMethods::Register<SyncPlayer>("SetAnimatorLayerWeights", &SyncPlayer::SetAnimatorLayerWeights);
    RemoteMethods::Register<SyncPlayer>("ReceiveDamage", &SyncPlayer::ReceiveDamage);
    RemoteMethods::Register<SyncPlayer>("SendDamage", &SyncPlayer::SendDamage);
    RemoteMethods::Register<SyncPlayer>("SetPositionRotation", &SyncPlayer::SetPositionRotation);
    RemoteMethods::Register<SyncPlayer>("UpdateEntrancePoint", &SyncPlayer::UpdateEntrancePoint);
    RemoteMethods::Register<SyncPlayer>("SetActiveRagdoll", &SyncPlayer::SetActiveRagdoll);
    RemoteMethods::Register<SyncPlayer>("NetworkSetActive", &SyncPlayer::NetworkSetActive);
    RemoteMethods::Register<SyncPlayer>("Item_NetworkDestroy", &SyncPlayer::Item_NetworkDestroy);
    RemoteMethods::Register<SyncPlayer>("NetworkInstantiate", &SyncPlayer::NetworkInstantiate);
    RemoteMethods::Register<SyncPlayer>("PlayerDropItem", &SyncPlayer::PlayerDropItem);
    RemoteMethods::Register<SyncPlayer>("MasterClientInstantiate", &SyncPlayer::MasterClientInstantiate);
    RemoteMethods::Register<SyncPlayer>("UpdateDeathKill", &SyncPlayer::UpdateDeathKill);
    RemoteMethods::Register<SyncPlayer>("RPC_ThrowManager_Prepare", &SyncPlayer::RPC_ThrowManager_Prepare);
    RemoteMethods::Register<SyncPlayer>("RPC_ThrowObject", &SyncPlayer::RPC_ThrowObject);
    RemoteMethods::Register<SyncPlayer>("RPC_OpenParachute", &SyncPlayer::RPC_OpenParachute);
    RemoteMethods::Register<SyncPlayer>("RPC_ExitParachute", &SyncPlayer::RPC_ExitParachute);
    RemoteMethods::Register<SyncPlayer>("ShooterWeaponShotWithPosition", &SyncPlayer::ShooterWeaponShotWithPosition);
    RemoteMethods::Register<SyncPlayer>("ShooterWeaponShot", &SyncPlayer::ShooterWeaponShot);
    RemoteMethods::Register<SyncPlayer>("ShooterWeaponEmptyClip", &SyncPlayer::ShooterWeaponEmptyClip);
    RemoteMethods::Register<SyncPlayer>("ShooterWeaponOnFinishReload", &SyncPlayer::ShooterWeaponOnFinishReload);
    RemoteMethods::Register<SyncPlayer>("ShooterWeaponOnFullPower", &SyncPlayer::ShooterWeaponOnFullPower);
    RemoteMethods::Register<SyncPlayer>("ShooterWeaponOnFinishAmmo", &SyncPlayer::ShooterWeaponOnFinishAmmo);
    RemoteMethods::Register<SyncPlayer>("ShooterWeaponReload", &SyncPlayer::ShooterWeaponReload);
    RemoteMethods::Register<SyncPlayer>("ShooterWeaponOnEnableAim", &SyncPlayer::ShooterWeaponOnEnableAim);
    RemoteMethods::Register<SyncPlayer>("ShooterWeaponOnDisableAim", &SyncPlayer::ShooterWeaponOnDisableAim);
    RemoteMethods::Register<SyncPlayer>("ShooterWeaponOnChangerPowerCharger", &SyncPlayer::ShooterWeaponOnChangerPowerCharger);
    RemoteMethods::Register<SyncPlayer>("DestroyArrow", &SyncPlayer::DestroyArrow);
    RemoteMethods::Register<SyncPlayer>("SetArrowPositionRotation", &SyncPlayer::SetArrowPositionRotation);
}

// Finds the controller that OnStart and the setup steps build on, and gives the input component
// the same one. A missing item manager is only warned about; later uses test for it.
void SyncPlayer::OnCreate() {
    tpc_ = Get<kit::CharacterController>();
    if (const auto input = Get<kit::ThirdPersonInput>(); input && tpc_) input->controller = tpc_;
    if (!Get<kit::ItemManager>()) {
        base::Log::Warning(kContext, "You don't have a vItemManager component attached. That means you won't be able "
                                     "to sync items across the network.");
    }
}

// The order matters: the lookups come first because both setup paths use the controller and
// animator found here, and started_ comes last because OnFrame does nothing until it is set.
void SyncPlayer::OnStart() {
    const engine::Transform& t = Owner()->GetTransform();
    // The target pose starts at the character's own place, so a copy stays where it was created
    // until the first streamed pose arrives.
    realPos = t.Position();
    realRot = t.Rotation();
    view_ = netplay::Network::ViewOf(*this);
    animator_ = tpc_ && tpc_->animator ? tpc_->animator : Get<engine::Animator>();
    parachute_ = FindInChildren<kit::ParachuteController>(true);
    _vThrowManager = FindInChildren<MP_vThrowManager>(true);
    _vParachuteController = FindInChildren<MP_vParachuteController>(true);
    // The role is read once. Later frames go by this stored value, while the two sending switches
    // ask the view anew.
    owner_ = view_ && view_->OwnedHere();
    // Hits show where they land on every client, on the own character and on copies alike.
    if (const auto particle = FindInChildren<kit::HitDamageParticle>(true)) particle->SetEnabled(true);
    if (owner_) {
        SetUpOwner();
        // The local player's new character ends a respawn under way.
        if (const engine::Ref<PlayerRespawn> respawn = engine::FindObjectOfType<PlayerRespawn>(true)) {
            respawn->SetRespawnState(false);
        }
    } else {
        SetUpCopy();
    }
    BuildAnimatorParamsDict();
    started_ = true;
}

// Only the owner attaches these listeners. A copy that also listened would send the events it
// merely replays back to the room.
void SyncPlayer::SetUpOwner() {
    SetBodyParts(true);
    if (animator_) {
        for (const char* name : kRequiredParams) {
            const auto* controller = animator_->Runtime().Controller();
            const bool found = controller && std::any_of(controller->parameters.begin(), controller->parameters.end(),
                                                         [name](const auto& p) { return p.name == name; });
            if (!found) {
                base::Log::Error(kContext, "You appear to be using the basic controller. This controller is missing "
                                           "animation parameters that are required for this script to work. Please "
                                           "change this to a melee controller at the very LEAST.");
                // One missing parameter is enough for the message, so it is logged once and not
                // for each name.
                break;
            }
        }
        // The streamed values are read from this animator, so it has to keep running even while
        // the character is out of view.
        animator_->SetCullingMode(engine::AnimatorCullingMode::AlwaysAnimate);
    }
    const engine::Ref<SyncPlayer> self(this);
    if (tpc_) tpc_->jumped.AddListener(self, &SyncPlayer::Jump);
    if (const auto items = Get<kit::ItemManager>()) items->itemDropped.AddListener(self, &SyncPlayer::OnDropItem);
    if (const auto ragdoll = Owner()->FindInChildren<kit::Ragdoll>(true)) {
        ragdoll->activated.AddListener(self, &SyncPlayer::NetworkActiveRagdoll);
    }
}

void SyncPlayer::Jump() {
    if (!view_ || !tpc_) return;
    // The squared length is compared, so the limit is a length of about 0.32: an input of 0.3
    // gives 0.09 and counts as standing, one of 0.4 gives 0.16 and plays the moving jump.
    const bool standing = glm::dot(tpc_->moveInput, tpc_->moveInput) < 0.1f;
    (void)view_->Rpc("NetworkJump", net::room::Target::Others, standing ? "Jump" : "JumpMove", 0.1f);
    // NetworkJump switches gravity off on the copies, and this routine sends the call that
    // switches it on again.
    StartRoutine(WaitForLand());
}

// Waits until the controller no longer reports a jump. A controller that has gone ends the wait
// too; otherwise the routine would go on waiting for a landing that cannot come.
engine::Routine SyncPlayer::WaitForLand() {
    const auto landed = [this] { return !tpc_ || !tpc_->jumping; };
    co_await engine::Until(landed);
    if (view_) (void)view_->Rpc("UseRigidBodyGravity", net::room::Target::Others, true);
}

// Runs when the local ragdoll starts: the body parts become solid, the others are told, and
// ragdolled_ makes OnFrame watch for the end.
void SyncPlayer::NetworkActiveRagdoll() {
    if (!view_) return;
    ragdolled_ = true;
    SetBodyParts(false);
    (void)view_->Rpc("SetActiveRagdoll", net::room::Target::Others, true);
}

void SyncPlayer::NetworkDisableRagdoll() {
    SetBodyParts(false);
    if (view_) (void)view_->Rpc("SetActiveRagdoll", net::room::Target::Others, false);
}

void SyncPlayer::SetBodyParts(bool isTrigger) {
    using B = engine::HumanBone;
    // The character package's order, hips twice; bones this rig lacks are skipped.
    static constexpr B kBones[] = {B::Hips,          B::LeftUpperLeg,  B::LeftLowerLeg,  B::LeftUpperArm, B::LeftLowerArm,
                                   B::LeftShoulder,  B::LeftHand,      B::LeftFoot,      B::RightUpperLeg, B::RightLowerLeg,
                                   B::RightUpperArm, B::RightLowerArm, B::RightShoulder, B::RightHand,     B::RightFoot,
                                   B::Spine,         B::Chest,         B::Neck,          B::Head,          B::Hips};
    if (!animator_) return;
    for (B bone : kBones) SetBodyPart(animator_->GetBone(bone), isTrigger);
}

// Sets one bone's collider as a trigger, which lets things pass, or as solid. Hit boxes are left
// alone because their receiver manages them as such, and a bone without a collider is skipped.
// Repeating a call changes nothing, so the hips may safely appear twice in the list.
void SyncPlayer::SetBodyPart(const engine::Ref<engine::SceneObject>& bone, bool isTrigger) {
    if (!bone) return;
    const engine::Ref<kit::DamageReceiver> receiver = bone->Get<kit::DamageReceiver>();
    if (receiver && receiver->isHitBox) return;
    const engine::Ref<engine::Collider> collider = bone->Get<engine::Collider>();
    if (!collider) return;
    collider->SetEnabled(true);
    collider->SetTrigger(isTrigger);
}

// Searches only after the fixed step, so an inventory that was added meanwhile is found too.
engine::Routine SyncPlayer::WaitToDisable() {
    co_await engine::NextFixedStep{};
    const engine::Ref<kit::Inventory> inventory = FindInChildren<kit::Inventory>(true);
    if (!inventory) co_return;
    // An inventory on the character's own object goes as a component: its object is the character.
    if (inventory->Owner() == Owner()) {
        inventory->SetEnabled(false);
    } else {
        inventory->Owner()->SetActive(false);
    }
}

// Relies on OnStart having found the controller and animator. Components that are absent are
// skipped, so characters with fewer parts can use the same setup.
void SyncPlayer::SetUpCopy() {
    // A copy shows what its owner streams: no input, no locomotion decisions, no items.
    if (tpc_) {
        tpc_->isImmortal = true;
        tpc_->lockInput = true;
        tpc_->animationsOff = true;
        // Physics must not move this body: OnFrame places it, and forces would pull it away from
        // the streamed pose.
        tpc_->rigidbody.isKinematic = true;
    }
    if (const auto input = Get<kit::ThirdPersonInput>(); input && !input->RunsOnCopies()) input->SetEnabled(false);
    if (const auto hud = FindInChildren<kit::CharacterHud>(true)) {
        // The HUD's own object goes; one placed on the character itself only stops.
        if (hud->Owner() != Owner()) {
            hud->Owner()->SetActive(false);
        } else {
            hud->SetEnabled(false);
        }
    }
    if (const auto items = Get<kit::ItemManager>()) items->SetEnabled(false);
    if (const auto holders = Get<kit::WeaponHolderManager>()) holders->SetEnabled(false);
    // The owner's calls show and hide the weapons of a copy.
    if (const auto drawHide = Get<kit::MeleeDrawHide>()) drawHide->SetEnabled(false);
    StartRoutine(WaitToDisable());
    const engine::Ref<engine::SceneObject> self = Owner();
    if (!noneLocalTag.empty()) self->SetTag(noneLocalTag);
    // The layer is set in any case, whereas an empty noneLocalTag leaves the tags as they are.
    self->SetLayer(_nonAuthoritativeLayer);
    const engine::Ref<engine::SceneObject> hips = animator_ ? animator_->GetBone(engine::HumanBone::Hips) : nullptr;
    if (hips) {
        if (const auto parent = hips->GetTransform().Parent()) parent->SetLayer(_nonAuthoritativeLayer);
        if (!noneLocalTag.empty()) hips->SetTagRecursively(noneLocalTag);
    }
    if (!noneLocalTag.empty()) {
        // Receivers can sit outside the hips' branch, so each one is tagged with everything below
        // it.
        for (const auto& receiver : Owner()->FindAllInChildren<kit::DamageReceiver>(true)) {
            receiver->Owner()->SetTagRecursively(noneLocalTag);
        }
    }
    if (const auto shooter = Get<kit::ShooterManager>()) {
        // Takes the tag off the copy's ignore list, so that this shooter no longer passes over
        // objects tagged Player.
        std::erase(shooter->ignoreTags, std::string("Player"));
    }
}

// Lists the parameters that are streamed, in the controller's own order. The stream carries no
// names, so that order is the format: owner and copy need controllers with the same parameters.
// Triggers are left out because they are momentary and travel as remote calls. The list is cleared
// first, so the method can be run again.
void SyncPlayer::BuildAnimatorParamsDict() {
    animParams.clear();
    const auto* controller = animator_ ? animator_->Runtime().Controller() : nullptr;
    if (!controller) return;
    for (const engine::AnimatorParameter& p : controller->parameters) {
        switch (p.type) {
            case engine::AnimatorParameterType::Float: animParams.emplace_back(p.name, ParamType::Float); break;
            case engine::AnimatorParameterType::Int: animParams.emplace_back(p.name, ParamType::Int); break;
            case engine::AnimatorParameterType::Bool: animParams.emplace_back(p.name, ParamType::Bool); break;
            case engine::AnimatorParameterType::Trigger: break;
        }
    }
}

// Refused on a copy, where the flag comes from the owner's stream and the next message would
// overwrite it. On the owner it decides for all copies, since it is sent along.
void SyncPlayer::EnableSendingPosRot(bool on) {
    if (view_ && view_->OwnedHere()) sendPosRot = on;
}

void SyncPlayer::EnableSendingAnimations(bool on) {
    if (view_ && view_->OwnedHere()) sendAnimations = on;
}

std::int32_t SyncPlayer::GetArrowId() {
    ++arrowCount_;
    return (view_ ? Number(view_->ViewId()) : 0) + arrowCount_;
}

bool SyncPlayer::Parachuting() const { return parachute_ && parachute_->canMove; }

// The object whose pose is sent and applied: the parachute while it can be steered, otherwise the
// character. Writer and reader both ask here, so they mean the same object once the parachute flag
// agrees.
engine::Ref<engine::SceneObject> SyncPlayer::MovedObject() const {
    return Parachuting() ? parachute_->Owner() : Owner();
}

// Writes or reads one state message: parachute flag, pose flag and pose, animation flag,
// parameters, layer weights, plane flag. Values are told apart only by their position, so each
// change to one half needs the same change in the other. _syncAnimations is not sent and must be
// equal on both sides, or the reader takes layer weights for parameters. Outside a room, or with
// stopStateStream set, nothing is written or read.
void SyncPlayer::OnSerializeView(netplay::Stream& stream, bool writing) {
    if (!InRoom() || stopStateStream) return;
    if (writing) {
        stream.Write(Parachuting());
        stream.Write(sendPosRot);
        if (sendPosRot) {
            const engine::Transform& m = MovedObject()->GetTransform();
            stream.Write(m.Position());
            stream.Write(m.Rotation());
            stream.Write((realPos - lastPos) * static_cast<float>(FrameDelta()));
        }
        stream.Write(sendAnimations);
        if (sendAnimations && _syncAnimations && animator_) {
            for (const auto& [name, type] : animParams) {
                switch (type) {
                    case ParamType::Float: {
                        const float v = animator_->GetFloat(name);
                        // Small values are sent as exactly 0, so an axis at rest does not jitter
                        // on the copies: 0.03 becomes 0, 0.05 is sent unchanged.
                        stream.Write(v > -0.05f && v < 0.05f ? 0.0f : v);
                        break;
                    }
                    case ParamType::Int: stream.Write(static_cast<std::int32_t>(animator_->GetInt(name))); break;
                    case ParamType::Bool:
                        stream.Write(animator_->GetBool(name));
                        // A block must reach the others before the next hit lands.
                        if (name == "IsBlocking") {
                            if (auto* room = netplay::Network::Room()) room->FlushOutgoing();
                        }
                        break;
                }
            }
        }
        if (sendAnimations && animator_) {
            for (int layer = 0; layer < animator_->LayerCount(); ++layer) stream.Write(animator_->GetLayerWeight(layer));
        }
        stream.Write(isTravelInPlane);
        return;
    }

    // Reading: a missing or mistyped value ends this message; what was applied before stays.
    bool parachuting = false;
    if (!stream.Read(parachuting)) return;
    // Applied before the pose is read, because it decides through MovedObject which object that
    // pose will move.
    if (parachute_) parachute_->canMove = parachuting;
    // Read straight into the member: the copy takes over the owner's choice, and OnFrame leaves it
    // in place while this is false.
    if (!stream.Read(sendPosRot)) return;
    if (sendPosRot) {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 speed{0.0f};
        if (!stream.Read(position) || !stream.Read(rotation) || !stream.Read(speed)) return;
        // Checked before anything is stored. A distance that is not a number fails the comparison
        // in OnFrame, which would then place the object directly at the broken pose.
        if (!AllFinite(glm::vec4(position, 0.0f)) || !AllFinite(glm::vec4(rotation.x, rotation.y, rotation.z, rotation.w)) ||
            !AllFinite(glm::vec4(speed, 0.0f))) {
            base::Log::Error(kContext, Owner()->Name() + ": a streamed pose that is not finite was ignored");
            return;
        }
        realPos = position;
        realRot = glm::normalize(rotation);
        velocity = speed;
        if (auto* room = netplay::Network::Room()) {
            // Moves the target ahead by the time the message was under way. The absolute value
            // keeps the step forward even if the two clock readings come out in reverse order.
            realPos += velocity * static_cast<float>(std::abs(room->ServerTime() - stream.SentServerTime()));
        }
    }
    if (!stream.Read(sendAnimations)) return;
    if (sendAnimations && _syncAnimations) {
        for (const auto& [name, type] : animParams) {
            switch (type) {
                case ParamType::Float: {
                    float v = 0;
                    if (!stream.Read(v)) return;
                    // The value is taken from the stream even if the animator has gone, so that
                    // the following parameters are still read from their own places.
                    if (animator_) animator_->SetFloat(name, v);
                    break;
                }
                case ParamType::Int: {
                    std::int32_t v = 0;
                    if (!stream.Read(v)) return;
                    if (animator_) animator_->SetInt(name, v);
                    break;
                }
                case ParamType::Bool: {
                    bool v = false;
                    if (!stream.Read(v)) return;
                    if (animator_) animator_->SetBool(name, v);
                    break;
                }
            }
        }
    }
    if (sendAnimations && animator_) {
        for (int layer = 0; layer < animator_->LayerCount(); ++layer) {
            float w = 0;
            if (!stream.Read(w)) return;
            animator_->SetLayerWeight(layer, w);
        }
    }
    (void)stream.Read(isTravelInPlane);
}

// Both roles pass through the parachute and ragdoll checks, even offline. After that the owner
// only reports the start of a roll, and a copy moves towards its target pose.
void SyncPlayer::OnFrame() {
    if (!started_) return;
    engine::Transform& self = Owner()->GetTransform();
    // Holds a character that hangs below the parachute at its origin, so that moving the parachute
    // carries it along.
    if (Parachuting() && self.Parent() == parachute_->Owner()) {
        self.SetLocalPosition(glm::vec3(0.0f));
        self.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
    // Finds the end of a ragdoll by comparing the flag from its start with the controller's
    // current state. It is cleared first, so the end is sent once.
    if (ragdolled_ && tpc_ && !tpc_->ragdolled) {
        ragdolled_ = false;
        NetworkDisableRagdoll();
    }
    if (Offline()) return;
    if (owner_) {
        lastPos = realPos;
        const bool rolling = tpc_ && tpc_->rolling;
        // Sends the roll only in the frame it begins. The flag drops when the controller stops
        // rolling, which makes the next roll count as new.
        if (rolling && !sentRolling_) {
            sentRolling_ = true;
            if (sendAnimations && view_) (void)view_->Rpc("CrossFadeInFixedTime", net::room::Target::Others, "Roll", 0.1f);
        } else if (!rolling) {
            sentRolling_ = false;
        }
        return;
    }
    if (!sendPosRot) return;
    engine::Transform& moved = MovedObject()->GetTransform();
    // A gap of this size or more is jumped over instead of smoothed, as after a teleport. Under
    // the parachute the limit is wider.
    const float snap = Parachuting() ? 10.0f : 2.0f;
    if (glm::distance(moved.Position(), realPos) < snap) {
        const float dt = static_cast<float>(FrameDelta());
        // The share of the gap closed in this frame, at most all of it: with a rate of 10, a frame
        // of 0.02 s gives 0.2, so a gap of 1 unit shrinks to 0.8. A frame of 0.2 s would give 2
        // and overshoot, so it is limited to 1.
        const float p = std::clamp(dt * _positionLerpRate, 0.0f, 1.0f);
        const float r = std::clamp(dt * _rotationLerpRate, 0.0f, 1.0f);
        moved.SetPositionAndRotation(glm::mix(self.Position(), realPos, p), glm::slerp(self.Rotation(), realRot, r));
    } else {
        moved.SetPositionAndRotation(realPos, realRot);
    }
}

// ---- remote calls ------------------------------------------------------------------------------

bool SyncPlayer::FromOwner(const netplay::CallInfo& info) const {
    // A call may arrive with its copy's creation, before the start step has looked up the view.
    return SenderControls(info, view_ ? view_ : netplay::Network::ViewOf(*this));
}

// Takes the view as an argument, so that a call can also be checked against a view other than the
// character's own.
bool SyncPlayer::SenderControls(const netplay::CallInfo& info, const engine::Ref<netplay::NetView>& view) const {
    return netplay::FromController(info, view, kContext, Owner()->Name());
}

// Triggers come as calls because the streamed parameters leave them out. The hashes and names of
// an accepted call are set in the order given.
void SyncPlayer::SetTriggersHashes(const net::room::IntArray& hashes, const netplay::CallInfo& info) {
    if (!FromOwner(info) || !animator_) return;
    for (const std::int32_t hash : hashes) animator_->SetTrigger(hash);
}

void SyncPlayer::SetTriggersNames(const net::room::TextArray& names, const netplay::CallInfo& info) {
    if (!FromOwner(info) || !animator_) return;
    for (const std::string& name : names) animator_->SetTrigger(name);
}

void SyncPlayer::ResetTriggers(const net::room::TextArray& names, const netplay::CallInfo& info) {
    if (!FromOwner(info) || !animator_) return;
    for (const std::string& name : names) animator_->ResetTrigger(name);
}

void SyncPlayer::CrossFadeInFixedTime(std::string name, float seconds, const netplay::CallInfo& info) {
    if (!FromOwner(info) || !animator_) return;
    animator_->CrossFadeInFixedTime(name, seconds);
}

// The start of a jump on a copy. Gravity stays off until the owner's landing arrives as
// UseRigidBodyGravity.
void SyncPlayer::NetworkJump(std::string name, float seconds, const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    if (tpc_) tpc_->useGravity = false;
    if (animator_) animator_->CrossFadeInFixedTime(name, seconds);
}

void SyncPlayer::UseRigidBodyGravity(bool on, const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    if (tpc_) tpc_->useGravity = on;
}

// Gravity is off on the ladder and comes back with NetworkExitLadder, so the two calls belong
// together. An empty name changes gravity alone and plays no animation.
void SyncPlayer::NetworkEnterLadder(std::string name, const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    if (tpc_) tpc_->useGravity = false;
    if (animator_ && !name.empty()) animator_->CrossFadeInFixedTime(name, 0.1f);
}

void SyncPlayer::NetworkExitLadder(std::string name, const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    if (tpc_) tpc_->useGravity = true;
    if (animator_ && !name.empty()) animator_->CrossFadeInFixedTime(name, 0.1f);
}

// Does nothing with the call; the layer weights reach the copies through OnSerializeView.
void SyncPlayer::SetAnimatorLayerWeights(std::int32_t, float) {}

void SyncPlayer::ReceiveDamage(std::string damage, float ownerHealth, const netplay::CallInfo& info) {
    // Only the owner reports its own health; anyone else could set it at will.
    if (!FromOwner(info) || !tpc_) return;
    const std::optional<SerializedDamage> hit = SerializedDamage::FromJson(damage);
    if (!hit) return;
    if (!std::isfinite(ownerHealth)) {
        base::Log::Error(kContext, "ReceiveDamage with a health that is not a number was ignored");
        return;
    }
    // Limited first, because converting a value outside the range of int is undefined; 1e9 fits.
    // Rounding is to the nearest whole number, with halves going to the even one in the default
    // mode: 72.5 becomes 72 and 73.5 becomes 74.
    const double rounded = std::nearbyint(std::clamp(static_cast<double>(ownerHealth), -1e9, 1e9));
    tpc_->ChangeHealth(static_cast<int>(rounded));
    if (view_ && view_->ViewId() != netplay::ViewId{hit->receiverViewId}) {
        kit::Damage d = hit->TovDamage();
        tpc_->TakeDamage(d);
    }
}

// Called by the one who dealt the hit and not by this character's owner, so FromOwner would be the
// wrong test here. The sender is checked against the view named in the record instead.
void SyncPlayer::SendDamage(std::string damage, const netplay::CallInfo& info) {
    if (!tpc_) return;
    const std::optional<SerializedDamage> hit = SerializedDamage::FromJson(damage);
    if (!hit) return;
    // The hit must name its caller's own character as the attacker: a member cannot hurt
    // another in someone else's name, nor without one.
    const engine::Ref<netplay::NetView> attacker =
        hit->senderViewId == SerializedDamage::kNoView ? nullptr : netplay::Network::Find(netplay::ViewId{hit->senderViewId});
    if (!attacker || attacker->Controller() != info.sender) {
        base::Log::Error(kContext, "SendDamage on " + Owner()->Name() + " from actor " + std::to_string(Number(info.sender)) +
                                       " names an attacker it does not control; refused");
        return;
    }
    // A hit dealt by a character of this very client ends here and is not applied from the call.
    // An owned object without a SyncPlayer still goes on to deal its damage.
    if (attacker->OwnedHere() && attacker->Get<SyncPlayer>()) return;
    kit::Damage d = hit->TovDamage();
    tpc_->TakeDamage(d);
    base::Log::Info(kContext, Owner()->Name() + " SendDamage Recived After: CurrentHealth " +
                                  std::to_string(static_cast<int>(tpc_->currentHealth)));
}

// Note the order of the arguments, rotation before position. Both are parsed and checked before
// either is applied, so a bad call leaves the old pose whole.
void SyncPlayer::SetPositionRotation(std::string rotation, std::string position, const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    const std::optional<base::Json> r = JsonObject(rotation);
    const std::optional<base::Json> p = JsonObject(position);
    if (!r || !p) {
        base::Log::Error(kContext, "SetPositionRotation with a pose that is not JSON was ignored");
        return;
    }
    const glm::vec3 pos{Axis(*p, "x", 0), Axis(*p, "y", 0), Axis(*p, "z", 0)};
    glm::quat rot(Axis(*r, "w", 1), Axis(*r, "x", 0), Axis(*r, "y", 0), Axis(*r, "z", 0));
    // A rotation of almost no length has no direction to normalise, so it is refused along with
    // values that are not finite.
    if (!AllFinite(glm::vec4(pos, 0.0f)) || !AllFinite(glm::vec4(rot.x, rot.y, rot.z, rot.w)) ||
        glm::length(rot) < 1e-6f) {
        base::Log::Error(kContext, "SetPositionRotation with a pose that is not finite was ignored");
        return;
    }
    rot = glm::normalize(rot);
    engine::Transform& t = Owner()->GetTransform();
    t.SetPosition(pos);
    t.SetRotation(rot);
    // The copy's smoothing would otherwise pull it straight back to the last streamed pose.
    if (!owner_) {
        realPos = pos;
        realRot = rot;
    }
}

// The topmost object above the character, or the character itself without a parent. The two differ
// while it hangs below something else, such as its parachute.
engine::Ref<engine::SceneObject> SyncPlayer::Root() const {
    engine::Ref<engine::SceneObject> root = Owner();
    while (const engine::Ref<engine::SceneObject> parent = root->GetTransform().Parent()) root = parent;
    return root;
}

// Passes the point's name to this client's own manager; without a manager the call has no effect.
void SyncPlayer::UpdateEntrancePoint(std::string point, const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    if (NetworkManager::networkManager) NetworkManager::networkManager->SetSpawnAtPoint(point);
}

void SyncPlayer::SetActiveRagdoll(bool active, const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    const engine::Ref<kit::Ragdoll> ragdoll = Owner()->FindInChildren<kit::Ragdoll>(true);
    if (!ragdoll) return;
    if (active) {
        ragdoll->ActivateRagdoll();
    } else {
        ragdoll->DeactivateRagdoll();
    }
}

// Switches children of one object on or off. The path leads to the parent, starting at Root, and
// the indices choose among its direct children. A path that leads nowhere ends the call without a
// retry, unlike in Item_NetworkDestroy.
void SyncPlayer::NetworkSetActive(const net::room::IntArray& path, const net::room::IntArray& indices, bool enabled,
                                  const netplay::CallInfo& info) {
    if (!FromOwner(info) || indices.empty()) return;
    const engine::Ref<engine::SceneObject> target =
        StaticMethods::FindTargetChild(std::vector<int>(path.begin(), path.end()), Root());
    if (!target) return;
    const std::vector<engine::Ref<engine::SceneObject>> children = target->GetTransform().Children();
    for (const std::int32_t i : indices) {
        // Indices that do not fit are skipped one by one: with 3 children, the list 0, 3, -1
        // changes only the first child.
        if (i >= 0 && static_cast<std::size_t>(i) < children.size()) children[static_cast<std::size_t>(i)]->SetActive(enabled);
    }
}

// Destroys items below the character. This path starts at Owner, not at Root as in
// NetworkSetActive, so a path made for one does not fit the other. A target that is not there yet
// is waited for, as the call can arrive before the character is fully built.
void SyncPlayer::Item_NetworkDestroy(const net::room::IntArray& path, const net::room::IntArray& indices,
                                     const netplay::CallInfo& info) {
    if (!FromOwner(info) || indices.empty()) return;
    const engine::Ref<engine::SceneObject> target =
        StaticMethods::FindTargetChild(std::vector<int>(path.begin(), path.end()), Owner());
    if (!target) {
        base::Log::Info(kContext, "Delay Item_NetworkDestroy RPC and wait for Player Setup");
        StartRoutine(RetryItemDestroy(path, indices, info, std::string(info.method)));
        return;
    }
    // A local copy of the list, so destroying one child cannot shift the positions that the
    // remaining indices refer to.
    const std::vector<engine::Ref<engine::SceneObject>> children = target->GetTransform().Children();
    for (const std::int32_t i : indices) {
        if (i >= 0 && static_cast<std::size_t>(i) < children.size()) engine::Destroy(children[static_cast<std::size_t>(i)]);
    }
}

// Looks for the target every 0.5 s, 10 times, and gives up without a message after about 5
// seconds. All arguments are values, since the routine goes on after the call that brought them
// has ended.
engine::Routine SyncPlayer::RetryItemDestroy(net::room::IntArray path, net::room::IntArray indices, netplay::CallInfo info,
                                             std::string method) {
    info.method = method;  // the view into the call's own text does not outlive it
    const std::vector<int> tree(path.begin(), path.end());
    for (int check = 0; check < 10; ++check) {
        co_await engine::Seconds(0.5);
        if (StaticMethods::FindTargetChild(tree, Owner())) {
            // The handler runs again from the top, including its check of the sender. The target
            // was found just before, so this does not start another round of waiting.
            Item_NetworkDestroy(path, indices, info);
            co_return;
        }
    }
}

}  // namespace game
