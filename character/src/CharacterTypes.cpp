/*
 * Gives an archive named access to the fields and methods of the kit's data types and components,
 * and enters the component and asset classes in the engine's registry. Each Serialize function
 * hands over pairs of a string key and a member, in the order written; CharacterController and
 * AIShooterController run their base class's function first, so they carry its entries as well.
 * RegisterCharacterTypes ties each class to a name and then adds the behaviour nodes. All of that
 * sits behind a single once flag, so callers may repeat the call without registering anything
 * twice.
 */
#include <character/CharacterTypes.h>

#include <character/AICombatController.h>
#include <character/AIShooterController.h>
#include <character/AIShooterManager.h>
#include <character/BehaviourGraph.h>
#include <character/BehaviourGraphController.h>
#include <character/CharacterController.h>
#include <character/CharacterHud.h>
#include <character/DamageReceiver.h>
#include <character/GenericAction.h>
#include <character/Inventory.h>
#include <character/ItemManager.h>
#include <character/ThirdPersonInput.h>
#include <character/ShooterWeapon.h>
#include <character/SimpleTrigger.h>
#include <character/Projectile.h>
#include <character/ShooterManager.h>
#include <character/MeleeWeapon.h>
#include <character/MeleeManager.h>
#include <character/MeleeCombatInput.h>
#include <character/MeleeDrawHide.h>
#include <character/ShooterMeleeInput.h>
#include <character/WeaponHolder.h>
#include <character/AimCanvas.h>
#include <character/Explosive.h>
#include <character/HeadTrack.h>
#include <character/HitDamageParticle.h>
#include <character/HitMarker.h>
#include <character/MousePositionTracker.h>
#include <character/ParachuteController.h>
#include <character/ThirdPersonCamera.h>
#include <character/ThrowManager.h>

#include <engine/content/ComponentRegistry.h>

#include <mutex>

