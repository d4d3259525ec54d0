/*
 * Takes one enemy from its network creation to its removal. Creation names the copy, hooks its
 * death event and, where the client does not own it, has the manager apply the creation data; the
 * start step then empties the hand and finds the shooter manager. Weapon changes run as a delayed
 * routine that swaps the model under the hand. A death first clears the indicator and the alive
 * list, then a second routine counts the kill, shows the rewards and lets the owner destroy the
 * object.
 */
#include <game/match/GameScene/AI/Enemy/EnemyPlayer.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/AI/Enemy/EnemyManager.h>
#include <game/match/GameScene/AI/MP_vAIShooterManager.h>
#include <game/match/GameScene/Collectable/CollectabelItemManger.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/player/HealthController.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>
#include <character/AICombatController.h>
#include <engine/content/ComponentRegistry.h>
#include <netplay/Network.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.match";
}

void EnemyPlayer::Serialize(engine::Archive& a) {
    a.Field("generatorId", generatorId);
    a.Field("weaponHandler", weaponHandler);
    a.Field("currentEquipWeapon", currentEquipWeapon);
    a.Field("isFemale", isFemale);
    a.Field("destinationSpeed", destinationSpeed);
    a.Field("playerMinDistance", playerMinDistance);
}

// Null without an owner object, so callers test the result before using it.
engine::Ref<netplay::NetView> EnemyPlayer::View() const { return Owner() ? Owner()->Get<netplay::NetView>() : nullptr; }

// Called at network creation and again at start. The stored id turns the second call into a no-op,
// so one death runs OnDead once; if no health controller was found the first time, the id is still
// empty and the second call tries again.
void EnemyPlayer::ListenForDeath() {
    if (deathListener_) return;
    healthController = Get<kit::HealthController>();
    if (!healthController) return;
    deathListener_ = healthController->died.AddListener(
        [self = engine::Ref<EnemyPlayer>(this)](engine::Ref<engine::SceneObject> dead) { if (self) self->OnDead(dead); });
}

void EnemyPlayer::OnNetworkInstantiate(netplay::NetView& view) {
    // A death before the first frame still counts.
    ListenForDeath();
    // A view id of 1001 gives "Enemy_1001", used both as the object's name and as its controller
    // id.
    const std::string id = "Enemy_" + std::to_string(net::room::Number(view.ViewId()));
    Owner()->SetName(id);
    // This is the game's own HealthController, which takes the controller info; the death event
    // above comes from the kit:: type.
    if (const engine::Ref<HealthController> health = Owner()->Get<HealthController>()) {
        health->setupControllerInfo(id, ControllerType::EnemyPlayer);
    }
    if (view.OwnedHere()) return;  // the master set it up when it made it
    if (const engine::Ref<EnemyManager> manager = EnemyManager::intance) manager->setupEnemyData(Owner(), view.InstantiationData());
    Schedule("checkPlayerisAround", 0.25, [self = engine::Ref<EnemyPlayer>(this)] { self->checkPlayerisAround(); });
}

void EnemyPlayer::OnStart() {
    ListenForDeath();
    // Empties the hand of whatever it holds at start. EquipingWeapon clones under the same parent,
    // so a weapon put there before this step would be destroyed with the rest.
    if (weaponHandler) {
        for (const engine::Ref<engine::SceneObject>& child : weaponHandler->GetTransform().Children()) engine::Destroy(child);
    }
    // EquipingWeapon hands its model over only if this reference is set, so it has to be found
    // before a weapon is equipped.
    shooterManager = Get<MP_vAIShooterManager>();
    if (const engine::Ref<LevelUI> ui = LevelUI::instance) ui->AddTargetIndicator(Owner());
}

void EnemyPlayer::OnDestroyed() {
    // Removal needs both the controller and the id, so they are cleared only afterwards.
    if (healthController && deathListener_) (void)healthController->died.RemoveListener(*deathListener_);
    deathListener_.reset();
    healthController = {};
    shooterManager = {};
    currentWeapon = {};
}

void EnemyPlayer::checkPlayerisAround() {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    if (!level || !level->localPlayerController) return;
    if (const engine::Ref<kit::AICombatController> ai = Get<kit::AICombatController>()) {
        ai->SetCurrentTarget(level->localPlayerController->Owner(), true);
    }
}

// The stored weapon wins over the argument unless it is None. With the default Pistol, a request
// for another weapon still equips the Pistol; with None the requested id is used, and
// EquipingWeapon then stores it, so later calls keep to it.
void EnemyPlayer::EquipWeapon(catalogue::WeaponIdName id, float sec) {
    StartRoutine(EquipingWeapon(currentEquipWeapon == catalogue::WeaponIdName::None ? id : currentEquipWeapon, sec));
}

