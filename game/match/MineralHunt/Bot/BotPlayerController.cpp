/*
 * Runs a computer-controlled team player from set-up through the match to each respawn. Start-up
 * looks up the AI components, equips the weapons, sets layer and tags and draws an aim radius, but
 * leaves the behaviour graph stopped. The level's start event assigns the team's waypoints and the
 * mode's graph and starts it; the game-over event stops it. A death in a team mode starts a
 * routine that waits for the kill report, moves the body to a team spawn point and gives the
 * waypoints back.
 */
#include <game/match/MineralHunt/Bot/BotPlayerController.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/WeaponInfo.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/match/GameScene/MapSceneDetails.h>
#include <game/multiplayer/AI/AI_MP_ShooterWeapon.h>
#include <game/multiplayer/Objects/Shooter/MP_ShooterWeapon.h>
#include <game/player/PlayerTargetAutoShoot/PlayerTarget.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>
#include <character/BehaviourGraph.h>
#include <character/DamageReceiver.h>
#include <character/Inventory.h>
#include <character/ShooterWeapon.h>
#include <engine/anim/Animator.h>
#include <engine/core/Random.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kLog = "bots";
constexpr int kBotLayer = 19;

bool TeamMode() {
    const GameMode mode = GameManager::currentGameMode();
    return mode == GameMode::DeathMatch || mode == GameMode::MineralHuntMode;
}

}  // namespace

void BotPlayerController::Serialize(engine::Archive& a) {
    PlayerControllerParent::Serialize(a);
    a.Field("weaponHandler", weaponHandler);
    a.Field("highRightHolder", highRightHolder);
    a.Field("lowRightHolder", lowRightHolder);
}

void BotPlayerController::OnStart() {
    PlayerControllerParent::OnStart();
    vControlAIShooter = Get<MP_vControlAIShooter>();
    vAIShooterManager = Get<MP_vAIShooterManager>();
    fsmBehaviour = Get<kit::BehaviourGraphController>();
    // Only the other team's players are targets.
    if (vControlAIShooter) vControlAIShooter->SetTeamFilterInFindTarget(true, playerTeamId);
    // MyTeamId is the local player's team, so the same bot is set up differently on each side: its
    // own team sees a minimap flag, the other team gets an enabled PlayerTarget.
    const bool teammate = playerTeamId == GameManager::MyTeamId;
    if (teammate) CreateMinimapFlag();
    if (const engine::Ref<PlayerTarget> target = Get<PlayerTarget>()) target->SetEnabled(!teammate);
    // The primary weapon goes into the hand as a working gun, the secondary only as a model on a
    // body holder.
    EquipWeapon(currentWeaponSelection.primaryWeaponId);
    SetupWeaponHolderRight(currentWeaponSelection.secondaryWeaponId);
    SetLayerAndTag();
    if (const engine::Ref<LevelManager> level = LevelManager::instance) {
        // Both listeners capture this reference and test it before use, since an event may arrive
        // when the bot is already gone.
        const engine::Ref<BotPlayerController> self(this);
        startListener_ = level->OnGameStartEvent.AddListener([self] {
            if (self) self->OnGameStart();
        });
        overListener_ = level->OnGameOverEvent.AddListener([self] {
            if (self) self->OnGameOver();
        });
        // A bot made after the start (a late reload of the level) joins the running match.
        if (level->isGameStarted) StartRoutine([](engine::Ref<BotPlayerController> bot) -> engine::Routine {
            // The bot comes in as a parameter because parameters are copied into the coroutine's
            // frame, while captures would die with the temporary lambda at this first wait. The
            // frame's delay also lets OnStart finish: its last step stops the graph, which would
            // undo an immediate start.
            co_await engine::NextFrame();
            if (bot) bot->OnGameStart();
        }(self));
    }
    UpdateAimAccuracyRadius();
    if (fsmBehaviour) fsmBehaviour->Stop();
}

void BotPlayerController::OnDestroyed() {
    if (const engine::Ref<LevelManager> level = LevelManager::instance) {
        (void)level->OnGameStartEvent.RemoveListener(startListener_);
        (void)level->OnGameOverEvent.RemoveListener(overListener_);
    }
    vControlAIShooter = {};
    vAIShooterManager = {};
    fsmBehaviour = {};
    currentWeapon = {};
    PlayerControllerParent::OnDestroyed();
}

