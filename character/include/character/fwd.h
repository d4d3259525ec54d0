#pragma once

// Forward declarations of the kit's public types, for headers that only need the names.
namespace kit {
struct Damage;
class HealthController;
class DamageReceiver;
class Ragdoll;
class CharacterController;
class CharacterWorld;
class InputBinding;
class ThirdPersonInput;
struct Item;
struct ItemReference;
class ItemList;
class ItemManager;
class AmmoManager;
class Inventory;
class EquipArea;
struct EquipSlot;
class EquipmentDisplay;
class ItemAmountWindow;
class GenericAction;
class TriggerGenericAction;
class ItemCollection;
class AnimatorEventReceiver;
class WeaponHolder;
class WeaponHolderManager;
class ShooterWeapon;
class Projectile;
struct ProjectileLaunch;
class ShooterManager;
struct AmmoDisplay;
class MeleeWeapon;
class MeleeManager;
class MeleeCombatInput;
struct MeleeAttack;
struct MeleeHitBox;
class ShooterMeleeInput;
struct CameraStateQuery;
enum class MoveSpeed;
enum class ItemType;
enum class ShotMode;
}  // namespace kit
