/*
 * Turns a player's aiming, shooting and melee input into calls and values the other clients can
 * replay. On the owner each frame starts a routine that looks for a trigger press or release,
 * waits until the manager reports the shot, and sends it with the clip count, aim point and gun
 * path. A copy stores that call and normally fires from its own next frame. Aim state, IK weights
 * and reload flags follow in the stream, written and read in one fixed order. Weak and strong
 * attacks go out as animator triggers before the kit acts on them.
 */
#include <game/player/Shooter/MP_vShooterMeleeInput.h>

#include <game/core/GameManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/multiplayer/Core/StaticMethods.h>
#include <game/multiplayer/Objects/Shooter/MP_ShooterWeapon.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/player/PlayerTargetAutoShoot/PlayerTargetBaseExtension.h>
#include <game/player/Shooter/MP_vShooterManager.h>

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>
#include <netplay/Network.h>

#include <net/room/RoomClient.h>

#include <cmath>
#include <string>
#include <vector>

namespace game {

namespace {

constexpr const char* kContext = "MP_vShooterMeleeInput";

// False as soon as one component is NaN or infinite. Vectors from the network pass through this
// before they are stored.
bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void MP_vShooterMeleeInput::Serialize(engine::Archive& a) {
    kit::ShooterMeleeInput::Serialize(a);
}

void MP_vShooterMeleeInput::RegisterRemoteMethods() {
    // SendTrigger calls by this same string, and its arguments must keep the order and types of
    // PullTrigger's parameters.
    netplay::RemoteMethods::Register<MP_vShooterMeleeInput>("PullTrigger", &MP_vShooterMeleeInput::PullTrigger);
}

bool MP_vShooterMeleeInput::IsOwner() const {
    // Before OnStart has set pv the view is looked up directly. With no view at all this is false,
    // so the copy's paths run.
    const engine::Ref<netplay::NetView> view = pv ? pv : netplay::Network::ViewOf(*this);
    return view && view->OwnedHere();
}

void MP_vShooterMeleeInput::OnCreate() {
    kit::ShooterMeleeInput::OnCreate();
    if (!_shooterManager) _shooterManager = Get<MP_vShooterManager>();
    // Gives the kit's own pointer the networked manager, but only if nothing has set it yet.
    if (!shooterManager) shooterManager = _shooterManager;
}

void MP_vShooterMeleeInput::OnStart() {
    pv = Get<netplay::NetView>();
    if (!_shooterManager) _shooterManager = Get<MP_vShooterManager>();
    if (!controller) controller = Get<kit::CharacterController>();
    // Taken before the equip listeners exist, since ActiveAim overwrites alwaysAim. It is the
    // value to return to when there is no manager to ask.
    configuredAlwaysAim_ = alwaysAim;
    MakeAimAngleReference();
    if (!headTrack) headTrack = Owner()->FindInChildren<kit::HeadTrack>(true);
    if (!aimCanvas) aimCanvas = Owner()->FindInChildren<kit::AimCanvas>(true);
    // Only the owner aims with a canvas. A copy destroys the canvas object and clears the
    // reference, so nothing later reaches for it.
    if (aimCanvas) {
        if (IsOwner()) {
            aimCanvas->Init(controller);
        } else {
            engine::Destroy(aimCanvas->Owner());
            aimCanvas = {};
        }
    }
    if (const engine::Ref<kit::ItemManager> items = Get<kit::ItemManager>(); items && items->inventory) {
        // Kept so that OnDestroyed can detach from the same inventory the listeners were added to.
        inventory_ = items->inventory;
        const engine::Ref<MP_vShooterMeleeInput> self(this);
        equipListener_ = inventory_->equipped.AddListener(
            [self](const engine::Ref<kit::EquipArea>& area, const engine::Ref<kit::Item>& item) {
                if (self) self->ActiveAim(area, item);
            });
        unequipListener_ = inventory_->unequipped.AddListener(
            [self](const engine::Ref<kit::EquipArea>& area, const engine::Ref<kit::Item>& item) {
                if (self) self->DeactiveAim(area, item);
            });
    }
    StartRoutine(WaitForInitialization());
}

void MP_vShooterMeleeInput::OnDestroyed() {
    // The listeners come off while inventory_ still refers to the inventory; clearing it first
    // would leave them attached.
    if (inventory_) {
        inventory_->equipped.RemoveListener(equipListener_);
        inventory_->unequipped.RemoveListener(unequipListener_);
    }
    inventory_ = {};
    _targetWeapon = {};
    _shooterManager = {};
    currentAimPlayerTarget = {};
    aimAngleReference = {};
    headTrack = {};
    aimCanvas = {};
    pv = {};
    kit::ShooterMeleeInput::OnDestroyed();
}

void MP_vShooterMeleeInput::MakeAimAngleReference() {
    const engine::Ref<engine::SceneObject> owner = Owner();
    // Returns at once if the reference object exists, so a repeated call makes no second one.
    if (!owner || aimAngleReference) return;
    engine::Ref<engine::SceneObject> head;
    if (controller && controller->animator) head = controller->animator->GetBone(engine::HumanBone::Head);
    // Hangs under the head bone so that it moves with the head, or under the character itself when
    // the animator or bone is missing.
    aimAngleReference = engine::SceneObject::Create("aimAngleReference", head ? head : owner);
    // The tag is set only where the project defines it.
    if (engine::Tags::Current().IsDefined("Ignore Ragdoll")) aimAngleReference->SetTag("Ignore Ragdoll");
    aimAngleReference->GetTransform().SetLocalPosition(glm::vec3(0.0f));
    // World rotation, not local: the object sits at the head but starts out facing the way the
    // character does, whatever the bone's own axes are.
    aimAngleReference->GetTransform().SetRotation(owner->GetTransform().Rotation());
}

engine::Routine MP_vShooterMeleeInput::WaitForInitialization() {
    co_await engine::EndOfFrame{};
    co_await engine::EndOfFrame{};
    initialized = true;
}

// ---- frames -------------------------------------------------------------------------------

void MP_vShooterMeleeInput::OnFrame() {
    if (IsOwner()) {
        // Started before the kit's input, so a press it sees waits for the shot fired after it.
        StartRoutine(SendPulledTrigger());
        kit::ShooterMeleeInput::OnFrame();
        return;
    }
    // The copy fires first, from what PullTrigger stored, and then poses the head and arms from
    // streamed values.
    ReceivePulledTrigger();
    // The head follows where the owner aims while it holds a gun up.
    if (headTrack) {
        if (isAiming && !(controller && controller->IsDead())) {
            headTrack->SetLookPoint(aimPosition);
        } else {
            headTrack->ClearLookPoint();
        }
    }
    if (controller && controller->animator) {
        const int layer = controller->animator->GetLayerIndex("OnlyArms");
        // The weight comes from the owner's stream. A negative index means the animator has no
        // such layer, and the weight is then left alone.
        if (layer >= 0) controller->animator->SetLayerWeight(layer, onlyArmsLayerWeight);
    }
}

void MP_vShooterMeleeInput::OnFixedStep() {
    // A copy's body follows its owner's stream.
    if (IsOwner()) kit::ShooterMeleeInput::OnFixedStep();
}

// ---- triggers -----------------------------------------------------------------------------

void MP_vShooterMeleeInput::SendTrigger(bool primary, int ammo, const engine::Ref<kit::ShooterWeapon>& gun) const {
    // The path the copies need is kept by the gun's MP_ShooterWeapon, so a gun without one cannot
    // be named to them and only an error is logged.
    const engine::Ref<MP_ShooterWeapon> net = gun ? gun->Get<MP_ShooterWeapon>() : engine::Ref<MP_ShooterWeapon>();
    if (!net) {
        base::Log::Error(kContext, std::string(gun ? gun->Owner()->Name() : std::string_view("?")) +
                                       " has no MP_ShooterWeapon; its trigger is not shared");
        return;
    }
    // Must run before childTree is read below.
    net->ChildTreeCheck();
    if (!pv) return;
    const net::room::IntArray path(net->childTree.begin(), net->childTree.end());
    // The manager's point is where the last shot went, hip-fire offset included. aimPosition
    // stands in only when there is no manager.
    const glm::vec3 aim = _shooterManager ? _shooterManager->lastAimPos : aimPosition;
    (void)pv->Rpc("PullTrigger", net::room::Target::Others, primary, static_cast<std::int32_t>(ammo), aim, path);
    // The call is flushed at once, so a shot does not wait behind for other traffic.
    if (net::room::RoomClient* room = netplay::Network::Room()) room->FlushOutgoing();
}

// One of these starts every owner frame, and one that waits for a shot lives on beside the later
// ones. What they must agree on is therefore kept in members: sentTriggerRPC, awaitingShot_ and
// lastAutoShootInput.
engine::Routine MP_vShooterMeleeInput::SendPulledTrigger() {
    autoShootInput = CanAutoShoot();
    const engine::Ref<kit::ShooterWeapon> gun = CurrentWeapon();
    // Without hip fire the character has to be aiming, and a press during a reload is not sent.
    const bool mayFire = gun && _shooterManager && (_shooterManager->hipFireAllowed || isAiming) && !isReloading;
    // An emptied clip stopped the copies too (theirs follows the owner's count): no release is due.
    if (sentTriggerRPC && gun && gun->loadedRounds <= 0 && !gun->infiniteAmmo) sentTriggerRPC = false;
    // A trigger held through a reload fires again afterwards without a new press: that first
    // shot counts as one, or the copies, whose clip ran dry, would stay silent.
    const bool heldAgain = gun && gun->isAutomatic && shotInput.Held() && !sentTriggerRPC && !awaitingShot_;
    // Auto-shoot has no button events, so its press and release are found by comparing with the
    // frame before: false then true is a press, true then false a release. The old value must be
    // stored only after both tests.
    const bool pressed = shotInput.Down() || (autoShootInput && !lastAutoShootInput) || heldAgain;
    const bool released = shotInput.Up() || (!autoShootInput && lastAutoShootInput);
    lastAutoShootInput = autoShootInput;
    if (mayFire && pressed) {
        if (gun->loadedRounds > 0 || gun->emptyClickAllowed) {
            // The count from before the shot, because a copy sets its clip to it and then fires:
            // with 12 rounds loaded the copy starts from 12, not from the 11 left after the
            // owner's shot.
            _priorShotAmmot = gun->loadedRounds;
            // The routine holds its own reference across the wait, since OnDestroyed clears the
            // member. A manager that has gone ends the wait instead of leaving it open for good.
            const engine::Ref<MP_vShooterManager> manager = _shooterManager;
            const auto shotFired = [manager] { return !manager || manager->firedShot; };
            // sentTriggerRPC is still false during the wait. Without this flag each further frame
            // of a held automatic trigger would count as heldAgain and start another waiter.
            awaitingShot_ = true;
            co_await engine::Until(shotFired);
            awaitingShot_ = false;
            if (!manager) co_return;
            // The count taken before the wait may be out of date for a trigger held through a
            // reload, so it is worked out from the clip after the shot: 29 left gives 30.
            if (heldAgain) _priorShotAmmot = CurrentWeapon() ? CurrentWeapon()->loadedRounds + 1 : _priorShotAmmot;
            const engine::Ref<kit::ShooterWeapon> fired = CurrentWeapon() ? CurrentWeapon() : gun;
            // Only an automatic gun owes the copies a release. Any other gun's trigger drops by
            // itself after one shot in ReceivePulledTrigger.
            if (fired->isAutomatic) sentTriggerRPC = true;
            SendTrigger(true, _priorShotAmmot, fired);
            // Lowered only once the call is out; left raised, it would let the next press through
            // before its shot was fired.
            manager->firedShot = false;
            // The shot may come a frame after the press: a trigger let go meanwhile was not
            // seen by that frame's release test, so the release goes now.
            if (sentTriggerRPC && !shotInput.Held() && !CanAutoShoot()) {
                sentTriggerRPC = false;
                SendTrigger(false, fired->loadedRounds, fired);
            }
        }
        co_return;
    }
    // Goes only to copies that were told of an automatic press. The current count goes along, so
    // their clips end level with the owner's even if they fired more or fewer rounds.
    if (sentTriggerRPC && gun && released) {
        sentTriggerRPC = false;
        SendTrigger(false, gun->loadedRounds, gun);
        if (_shooterManager) _shooterManager->firedShot = false;
    }
}

void MP_vShooterMeleeInput::PullTrigger(bool primary, std::int32_t ammoAmount, glm::vec3 aimPos,
                                        const net::room::IntArray& childTree, const netplay::CallInfo& info) {
    const engine::Ref<netplay::NetView> view = pv ? pv : netplay::Network::ViewOf(*this);
    // A call from anyone but the controller is dropped, and so is one that arrives at the owner.
    if (!netplay::FromController(info, view, kContext, Owner()->Name()) || IsOwner()) return;
    // Checked before anything is stored, so a bad call changes neither the aim, the clip nor the
    // trigger.
    if (!Finite(aimPos) || ammoAmount < 0) {
        base::Log::Error(kContext, "PullTrigger with an aim that is not finite or a negative count was ignored");
        return;
    }
    // A release that arrives with its press, before the copy's frame fired it, fires it first:
    // every press the owner sent is one shot at least here too.
    if (!primary && primaryTrigger && pressNotFired_) ReceivePulledTrigger();
    // Set after the pending press has been fired, so that earlier shot still uses its own aim
    // point.
    if (_shooterManager) _shooterManager->lastAimPos = aimPos;
    const engine::Ref<engine::SceneObject> target =
        StaticMethods::FindTargetChild(std::vector<int>(childTree.begin(), childTree.end()), Owner());
    // If the path finds no gun, _targetWeapon keeps the earlier one and no clip is changed, but
    // the trigger state below is still taken over.
    if (const engine::Ref<kit::ShooterWeapon> gun = target ? target->Get<kit::ShooterWeapon>() : engine::Ref<kit::ShooterWeapon>()) {
        _targetWeapon = gun;
        // Held between 0 and the clip size: a count of 45 for a clip of 30 becomes 30, and a
        // negative clip size counts as 0.
        const int wanted = std::min<int>(ammoAmount, std::max(0, gun->clipSize));
        // Moves the copy's clip by the difference alone: 12 loaded and 9 wanted uses 3, while 8
        // loaded and 12 wanted adds 4.
        if (gun->loadedRounds > wanted) {
            gun->UseAmmo(gun->loadedRounds - wanted);
        } else if (gun->loadedRounds < wanted) {
            (void)gun->AddAmmo(wanted - gun->loadedRounds);
        }
    }
    primaryTrigger = primary;
    // Lets PullTrigger tell a press still waiting for its frame from one already fired. A release
    // clears it together with the trigger.
    pressNotFired_ = primary;
}

void MP_vShooterMeleeInput::ReceivePulledTrigger() {
    // A press with no gun found yet stays raised and is tried again on the next frame.
    if (!primaryTrigger || !_targetWeapon) return;
    pressNotFired_ = false;
    const engine::Ref<kit::ShooterWeapon> gun = _targetWeapon;
    if (gun->loadedRounds > 0 || gun->infiniteAmmo) {
        (void)gun->Shoot(_shooterManager ? _shooterManager->lastAimPos : aimPosition, Owner());
    } else if (gun->audioSource && gun->audioSource->Clip()) {
        // With an empty clip the gun only plays its sound. Whatever the source was playing is
        // stopped first, and the sound effects setting decides whether the clip is heard.
        gun->audioSource->Stop();
        if (GameManager::isSfxEffects()) gun->audioSource->PlayOneShot(gun->audioSource->Clip());
    }
    // An automatic gun keeps its trigger and is asked to shoot again each frame, until a release
    // arrives or the clip runs dry. Other guns get one shot for each press.
    if (!gun->isAutomatic || (gun->loadedRounds <= 0 && !gun->infiniteAmmo)) primaryTrigger = false;
}

// ---- aim targets and camera ------------------------------------------------------------------

void MP_vShooterMeleeInput::OnAimTargetUpdated(const engine::Ref<engine::Collider>& collider) {
    // Only what lies on an enemy layer can be an aim target.
    const engine::Ref<engine::Collider> hit =
        collider && collider->Owner() && enemyLayer.Contains(collider->Owner()->Layer()) ? collider : engine::Ref<engine::Collider>();
    // The target lookup is skipped while the same collider stays under the aim. An empty hit
    // always goes through, so a leftover target is cleared.
    if (hit != currentAimCollider || hit.IsNull()) {
        currentAimCollider = hit;
        const engine::Ref<PlayerTargetBase> target =
            hit ? hit->Owner()->Get<PlayerTargetBase>() : engine::Ref<PlayerTargetBase>();
        // A new target that refuses in SetTargetGetAim leaves the earlier one in place; a collider
        // without a target component clears it.
        if (!target) {
            currentAimPlayerTarget = {};
        } else if (!PlayerTargetBaseExtension::IsSameTarget(target, currentAimPlayerTarget) && target->SetTargetGetAim()) {
            currentAimPlayerTarget = target;
        }
    }
    // Asked again on every update, even for an unchanged collider, since the target's answer can
    // change while it stays in aim.
    canAutoShootCurrentAimPlayerTarget = currentAimPlayerTarget && currentAimPlayerTarget->CanAutoShoot();
}

bool MP_vShooterMeleeInput::IsCameraOwnerDead() const {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    // Without a level or a local player controller nobody counts as dead.
    return level && level->localPlayerController && level->localPlayerController->isPlayerDeath();
}

void MP_vShooterMeleeInput::ActiveAim(const engine::Ref<kit::EquipArea>&, const engine::Ref<kit::Item>& item) {
    const bool configured = _shooterManager ? _shooterManager->alwaysAiming : configuredAlwaysAim_;
    // A bow is always aimed. Equipping something else, or an empty slot, goes back to the
    // manager's setting, or to the one saved at start without a manager.
    alwaysAim = (item && item->name == "vBow") ? true : configured;
}

void MP_vShooterMeleeInput::DeactiveAim(const engine::Ref<kit::EquipArea>&, const engine::Ref<kit::Item>& item) {
    // Only taking off the bow resets the mode; removing another item must not end the aiming of a
    // bow still in hand.
    if (!item.IsNull() && item->name == "vBow") alwaysAim = _shooterManager ? _shooterManager->alwaysAiming : configuredAlwaysAim_;
}

void MP_vShooterMeleeInput::EnableScopeView() {
    if (!IsOwner()) return;
    // The input's own flag and the manager's state are both asked, and either one keeps the scope
    // closed.
    const bool reloading = isReloading || (shooterManager && shooterManager->IsReloading());
    if (reloading || isEquipping) {
        base::Log::Info(kContext, "EnableScopeView Return  _isAiming : " + std::string(isAiming ? "True" : "False") +
                                      "  isReloading : " + (reloading ? "True" : "False") +
                                      "  isEquipping : " + (isEquipping ? "True" : "False"));
        return;
    }
    kit::ShooterMeleeInput::EnableScopeView();
}

// ---- melee --------------------------------------------------------------------------------

void MP_vShooterMeleeInput::SendTriggers(const char* method, net::room::TextArray names, bool flush) const {
    // The owner test here repeats the callers' own, so a copy can never send triggers for a
    // character it does not control.
    if (!pv || !IsOwner()) return;
    (void)pv->Rpc(method, net::room::Target::Others, std::move(names));
    // Attacks ask for the flush so that the swing starts on the copies with little delay; resets
    // and recoil go out with the rest.
    if (flush) {
        if (net::room::RoomClient* room = netplay::Network::Room()) room->FlushOutgoing();
    }
}

void MP_vShooterMeleeInput::WeakAttack() {
    if (!IsOwner()) return;
    // Sent before the kit's attack runs, so the copies are told even if that call changes the
    // state here.
    SendTriggers("SetTriggers", {"WeakAttack"}, true);
    kit::ShooterMeleeInput::WeakAttack();
}

void MP_vShooterMeleeInput::StrongAttack() {
    if (!IsOwner()) return;
    SendTriggers("SetTriggers", {"StrongAttack"}, true);
    kit::ShooterMeleeInput::StrongAttack();
}

void MP_vShooterMeleeInput::ResetAttackTriggers() {
    if (!IsOwner()) return;
    SendTriggers("ResetTriggers", {"WeakAttack", "StrongAttack"}, false);
    kit::ShooterMeleeInput::ResetAttackTriggers();
}

void MP_vShooterMeleeInput::OnRecoil(int recoilId) {
    if (!IsOwner()) return;
    SendTriggers("SetTriggers", {"TriggerRecoil", "StrongAttack"}, false);
    SendTriggers("ResetTriggers", {"WeakAttack", "StrongAttack"}, false);
    kit::ShooterMeleeInput::OnRecoil(recoilId);
}

// ---- stream -------------------------------------------------------------------------------

void MP_vShooterMeleeInput::OnSerializeView(netplay::Stream& stream, bool writing) {
    if (writing) {
        // Nothing is sent until the two frame ends after start have passed.
        if (!initialized) return;
        // The reads further down take these values in exactly this order and with these types. A
        // value added, moved or removed here needs the same change there, or the later ones are
        // read from the wrong place.
        stream.Write(armAlignmentDirection);
        stream.Write(armAlignmentPosition);
        stream.Write(isAiming);
        stream.Write(isReloading);
        stream.Write(isEquipping);
        // A missing controller still writes a value, here and below, so the number of values in
        // the stream stays the same.
        stream.Write(controller ? controller->strafing : false);
        stream.Write(aimPosition);
        stream.Write(aimTimer);
        stream.Write(aimConditions);
        stream.Write(scopeViewInUse);
        stream.Write(cameraOnRightSide);
        stream.Write(onlyArmsLayerWeight);
        stream.Write(supportIKWeight);
        stream.Write(weaponIKWeight);
        stream.Write(aimWeight);
        stream.Write(lastAimDistance);
        stream.Write(controller ? controller->strafeMove.rotateWithCamera : false);
        const engine::Transform* ref = aimAngleReference ? &aimAngleReference->GetTransform() : nullptr;
        stream.Write(ref ? ref->Position() : glm::vec3(0.0f));
        // The identity rotation, with w given first.
        stream.Write(ref ? ref->Rotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        stream.Write(ref ? ref->LocalPosition() : glm::vec3(0.0f));
        stream.Write(_shooterManager ? _shooterManager->lastAimPos : glm::vec3(0.0f));
        return;
    }
    // Every value is read (so later components read theirs); each is applied once initialised,
    // and a failed read leaves the values before it applied.
    const bool apply = initialized;
    // Shared scratch values: each helper reads into one of them and hands it to its setter before
    // the next read overwrites it.
    glm::vec3 v{0.0f};
    glm::quat q{1.0f, 0.0f, 0.0f, 0.0f};
    bool b = false;
    float f = 0.0f;
    // The result tells only whether the read worked. A value that is not finite is skipped but
    // still returns true, so the reads after it go on.
    const auto vec = [&](auto&& set) {
        if (!stream.Read(v)) return false;
        if (apply && Finite(v)) set(v);
        return true;
    };
    const auto flag = [&](auto&& set) {
        if (!stream.Read(b)) return false;
        if (apply) set(b);
        return true;
    };
    const auto number = [&](auto&& set) {
        if (!stream.Read(f)) return false;
        if (apply && std::isfinite(f)) set(f);
        return true;
    };
    // The && chain runs from left to right, which gives the order of reads, and stops at the first
    // one that fails. The setters already run by then stay in effect.
    const bool ok =
        vec([&](glm::vec3 x) { _targetArmAligmentDirection = x; armAlignmentDirection = x; }) &&
        vec([&](glm::vec3 x) { _targetArmAlignmentPosition = x; armAlignmentPosition = x; }) &&
        flag([&](bool x) { isAiming = x; }) && flag([&](bool x) { isReloading = x; }) &&
        flag([&](bool x) { isEquipping = x; }) &&
        flag([&](bool x) {
            if (controller) controller->strafing = x;
        }) &&
        vec([&](glm::vec3 x) { aimPosition = x; }) && number([&](float x) { aimTimer = x; }) &&
        flag([&](bool x) { aimConditions = x; }) && flag([&](bool x) { scopeViewInUse = x; }) &&
        flag([&](bool x) { cameraOnRightSide = x; }) && number([&](float x) { onlyArmsLayerWeight = x; }) &&
        number([&](float x) { supportIKWeight = x; }) && number([&](float x) { weaponIKWeight = x; }) &&
        number([&](float x) { aimWeight = x; }) && number([&](float x) { lastAimDistance = x; }) &&
        flag([&](bool x) {
            if (controller) controller->strafeMove.rotateWithCamera = x;
        }) &&
        vec([&](glm::vec3 x) {
            // World position first; the local position read after the rotation replaces it, so the
            // final place is relative to this copy's own head bone.
            if (aimAngleReference) aimAngleReference->GetTransform().SetPosition(x);
        });
    if (!ok) return;
    if (!stream.Read(q)) return;
    // The length test keeps a quaternion of almost zero length from being normalized, which would
    // divide by about zero.
    if (apply && aimAngleReference && std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
        glm::length(q) > 1e-6f) {
        // Scaled to unit length before use: (2, 0, 0, 0) becomes (1, 0, 0, 0).
        aimAngleReference->GetTransform().SetRotation(glm::normalize(q));
    }
    (void)(vec([&](glm::vec3 x) {
               if (aimAngleReference) aimAngleReference->GetTransform().SetLocalPosition(x);
           }) &&
           vec([&](glm::vec3 x) {
               // Keeps the aim of a held automatic gun up to date between trigger calls, as
               // ReceivePulledTrigger shoots at this point each frame.
               if (_shooterManager) _shooterManager->lastAimPos = x;
           }));
}

}  // namespace game