// The new model is loaded before the old weapon is dropped, so an unknown id, an empty path or a
// failed load leaves the bot armed as before.
void BotPlayerController::EquipWeapon(catalogue::WeaponIdName id) {
    const std::optional<ItemListEntry> item = GameData::intance().GetItem(static_cast<int>(id));
    if (!item || item->modelPath.empty()) return;
    const engine::Ref<engine::SceneObject> model = ABResources::Load<engine::SceneObject>(item->modelPath);
    if (!model) {
        base::Log::Error(kLog, "the weapon model " + item->modelPath + " does not load; the bot keeps its weapon");
        return;
    }
    UnEquipCurrentWeapon();
    // Without a hand node the weapon hangs on the bot's own object.
    const engine::Ref<engine::SceneObject> hand = weaponHandler ? weaponHandler : Owner();
    currentWeapon = engine::Clone(model, hand);
    if (!currentWeapon) return;
    currentEquipWeapon = id;
    // The player's network gun and its equipment part go; the AI gun reports to the others.
    for (const auto& player : currentWeapon->FindAllInChildren<MP_ShooterWeapon>(true)) engine::DestroyNow(player);
    for (const auto& display : currentWeapon->FindAllInChildren<kit::EquipmentDisplay>(true)) engine::DestroyNow(display);
    // Added only if the prefab does not bring one. The player's gun was removed with DestroyNow,
    // so the two do not sit on the weapon together when the manager receives it below.
    if (!currentWeapon->Get<AI_MP_ShooterWeapon>()) (void)currentWeapon->AddComponent<AI_MP_ShooterWeapon>();
    if (const engine::Ref<kit::ShooterWeapon> gun = currentWeapon->FindInChildren<kit::ShooterWeapon>(true)) gun->infiniteAmmo = true;
    currentWeapon->GetTransform().SetLocalPosition(glm::vec3(0.0f));
    // The quaternion takes w first, so 1, 0, 0, 0 means no rotation. With the zero offset and unit
    // scale the weapon sits exactly on the hand node, whatever transform the prefab was saved
    // with.
    currentWeapon->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
    currentWeapon->GetTransform().SetLocalScale(glm::vec3(1.0f));
    if (vAIShooterManager) vAIShooterManager->SetRightWeapon(currentWeapon);
    UpdatePlayerDissolve();
}

void BotPlayerController::UnEquipCurrentWeapon() {
    if (currentWeapon) engine::Destroy(currentWeapon);
    // Clearing the reference makes a second call do nothing.
    currentWeapon = {};
}

// Both holders are emptied before the new weapon is looked up, so changing from a high to a low
// weapon leaves no model behind, and an id without weapon info leaves both bare.
void BotPlayerController::SetupWeaponHolderRight(catalogue::WeaponIdName id) {
    for (const engine::Ref<kit::WeaponHolder>& holder : {highRightHolder, lowRightHolder}) {
        if (holder && holder->weaponObject) ExtentionMethods::DestroyAllChild(&holder->weaponObject->GetTransform());
    }
    const std::shared_ptr<WeaponInfo> info = GameData::intance().GetWeaponInfo(id);
    if (!info) return;
    const std::optional<ItemListEntry> item = GameData::intance().GetItem(static_cast<int>(id));
    // The bot has only these two holders, so HighLeft shares the high right one; any other
    // animation, or an unknown item, goes to the low one.
    const bool high = item && (item->equipAnimation == "HighRight" || item->equipAnimation == "HighLeft");
    const engine::Ref<kit::WeaponHolder> holder = high ? highRightHolder : lowRightHolder;
    if (!holder) return;
    holder->itemId = static_cast<int>(id);
    const engine::Ref<engine::SceneObject> prefab =
        info->weaponHoldingPrefab.empty() ? engine::Ref<engine::SceneObject>() : ABResources::Load<engine::SceneObject>(info->weaponHoldingPrefab);
    // A missing prefab costs only the model: the holder still carries the item id and is activated
    // below.
    if (prefab && holder->weaponObject) {
        if (const engine::Ref<engine::SceneObject> model = engine::Clone(prefab, holder->weaponObject)) {
            model->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
            model->GetTransform().SetLocalPosition(glm::vec3(0.0f));
        }
    }
    holder->SetActiveWeapon(true);
    UpdatePlayerDissolve();
}