// The old weapon stays in hand until the new model has loaded: an unknown id or a missing template
// ends the routine with nothing changed.
engine::Routine EnemyPlayer::EquipingWeapon(catalogue::WeaponIdName id, float delay) {
    co_await engine::Seconds(delay);
    std::shared_ptr<WeaponInfo> weapon;
    for (const std::shared_ptr<WeaponInfo>& w : GameData::intance().weaponList) {
        if (w && w->weaponId == id) {
            weapon = w;
            break;
        }
    }
    if (!weapon) co_return;
    const engine::Ref<engine::SceneObject> model = ABResources::Load<engine::SceneObject>(weapon->aiWeaponObjectPrefabPath);
    if (!model) co_return;
    UnEquipCurrentWeapon();
    const engine::Ref<engine::SceneObject> hand = weaponHandler ? weaponHandler : Owner();
    currentWeapon = engine::Clone(model, hand);
    currentEquipWeapon = id;
    // Resets the clone to the hand's own frame, whatever offset the template carries; glm::quat
    // takes w first, so (1, 0, 0, 0) is no rotation.
    currentWeapon->GetTransform().SetLocalPosition(glm::vec3(0.0f));
    currentWeapon->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
    currentWeapon->GetTransform().SetLocalScale(glm::vec3(1.0f));
    if (shooterManager) shooterManager->SetRightWeapon(currentWeapon);
}

void EnemyPlayer::UnEquipCurrentWeapon() {
    if (currentWeapon) engine::Destroy(currentWeapon);
    currentWeapon = {};
}

void EnemyPlayer::OnDead(engine::Ref<engine::SceneObject> /*dead*/) {
    if (const engine::Ref<LevelUI> ui = LevelUI::instance) ui->RemoveTargetIndicator(Owner());
    if (const engine::Ref<EnemyManager> manager = EnemyManager::intance) std::erase(manager->AliveEnemyList, Owner());
    for (const engine::Ref<engine::SceneObject>& child : Owner()->GetTransform().Children()) {
        for (const engine::Ref<engine::Component>& c : child->Components()) {
            // Only direct children are searched and the type is matched by its registered name.
            // The whole child is switched off, not just the component.
            if (engine::ComponentRegistry::IsOfType(*c, "BlockCharecterCollison")) child->SetActive(false);
        }
    }
    StartRoutine(ReportingDeath());
}

engine::Routine EnemyPlayer::ReportingDeath() {
    co_await engine::Seconds(0.1);
    std::optional<ControllerDamageInfo> last;
    if (const engine::Ref<HealthController> health = Get<HealthController>()) {
        last = health->GetLastControllerDamageByPriorityControllerType(ControllerType::HumanPlayer);
    }
    // With no recorded damage from a human player, the kill is credited to the local user. The
    // empty damage type makes the plain kill shot play below instead of the headshot.
    if (!last) {
        base::Log::Info(kLog, "LastDamage null ave 6e");
        last = ControllerDamageInfo{std::make_shared<const ControllerInfo>(ControllerInfo{GameManager::UserId(), ControllerType::HumanPlayer}), 1.0f, ""};
    }
    if (const engine::Ref<EnemyManager> manager = EnemyManager::intance) manager->ReportEnemyKill(generatorId, last->sender ? last->sender->id : "");
    const engine::Ref<LevelManager> level = LevelManager::instance;
    // Read after ReportEnemyKill, which credits the local player, so that the message includes
    // this kill; 0 without a local player.
    const std::int64_t kills = level && level->localPlayerController ? level->localPlayerController->enemyKill : 0;
    GameManager::currentGameRewaredXP += GameManager::KillEnemyXPReward;
    if (const engine::Ref<LevelUI> ui = LevelUI::instance) {
        ui->ShowMyKillMsg("You Killed Enemy!", std::to_string(kills));
        ui->ShowGainXPMessage(GameManager::KillEnemyXPReward);
        if (last->damageType == "projectileHeadshot") {
            ui->PlayHeadShot();
        } else {
            ui->ShowKillShot();
        }
    }
    if (const engine::Ref<CollectabelItemManger> pickups = CollectabelItemManger::intance) {
        pickups->SpawnCollectableStoryMode(GetTransform().Position());
    }
    co_await engine::Seconds(2);
    // Looked up after the wait, so the client that owns the enemy at removal time destroys it,
    // even if ownership moved in those 2 s.
    const engine::Ref<netplay::NetView> view = View();
    if (view && view->OwnedHere()) netplay::Network::Destroy(Owner());
}

}  // namespace game