namespace kit {

// The key is plain text, separate from the C++ identifier. Renaming a member leaves the key as it
// was, while editing the string changes the name the archive sees.
void ItemAttribute::Serialize(engine::Archive& a) {
    a.Field("name", name);
    a.Field("value", value);
}

// ItemCollection::CollectItems passes records of this type one by one to ItemManager::AddItem, so
// the values set here are the ones a collector is handed.
void ItemReference::Serialize(engine::Archive& a) {
    a.Field("id", id);
    a.Field("name", name);
    a.Field("amount", amount);
    a.Field("attributes", attributes);
    a.Field("equipAreaIndex", equipAreaIndex);
    a.Field("autoEquip", autoEquip);
    a.Field("addToEquipArea", addToEquipArea);
}

// Like ItemAttribute, ItemReference, Capsule and EquipSlot, this type has no entry in
// RegisterCharacterTypes, so it is not among the names registered there.
void LocomotionSettings::Serialize(engine::Archive& a) {
    a.Field("walkSpeed", walkSpeed);
    a.Field("runningSpeed", runningSpeed);
    a.Field("sprintSpeed", sprintSpeed);
    a.Field("walkByDefault", walkByDefault);
    a.Field("rotateWithCamera", rotateWithCamera);
}

void CharacterController::Capsule::Serialize(engine::Archive& a) {
    a.Field("radius", radius);
    a.Field("height", height);
    a.Field("crouchHeight", crouchHeight);
    a.Field("isTrigger", isTrigger);
}

// CharacterController::Serialize calls this before adding its own entries. A field added here
// therefore shows up for characters too, and its key should differ from every key used there.
void HealthController::Serialize(engine::Archive& a) {
    a.Field("maxHealth", maxHealth);
    a.Field("currentHealth", currentHealth);
    a.Field("isImmortal", isImmortal);
    a.Field("healthRecovery", healthRecovery);
    a.Field("healthRecoveryDelay", healthRecoveryDelay);
    // The methods are handed over as member pointers under a name; they are not called here.
    a.Method("ResetHealth", &HealthController::ResetHealth);
    a.Method("ChangeHealth", &HealthController::ChangeHealth);
    a.Method("AddHealth", &HealthController::AddHealth);
}

void CharacterController::Serialize(engine::Archive& a) {
    // Without this call maxHealth, currentHealth, ResetHealth and the other health entries would
    // be absent for characters. Running it first also puts them ahead of the fields below.
    HealthController::Serialize(a);
    a.Field("hasBody", hasBody);
    a.Field("capsule", capsule);
    a.Field("capsuleLayer", capsuleLayer);
    // The mask goes through as its raw bits, but under the plain key groundMask.
    // AICombatController and Explosive hand over their layer masks the same way.
    a.Field("groundMask", groundMask.bits);
    a.Field("capsuleCollider", capsuleCollider);
    a.Field("animator", animator);
    a.Field("useGravity", useGravity);
    a.Field("gravity", gravity);
    a.Field("stepOffset", stepOffset);
    a.Field("slopeLimit", slopeLimit);
    a.Field("groundCheckEnabled", groundCheckEnabled);
    a.Field("groundDistanceTolerance", groundDistanceTolerance);
    a.Field("freeMove", freeMove);
    a.Field("strafeMove", strafeMove);
    a.Field("freeTurnSpeed", freeTurnSpeed);
    a.Field("strafeTurnSpeed", strafeTurnSpeed);
    a.Field("crouchSpeed", crouchSpeed);
    a.Field("jumpHeight", jumpHeight);
    a.Field("airSpeed", airSpeed);
    a.Field("airSmooth", airSmooth);
    a.Field("rollSpeed", rollSpeed);
    a.Field("rollDuration", rollDuration);
    a.Field("deathBehaviour", deathBehaviour);
    a.Field("maxStamina", maxStamina);
    a.Field("currentStamina", currentStamina);
    a.Field("staminaRecovery", staminaRecovery);
    a.Field("sprintStamina", sprintStamina);
    a.Field("jumpStamina", jumpStamina);
    a.Field("rollStamina", rollStamina);
    a.Field("rollRotationSpeed", rollRotationSpeed);
    a.Field("rollUseGravity", rollUseGravity);
    a.Field("rollUseGravityTime", rollUseGravityTime);
    a.Field("timeToRollAgain", timeToRollAgain);
    a.Field("jumpTimer", jumpTimer);
    a.Field("extraGravity", extraGravity);
    a.Field("limitFallVelocity", limitFallVelocity);
    a.Field("ragdollVelocity", ragdollVelocity);
    a.Field("fallDamageMinHeight", fallDamageMinHeight);
    a.Field("fallDamageMinVerticalVelocity", fallDamageMinVerticalVelocity);
    a.Field("fallDamage", fallDamage);
    a.Field("groundMinDistance", groundMinDistance);
    a.Field("groundMaxDistance", groundMaxDistance);
    a.Field("slideDownVelocity", slideDownVelocity);
    a.Field("slideSidewaysVelocity", slideSidewaysVelocity);
    a.Field("slideEnterTime", slideEnterTime);
    a.Field("stepOffsetMaxHeight", stepOffsetMaxHeight);
    a.Field("stepOffsetMinHeight", stepOffsetMinHeight);
    a.Field("stepOffsetDistance", stepOffsetDistance);
    // Run-time state such as ragdolled, rolling, inCustomAction, lockInput and actionState, which
    // Ragdoll and GenericAction read or write, is not among the fields above, so this function
    // does not hand it to the archive.
    a.Method("Jump", &CharacterController::Jump);
    a.Method("CrouchToggle", &CharacterController::CrouchToggle);
    a.Method("MarkAlive", &CharacterController::MarkAlive);
    a.Method("EndCustomAction", &CharacterController::EndCustomAction);
}

void ThirdPersonInput::Serialize(engine::Archive& a) {
    a.Field("controller", controller);
    a.Field("lockCameraInput", lockCameraInput);
    a.Field("invertCameraX", invertCameraX);
    a.Field("invertCameraY", invertCameraY);
    a.Field("cameraSensitivity", cameraSensitivity);
    a.Field("minPitch", minPitch);
    a.Field("maxPitch", maxPitch);
    a.Field("tpCamera", tpCamera);
    a.Method("ResetCameraAngle", &ThirdPersonInput::ResetCameraAngle);
}

void ItemManager::Serialize(engine::Archive& a) {
    a.Field("itemListPath", itemListPath);
    a.Field("inventory", inventory);
    a.Method("DestroyAllItems", &ItemManager::DestroyAllItems);
    a.Method("CancelItemUsage", &ItemManager::CancelItemUsage);
}

void AmmoManager::Serialize(engine::Archive& a) {
    a.Field("ammoIds", ammoIds);
    a.Field("itemManager", itemManager);
}

void Inventory::Serialize(engine::Archive& a) {
    a.Field("areas", areas);
    a.Field("itemManager", itemManager);
    a.Field("canEquip", canEquip);
    a.Method("Close", &Inventory::Close);
    a.Method("ReloadGameStep", &Inventory::ReloadGameStep);
}

void EquipSlot::Serialize(engine::Archive& a) {
    a.Field("itemTypes", itemTypes);
    a.Field("isValid", isValid);
    a.Field("selectable", selectable);
}

void EquipArea::Serialize(engine::Archive& a) {
    a.Field("slots", slots);
    a.Method("SelectNext", &EquipArea::SelectNext);
    a.Method("SelectPrevious", &EquipArea::SelectPrevious);
}

void GenericAction::Serialize(engine::Archive& a) {
    // May be left empty: GenericAction then looks for a CharacterController on its own object, and
    // with neither present it starts actions without checking a body. The current action and the
    // nearby triggers are run-time state and are not listed.
    a.Field("controller", controller);
    a.Method("CancelAction", &GenericAction::CancelAction);
}

void TriggerGenericAction::Serialize(engine::Archive& a) {
    a.Field("actionName", actionName);
    // Zero or less makes the action run inside StartAction itself; a positive value schedules it
    // that many seconds later.
    a.Field("pressActionDelay", pressActionDelay);
    a.Field("playAnimation", playAnimation);
    // Zero leaves the character's actionState alone when the action starts. A nonzero value is
    // copied to the character at the start and goes back to 0 when the action is done or
    // cancelled.
    a.Field("actionState", actionState);
    a.Field("destroyAfter", destroyAfter);
    // Counts only when destroyAfter is true, where DoAction passes it as the delay for destroying
    // the trigger's owner. CancelAction does not use it.
    a.Field("destroyDelay", destroyDelay);
    // When true, GenericAction tries to start the action as soon as it enters the trigger, without
    // a separate StartAction call.
    a.Field("autoAction", autoAction);
}

// CollectItems empties this list when a pile is taken, so an archive written after the pickup no
// longer sees the records. The listener handle is not listed, as OnCreate obtains a new one.
void ItemCollection::Serialize(engine::Archive& a) { a.Field("items", items); }

// Hands over nothing. The event entries are made in code through GetOrAdd and hold callbacks, so
// this function does not carry listeners over to a loaded copy.
void AnimatorEventReceiver::Serialize(engine::Archive&) {}

// Names no fields, yet the class is still registered below and can be referred to by name like the
// others.
void CharacterHud::Serialize(engine::Archive&) {}

void MeleeDrawHide::Serialize(engine::Archive& a) {
    a.Field("hideDelay", hideDelay);
    a.Field("input", input);
}

void HitDamageParticle::Serialize(engine::Archive& a) {
    a.Field("effect", effect);
    a.Field("lifeTime", lifeTime);
    a.Field("health", health);
}

void DamageReceiver::Serialize(engine::Archive& a) {
    // When set, the search for a health component starts at this object instead of the receiver's
    // own, so a part outside the character's tree can still pass its hits on.
    a.Field("overrideTarget", overrideTarget);
    a.Field("isHitBox", isHitBox);
}

// Gives the archive two callable methods and no fields, so active_, which tells whether the
// ragdoll is on, does not pass through here.
void Ragdoll::Serialize(engine::Archive& a) {
    a.Method("ActivateRagdoll", &Ragdoll::ActivateRagdoll);
    a.Method("DeactivateRagdoll", &Ragdoll::DeactivateRagdoll);
}

void WeaponHolder::Serialize(engine::Archive& a) {
    a.Field("holderObject", holderObject);
    a.Field("weaponObject", weaponObject);
    a.Field("itemId", itemId);
}

void WeaponHolderManager::Serialize(engine::Archive& a) {
    a.Field("holders", holders);
    a.Field("inventory", inventory);
}

void WaypointArea::Serialize(engine::Archive& a) {
    a.Field("waypoints", waypoints);
    a.Field("stayTime", stayTime);
}

void BehaviourGraphController::Serialize(engine::Archive& a) {
    a.Field("graph", graph);
    a.Field("startOnStart", startOnStart);
    a.Method("Start", &BehaviourGraphController::Start);
    a.Method("Stop", &BehaviourGraphController::Stop);
}

// AIShooterController::Serialize begins with this function, so a key added here should not repeat
// one that it adds for shooting.
void AICombatController::Serialize(engine::Archive& a) {
    a.Field("controller", controller);
    a.Field("detectionPoint", detectionPoint);
    a.Field("eyeHeight", eyeHeight);
    a.Field("targetHeight", targetHeight);
    a.Field("detectTags", detectTags);
    a.Field("detectLayers", detectLayers.bits);
    a.Field("obstacleLayers", obstacleLayers.bits);
    a.Field("maxDetectDistance", maxDetectDistance);
    a.Field("viewAngle", viewAngle);
    a.Field("findTargetInterval", findTargetInterval);
    a.Field("lookForOtherTargets", lookForOtherTargets);
    a.Field("fixedTarget", fixedTarget);
    a.Field("findByDistance", findByDistance);
    a.Field("overlapBufferSize", overlapBufferSize);
    a.Field("isFindOtherTeamPlayer", isFindOtherTeamPlayer);
    a.Field("playerTeamId", playerTeamId);
    a.Field("agentLeash", agentLeash);
    a.Field("attackDistance", attackDistance);
    a.Field("attackInterval", attackInterval);
    a.Field("waypointArea", waypointArea);
    a.Method("RemoveCurrentTarget", &AICombatController::RemoveCurrentTarget);
    a.Method("StopMoving", &AICombatController::StopMoving);
    a.Method("ResetAttackTriggers", &AICombatController::ResetAttackTriggers);
}

void AIShooterController::Serialize(engine::Archive& a) {
    // Brings in the detection, leash and attack settings together with methods such as StopMoving.
    // Without it a shooter would expose just the six fields below.
    AICombatController::Serialize(a);
    a.Field("shooterManager", shooterManager);
    a.Field("minTimeShooting", minTimeShooting);
    a.Field("maxTimeShooting", maxTimeShooting);
    a.Field("minTimeWaiting", minTimeWaiting);
    a.Field("maxTimeWaiting", maxTimeWaiting);
    a.Field("shootAngle", shootAngle);
}

void AIShooterManager::Serialize(engine::Archive& a) {
    // This key starts with a capital, unlike the other field keys here. It has to keep that
    // spelling for the archive to go on seeing the same name.
    a.Field("AimAccuracyRadius", AimAccuracyRadius);
    a.Field("reloadId", reloadId);
    a.Field("leftWeapon", leftWeapon);
    a.Field("rightWeapon", rightWeapon);
    a.Method("ReloadWeapon", &AIShooterManager::ReloadWeapon);
}

// Declared here so that the lambda below can call it without a header. The declaration must stay
// in namespace kit with the same signature as the definition, or the mismatch shows up only when
// linking.
void RegisterKitBehaviourNodes();

// May be called repeatedly and from several threads: the first caller runs the list while
// concurrent ones wait for it to finish. If the lambda throws, the flag stays unset and the next
// call starts again from the top. Nothing reached from the lambda may call this function, because
// it would wait on itself.
void RegisterCharacterTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        using engine::ComponentRegistry;
        // The one entry whose name differs from its class: the name HealthController stands for
        // BasicHealthController. The components here look up the HealthController type, so the two
        // names are not interchangeable in code.
        ComponentRegistry::Register<BasicHealthController>("HealthController");
        ComponentRegistry::Register<CharacterController>("CharacterController");
        ComponentRegistry::Register<ThirdPersonInput>("ThirdPersonInput");
        ComponentRegistry::Register<ItemManager>("ItemManager");
        ComponentRegistry::Register<AmmoManager>("AmmoManager");
        ComponentRegistry::Register<Inventory>("Inventory");
        ComponentRegistry::Register<EquipArea>("EquipArea");
        ComponentRegistry::Register<GenericAction>("GenericAction");
        ComponentRegistry::Register<TriggerGenericAction>("TriggerGenericAction");
        ComponentRegistry::Register<ItemCollection>("ItemCollection");
        ComponentRegistry::Register<SimpleTrigger>("SimpleTrigger");
        ComponentRegistry::Register<AnimatorEventReceiver>("AnimatorEventReceiver");
        ComponentRegistry::Register<DamageReceiver>("DamageReceiver");
        ComponentRegistry::Register<Ragdoll>("Ragdoll");
        ComponentRegistry::Register<WeaponHolder>("WeaponHolder");
        ComponentRegistry::Register<WeaponHolderManager>("WeaponHolderManager");
        ComponentRegistry::Register<ThrowManager>("ThrowManager");
        ComponentRegistry::Register<Explosive>("Explosive");
        ComponentRegistry::Register<ParachuteController>("ParachuteController");
        ComponentRegistry::Register<Footstep>("Footstep");
        ComponentRegistry::Register<ThirdPersonCamera>("ThirdPersonCamera");
        // Goes through RegisterAsset instead of Register, as does BehaviourGraph near the end; the
        // remaining classes in the list are registered as components.
        ComponentRegistry::RegisterAsset<ThirdPersonCameraStates>("ThirdPersonCameraStates");
        ComponentRegistry::Register<AimCanvas>("AimCanvas");
        ComponentRegistry::Register<HitMarker>("HitMarker");
        ComponentRegistry::Register<HeadTrack>("HeadTrack");
        ComponentRegistry::Register<AIHeadTrack>("AIHeadTrack");
        ComponentRegistry::Register<MousePositionTracker>("MousePositionTracker");
        ComponentRegistry::Register<ShooterWeapon>("ShooterWeapon");
        ComponentRegistry::Register<Projectile>("Projectile");
        ComponentRegistry::Register<ShooterManager>("ShooterManager");
        ComponentRegistry::Register<MeleeWeapon>("MeleeWeapon");
        ComponentRegistry::Register<MeleeManager>("MeleeManager");
        ComponentRegistry::Register<MeleeCombatInput>("MeleeCombatInput");
        ComponentRegistry::Register<MeleeDrawHide>("MeleeDrawHide");
        ComponentRegistry::Register<CharacterHud>("CharacterHud");
        ComponentRegistry::Register<HitDamageParticle>("HitDamageParticle");
        ComponentRegistry::Register<ShooterMeleeInput>("ShooterMeleeInput");
        ComponentRegistry::Register<WaypointArea>("WaypointArea");
        ComponentRegistry::Register<BehaviourGraphController>("BehaviourGraphController");
        ComponentRegistry::Register<AICombatController>("AICombatController");
        // Has its own line although AICombatController is already registered, since each line ties
        // one class to one name. A new derived component needs a line as well.
        ComponentRegistry::Register<AIShooterController>("AIShooterController");
        ComponentRegistry::Register<AIShooterManager>("AIShooterManager");
        ComponentRegistry::RegisterAsset<BehaviourGraph>("BehaviourGraph");
        // Called inside the lambda so that the nodes share the once flag; moved outside, it would
        // run on every call of RegisterCharacterTypes.
        RegisterKitBehaviourNodes();
    });
}

}  // namespace kit