// Walks the whole subtree with an explicit stack. The target itself is retagged whatever its tag
// was, its descendants only when they are Untagged or Player.
void BotPlayerController::SetTags(const engine::Ref<engine::SceneObject>& target) {
    if (!target) return;
    target->SetTag("OtherPlayer");
    // Nodes with a tag of their own (a gun's "Weapon") keep it.
    std::vector<engine::Ref<engine::SceneObject>> open = target->GetTransform().Children();
    while (!open.empty()) {
        const engine::Ref<engine::SceneObject> node = open.back();
        open.pop_back();
        if (!node) continue;
        if (node->CompareTag("Untagged") || node->CompareTag("Player")) node->SetTag("OtherPlayer");
        // Children are pushed even when the node kept its own tag, so parts below a gun are
        // reached too.
        for (const engine::Ref<engine::SceneObject>& child : node->GetTransform().Children()) open.push_back(child);
    }
}

void BotPlayerController::SetLayerAndTag() {
    Owner()->SetLayer(kBotLayer);
    const engine::Ref<engine::Animator> animator = Get<engine::Animator>();
    // Without an animator or hips bone only the root gets the layer, and SetTags ignores the empty
    // target.
    const engine::Ref<engine::SceneObject> hips = animator ? animator->GetBone(engine::HumanBone::Hips) : engine::Ref<engine::SceneObject>();
    if (hips && hips->GetTransform().Parent()) hips->GetTransform().Parent()->SetLayer(kBotLayer);
    Owner()->SetTag("OtherPlayer");
    SetTags(hips);
    // Covers receivers outside the hips' subtree. Each receiver's node is a target of its own
    // here, so it takes the tag even if the walk above left it with another.
    for (const auto& receiver : Owner()->FindAllInChildren<kit::DamageReceiver>(true)) {
        if (receiver) SetTags(receiver->Owner());
    }
}

bool BotPlayerController::AimRadiusRange(const base::Json& settings, std::int64_t xpLevel, float& min, float& max) {
    const base::Json& table = base::json::GetArray(base::json::GetObject(settings, "DeathMatchBot"), "AimAccuracy");
    // Pointers are sorted because the settings are const; they stay valid as the table is not
    // touched here. Rows that are not objects are dropped.
    std::vector<const base::Json*> rows;
    for (const base::Json& row : table) {
        if (row.is_object()) rows.push_back(&row);
    }
    if (rows.empty()) return false;
    // A stable sort keeps rows of equal level in table order, so of two reached rows with the same
    // level the later one is chosen below.
    std::stable_sort(rows.begin(), rows.end(), [](const base::Json* a, const base::Json* b) {
        return base::json::GetInt64(*a, "XPLevel") < base::json::GetInt64(*b, "XPLevel");
    });
    const base::Json* chosen = rows.front();
    for (const base::Json* row : rows) {
        // With rows for levels 1, 5 and 10, a player at 7 passes 1, then 5, and stops short of 10,
        // so row 5 applies. At level 0 no row matches and the front one stays.
        if (base::json::GetInt64(*row, "XPLevel") <= xpLevel) chosen = row;
    }
    min = static_cast<float>(base::json::GetDouble(*chosen, "AimRadiusMin"));
    max = static_cast<float>(base::json::GetDouble(*chosen, "AimRadiusMax"));
    // The finite test is needed because NaN compares false and would pass both the sign test and
    // the swap. The outputs are already written when this returns false, so a caller must check
    // the result before using them.
    if (!std::isfinite(min) || !std::isfinite(max) || min < 0) return false;
    if (max < min) std::swap(min, max);
    return true;
}

// Called at start and again at each respawn, so a bot's aim differs from life to life. Without a
// manager or a usable table the radius keeps its value.
void BotPlayerController::UpdateAimAccuracyRadius() {
    float min = 0;
    float max = 0;
    if (!vAIShooterManager || !AimRadiusRange(GameManager::settingJson(), GameManager::currentXPLevelNo, min, max)) return;
    vAIShooterManager->AimAccuracyRadius = engine::Random::Shared().Range(min, max);
}

