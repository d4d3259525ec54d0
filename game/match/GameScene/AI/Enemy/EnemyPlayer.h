#pragma once

#include <game/match/GameScene/AI/MP_vAIShooterManager.h>

#include <catalogue/ItemTypes.h>
#include <character/CharacterController.h>
#include <character/HealthController.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <netplay/NetView.h>

#include <optional>
#include <string>

namespace game {

/// A story enemy soldier, a room object of the master: every client names and registers its
/// copy, sets it up from the creation data, arms it, and on its death counts the kill for its
/// own player with the kill message and XP; the owner removes it 2 s later. Main loop only.
class EnemyPlayer : public engine::Component, public netplay::ViewCallbacks {
public:
    void Serialize(engine::Archive& a);

    std::string generatorId = "MainGenerator";
    /// The hand bone the weapon model goes under (the object itself when empty).
    engine::Ref<engine::SceneObject> weaponHandler;
    /// `None` takes the weapon of the creation data; any other keeps this one.
    catalogue::WeaponIdName currentEquipWeapon = catalogue::WeaponIdName::Pistol;
    engine::Ref<MP_vAIShooterManager> shooterManager;
    engine::Ref<engine::SceneObject> currentWeapon;
    /// Picks the female death sounds.
    bool isFemale = false;
    engine::Ref<kit::HealthController> healthController;
    kit::MoveSpeed destinationSpeed = kit::MoveSpeed::Running;
    float playerMinDistance = 10.0f;

    void OnNetworkInstantiate(netplay::NetView& view) override;
    /// Targets the local player (on the clients that received the enemy).
    void checkPlayerisAround();
    void EquipWeapon(catalogue::WeaponIdName id, float sec);
    [[nodiscard]] engine::Routine EquipingWeapon(catalogue::WeaponIdName id, float delay);
    void UnEquipCurrentWeapon();
    void OnDead(engine::Ref<engine::SceneObject> dead);
    [[nodiscard]] engine::Routine ReportingDeath();

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
    void ListenForDeath();
    std::optional<engine::ListenerId> deathListener_;
};

}  // namespace game