void BotPlayerController::SetupPlayerWaypointPath() {
    const engine::Ref<MapSceneDetails> map = MapSceneDetails::instance;
    if (!vControlAIShooter || !map) return;
    // Any team id other than 0 gets the area of team 1.
    vControlAIShooter->SetWaypointArea(playerTeamId == 0 ? map->team0_WayPoint : map->team1_WayPoint);
}

void BotPlayerController::ClearPlayerWaypointPath() {
    if (vControlAIShooter) vControlAIShooter->SetWaypointArea({});
}

void BotPlayerController::OnGameStart() {
    // The waypoints are set before the graph starts, so its first decisions can already use them.
    SetupPlayerWaypointPath();
    if (!fsmBehaviour) return;
    const std::string path = GameManager::currentGameMode() == GameMode::MineralHuntMode ? GameData::intance().BotPlayerMineralHuntFsm
                                                                                        : GameData::intance().BotPlayerDeathMatchFsm;
    if (const engine::Ref<kit::BehaviourGraph> graph = ABResources::Load<kit::BehaviourGraph>(path)) {
        fsmBehaviour->SetGraph(graph);
    } else {
        base::Log::Error(kLog, "the bot graph " + path + " does not load; the bot keeps its own");
    }
    // Reached after a failed load as well, in which case the controller runs the graph it already
    // had.
    fsmBehaviour->Start();
}

void BotPlayerController::OnGameOver() {
    if (fsmBehaviour) fsmBehaviour->Stop();
}

void BotPlayerController::OnPlayerDeath(engine::Ref<engine::SceneObject> /*dead*/) {
    // In other modes a death starts nothing here, so the bot is not respawned by this class.
    if (TeamMode()) StartRoutine(OnPlayerDeathDeathMatch());
}

engine::Routine BotPlayerController::OnPlayerDeathDeathMatch() {
    base::Log::Info(kLog, "OnDeath : " + std::string(Owner()->Name()));
    if (GameManager::currentGameMode() == GameMode::MineralHuntMode) BlastMineralOnDeath();
    DisablePlayerCollisionAndRigidbody();
    if (const engine::Ref<LevelManager> level = LevelManager::instance) {
        // The report runs as a routine of the level, not of the bot. This routine polls its
        // handle, so that CheckGameOver sees the state the finished report left.
        const engine::RoutineHandle report =
            level->StartRoutine(level->FindKillerAndEmitReportDeath(engine::Ref<PlayerControllerParent>(this), 0.2f));
        auto reported = engine::While([report] { return report.IsRunning(); });
        co_await std::move(reported);
        if (LevelManager::instance) LevelManager::instance->CheckGameOver();
    }
    ClearPlayerWaypointPath();
    if (vControlAIShooter) vControlAIShooter->RemoveCurrentTarget();
    co_await engine::Seconds(2);
    // If the match ended during the wait, the bot stays down and is not counted as alive again.
    if (GameManager::isGameOver) co_return;
    isRespawning = true;
    // The alive count goes up when the respawn begins, about 3 s before the bot can collide again;
    // isRespawning marks that gap.
    if (LevelManager::instance) ++LevelManager::instance->totalAlivePlayer;
    DissolvePlayer(true, 0.3f);
    co_await engine::Seconds(1.5);
    if (healthController) healthController->ResetHealth();
    if (const engine::Ref<LevelManagerDeathMatch> level = LevelManager::instanceDeathMatch()) {
        // Without a team match level or a free point, the bot comes back to life where it died.
        if (const engine::Ref<engine::SceneObject> point = level->GetRandomSpawnPointByTeam(playerTeamId, 0)) {
            Owner()->GetTransform().SetPositionAndRotation(point->GetTransform().Position(), point->GetTransform().Rotation());
        }
    }
    UpdateAimAccuracyRadius();
    co_await engine::Seconds(1.5);
    // Collision returns only after the move and the wait, so the body is never solid while it is
    // being put in its new place.
    EnablePlayerCollision();
    DissolvePlayer(false, 0.3f);
    isRespawning = false;
    // Restores the area that was cleared at death; the graph itself was not stopped by the death.
    SetupPlayerWaypointPath();
}

}  // namespace game
