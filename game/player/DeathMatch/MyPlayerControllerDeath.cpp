// The human player's death in each mode: the story revive at the server's price, the team
// respawn at a spawn point of the team, and the survival death that leaves a drop box.
#include <game/player/DeathMatch/MyPlayerController.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/Loadout/InGameLoadoutPopup.h>
#include <game/hud/CompassBar.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/match/GameScene/LevelSceneDetails.h>
#include <game/multiplayer/Player/SyncPlayer.h>
#include <game/player/Inventory/MP_Inventory.h>
#include <game/player/NearByItemList.h>
#include <game/server/GeneralFunction.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/server/ServerManager/WebSeviceData.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <character/ItemManager.h>
#include <character/ShooterManager.h>
#include <character/ThirdPersonCamera.h>
#include <character/ThirdPersonInput.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <glm/gtc/quaternion.hpp>

#include <optional>

namespace game {

namespace {

// Takes a player from death to whatever the mode allows next. OnPlayerDeath is the entry point:
// team modes run a routine that ends in a respawn, survival runs one that ends the life for good,
// and story mode offers a paid revive first. When that offer cannot be made, is declined or is
// rejected by the server, the story ending routine runs instead. Each routine waits for the
// level's kill report before going on, then fades the body out in timed steps, so the state set
// before and after each wait depends on its order.
constexpr const char* kContext = "MyPlayerController";
constexpr const char* kReviveTitle = "Revive and Keep Fighting!";
constexpr const char* kReviveMessage =
    "Don't give up just yet! You've been defeated, but you can still get back in the game. Use this chance to revive "
    "and get revenge on your opponent!";
/// Seconds a revived player takes no damage.
constexpr double kReviveImmunitySeconds = 5.0;

/// One row of the server settings' revive price table.
struct RevivePrice {
    // A value of 1 charges space coins; any other value is charged as gold coins.
    std::int64_t coinType = 0;
    std::int64_t coins = 0;
    [[nodiscard]] bool InSpaceCoins() const { return coinType == 1; }
};

/// The price of revive number `count`; none when the table has no usable row for it.
std::optional<RevivePrice> RevivePriceOf(int count) {
    // Kept in a local because the table, row and field lookups below refer into it until both
    // integers have been copied out.
    const base::Json settings = GameManager::settingJson();
    const base::Json& table = base::json::GetObject(settings, "StorymodePlayerRevivePrices");
    // Rows are keyed by the count as decimal text, so count 2 reads the row "2". A missing row
    // means no offer and is not logged.
    const base::Json* row = base::json::Find(table, std::to_string(count));
    if (row == nullptr || !row->is_object()) return std::nullopt;
    const base::Json* type = base::json::Find(*row, "CoinType");
    const base::Json* coins = base::json::Find(*row, "Coins");
    // A value such as 5.5 or the text "5" is refused here rather than converted, so a malformed
    // table leads to the ordinary death and not to a wrong charge.
    if (type == nullptr || coins == nullptr || !type->is_number_integer() || !coins->is_number_integer()) {
        base::Log::Error(kContext, "revive price " + std::to_string(count) + " is not a pair of integers and is not offered");
        return std::nullopt;
    }
    RevivePrice price{type->get<std::int64_t>(), coins->get<std::int64_t>()};
    // A negative price would pass the balance check with an empty purse. Zero is kept and makes a
    // free revive.
    if (price.coins < 0) return std::nullopt;
    return price;
}

engine::Ref<NearByItemList> NearbyList() { return engine::FindObjectOfType<NearByItemList>(true); }

// Asks the HUD for its popup first and searches the scene only when the HUD or its reference is
// absent. The result can still be null, so the caller tests it.
engine::Ref<InGameLoadoutPopup> LoadoutPopup() {
    if (LevelUI::instance && LevelUI::instance->inGameLoadoutPopup) return LevelUI::instance->inGameLoadoutPopup;
    return engine::FindObjectOfType<InGameLoadoutPopup>(true);
}

// The revive is paid through a socket event, so being in an online game is not enough: the session
// must exist and its socket must be connected at this moment.
bool OnlineWithSocket() {
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    return GameManager::currentGamePlayingStatus == GamePlayingStatus::PlayingOnline && session && session->socketIo &&
           session->socketIo->IsConnected();
}

}  // namespace

// Entry point for a death in any mode. The loadout popup is closed before the mode is looked at,
// so it does not stay open over a respawn or an end screen. Modes other than the team modes,
// survival and story do nothing beyond that.
void MyPlayerController::OnPlayerDeath(engine::Ref<engine::SceneObject> /*dead*/) {
    if (const engine::Ref<InGameLoadoutPopup> popup = LoadoutPopup()) popup->ClosePopup(false);
    const GameMode mode = GameManager::currentGameMode();
    const bool owner = OwnedHere();
    if (GameManager::isCurrentGameTeamDeathMatch() || mode == GameMode::SurvivalMode) {
        // The owner's death was already reported: the server counts it dead.
        if (!isAliveOnServer && owner && (mode == GameMode::SurvivalMode || !GameManager::currentGameHasBotPlayer)) {
            base::Log::Error(kContext, userId + " " + playerName + " Error : Second time OnDead Call ");
            return;
        }
        StartRoutine(mode == GameMode::SurvivalMode ? OnPlayerDeathSurvivalMode() : OnPlayerDeathDeathMatch());
        return;
    }
    if (mode != GameMode::StoryMode) return;
    // The event goes out half a second later on its own timer, whichever way the player answers
    // the revive offer.
    Schedule("TrackPlayerDeathEvent", 0.5);
    StopShooting();
    OfferRevive();
}

// Chooses between the revive dialog and the story ending. RevivePlayer raises reviveCount, so
// after a revive at count 0 the next death is priced from row "1".
void MyPlayerController::OfferRevive() {
    const std::optional<RevivePrice> price = OnlineWithSocket() ? RevivePriceOf(reviveCount) : std::nullopt;
    // A balance equal to the price is enough: 50 coins buy a revive at 50. Without a price the
    // test is false and the balance is not read.
    const bool affordable =
        price && (price->InSpaceCoins() ? GameManager::SpaceCoins.Value() : GameManager::GoldCoins.Value()) >= price->coins;
    // Past this test the price is known to be set, which the dialog text below relies on.
    if (!affordable || !GeneralFunction::intance) {
        StartRoutine(OnPlayerDeathStoryMode());
        return;
    }
    const std::string yes = "Replay " + std::to_string(price->coins) +
                            std::string(price->InSpaceCoins() ? GameManager::SpaceCoinIcon : GameManager::GoldCoinIcon);
    // The dialog answers at some later time, when the player object may be gone, so both callbacks
    // test this reference before using it.
    const engine::Ref<MyPlayerController> self(this);
    GeneralFunction::intance->ShowConfirmDialoag(
        kReviveTitle, kReviveMessage,
        [self] {
            if (self) self->EmitRevivePlayer();
        },
        [self] {
            if (!self) return;
            GameManager::ReportEvent("PLAYER_REVIVE_REJECT", "");
            self->StartRoutine(self->OnPlayerDeathStoryMode());
        },
        yes, "No Thanks!");
}

// Asks the server for the revive and waits for its answer; nothing on the player changes until the
// reply has status 200. The count sent is the one the price was looked up with, because
// RevivePlayer raises it only afterwards.
void MyPlayerController::EmitRevivePlayer() {
    if (!GeneralFunction::intance) return;
    GameManager::ReportEvent("PLAYER_REVIVE_ACCEPT", "");
    const engine::Ref<MyPlayerController> self(this);
    GeneralFunction::intance->EmitSocketEvent("REPORT_PLAYER_REVIVE", base::Json{{"ReviveCount", reviveCount}},
                                              [self](const ServiceResponse& reply) {
        if (!self) return;
        // Any other status shows the server's message and then ends the level just as declining
        // the offer does, so the player is not left dead with no routine running.
        if (reply.StatusCode() != 200) {
            if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(reply.Message(), 2.5f, true);
            self->StartRoutine(self->OnPlayerDeathStoryMode());
            return;
        }
        const base::Json& content = reply.Content();
        // The balances after payment; a reply without them keeps what the device shows.
        if (const base::Json* space = base::json::Find(content, "SpaceCoins"); space && space->is_number_integer()) {
            // The reply carries the new balance, not the amount spent, so it replaces the shown
            // value and nothing is subtracted here.
            GameManager::SpaceCoins.Value(space->get<std::int64_t>());
        }
        if (const base::Json* gold = base::json::Find(content, "GoldCoins"); gold && gold->is_number_integer()) {
            GameManager::GoldCoins.Value(gold->get<std::int64_t>());
        }
        self->RevivePlayer();
    });
}

// Brings the player back where it fell. Health is refilled before the body is marked alive, and
// the immunity is then held until BackToNormal runs.
void MyPlayerController::RevivePlayer() {
    ++reviveCount;
    if (healthController) {
        healthController->ResetHealth();
        healthController->MarkAlive();
        healthController->isImmortal = true;
    }
    if (healingParticle) healingParticle->Play();
    // A second revive inside the immunity starts its own 5 s.
    CancelScheduled("BackToNormal");
    // With revives at 0 s and 3 s, the timer due at 5 s has been cancelled and the immunity lasts
    // until 8 s.
    Schedule("BackToNormal", kReviveImmunitySeconds);
}

// Ends the immunity and its particle effect together. RevivePlayer's Schedule and CancelScheduled
// must go on using the same name for this timer, or an older one would survive a new revive.
void MyPlayerController::BackToNormal() {
    if (healingParticle) healingParticle->Stop();
    if (healthController) healthController->isImmortal = false;
}

// Ammo is part of the event in every case. The damage and controller types are added only when the
// last damage is known and its sender still exists.
void MyPlayerController::TrackPlayerDeathEvent() {
    GameManager::EventData data{{"Ammo", GetCurrentAmmo()}};
    if (healthController) {
        if (const auto last = healthController->GetLastControllerDamageInfo(); last && last->sender) {
            data.emplace_back("DamageType", last->damageType);
            data.emplace_back("ControllerType", std::to_string(static_cast<int>(last->sender->controllerType)));
        }
    }
    GameManager::ReportEventWithData("Player_StoryModeDeath", data);
}

// Gives the ammunition left for the player's weapon as text. It finds the weapon, then the id of
// its ammunition, then the item of that id in the inventory. "Not Found" stands for a failure at
// any of these steps, while an item held with amount 0 gives "0".
std::string MyPlayerController::GetCurrentAmmo() const {
    const engine::Ref<kit::EquipArea> area = WeaponArea();
    engine::Ref<kit::Item> weapon = area ? area->EquippedItem() : engine::Ref<kit::Item>();
    // With nothing equipped, the first filled one of the first two slots is taken. The size test
    // keeps an area with fewer slots in range.
    for (std::size_t slot = 0; area && !weapon && slot < 2 && slot < area->slots.size(); ++slot) weapon = area->slots[slot].item;
    if (!weapon || !itemManager) return "Not Found";
    // The weapon model's ammunition, else the catalogue's for that weapon.
    int ammoId = -1;
    const engine::Ref<kit::ShooterManager> guns = Get<kit::ShooterManager>();
    if (guns && guns->handWeapons) {
        for (const engine::Ref<engine::SceneObject>& child : guns->handWeapons->GetTransform().Children()) {
            // Models are matched to the item by name. The loop does not stop at a match, so with
            // two children of the same name the later one decides.
            if (child->Name() != weapon->name) continue;
            if (const auto gun = child->Get<kit::ShooterWeapon>()) ammoId = gun->ammoId;
        }
    }
    // A negative id means that no model supplied one.
    if (ammoId < 0) {
        if (const auto info = GameData::intance().GetWeaponInfo(static_cast<WeaponIdName>(weapon->id))) ammoId = info->ammoItemId;
    }
    const engine::Ref<kit::Item> ammo = ammoId >= 0 ? itemManager->GetItem(ammoId) : engine::Ref<kit::Item>();
    return ammo ? std::to_string(ammo->amount) : "Not Found";
}

// Undoes the killer view of OnPlayerDeathDeathMatch: the camera targets this player again, and the
// input regains the steering that was taken from it there.
void MyPlayerController::ResetCameraOnMe() {
    if (const engine::Ref<kit::ThirdPersonCamera> camera = kit::ThirdPersonCamera::Find()) {
        camera->target = Owner();
        camera->SetMainTarget(Owner());
    }
    if (shooterMeleeInput) {
        shooterMeleeInput->steersCamera = true;
        shooterMeleeInput->ResetCameraState();
    }
    base::Log::Info(kContext, "Reset Camera On Me");
}

// Ends what the player was in the middle of: the nearby item list is refreshed, an open inventory
// is closed and an item still being used is cancelled. The team and survival routines call it for
// the owner only, since these belong to the local screen.
void MyPlayerController::ClearOwnerStateOnDeath() {
    if (const engine::Ref<NearByItemList> list = NearbyList()) list->UpdatePopup();
    if (itemManager && itemManager->inventory && itemManager->inventory->IsOpen()) itemManager->inventory->Close();
    if (currentUsingItem) CancelCurrentUsingItem();
}

// Leaves the scope view and cancels a reload in progress. The cancel runs as a routine on the
// shooter manager, so the caller does not wait for it. A player without shooter input is left
// untouched.
void MyPlayerController::StopShooting() {
    if (!shooterMeleeInput) return;
    DisableScopeView();
    const engine::Ref<kit::ShooterManager> manager = Get<kit::ShooterManager>();
    if (manager && shooterMeleeInput->isReloading) manager->StartRoutine(manager->CancelReload(true));
}

// Ends a story level in defeat. The killer is found and reported before isGameOver is set and the
// party is told of the loss; the body stays visible for two more seconds before it fades.
engine::Routine MyPlayerController::OnPlayerDeathStoryMode() {
    ClearOwnerStateOnDeath();
    const engine::Ref<MyPlayerController> self(this);
    if (const engine::Ref<LevelManager> level = LevelManager::instance) {
        // Waits until the report has finished. The local reference is what gets handed to the
        // level as the dead player.
        co_await level->StartRoutine(level->FindKillerAndEmitReportDeath(self, 0.2f));
    }
    if (playerNameUI) playerNameUI->SetActive(false);
    SetPlayerUIOfflineOrDead();
    GameManager::isLevelCompleted = false;
    if (LevelSceneDetails::instance) {
        if (LevelSceneData* level = LevelSceneDetails::instance->currentLevel()) level->isHelicopterPickupPointAvaialble = false;
    }
    GameManager::isGameOver = true;
    if (PartyManager::instance) PartyManager::instance->EmitReportGameOver(false);
    co_await engine::Seconds(2);
    DisablePlayerCollisionAndRigidbody();
    DissolvePlayer(true, 0.3f);
    if (CompassBar::intance && OwnedHere()) CompassBar::intance->SetCompassTarget({});
}

// Runs a team mode death through to the respawn, on the owner's device and on copies alike. After
// the report come 2 s lying dead, 1.5 s for the fade and the refill, and 1.5 s at the spawn point
// before collision returns, so a respawn takes at least 5 s.
engine::Routine MyPlayerController::OnPlayerDeathDeathMatch() {
    base::Log::Info(kContext, "OnDeath : " + std::string(Owner()->Name()));
    const bool owner = OwnedHere();
    const engine::Ref<MyPlayerController> self(this);
    if (GameManager::currentGameMode() == GameMode::MineralHuntMode) BlastMineralOnDeath();
    StopShooting();
    DisablePlayerCollisionAndRigidbody();
    const engine::Ref<SyncPlayer> sync = Get<SyncPlayer>();
    // The state stream stays off until the faded body is about to be refilled. If the match ends
    // first, it is not turned on again here.
    if (sync) sync->stopStateStream = true;
    if (owner) {
        ClearOwnerStateOnDeath();
        GameManager::currentGameEnemyKillStreak = 0;
    }
    // A copy's fall (the template's ragdoll or death animation) came with the health component's death.
    if (const engine::Ref<LevelManager> level = LevelManager::instance) {
        co_await level->StartRoutine(level->FindKillerAndEmitReportDeath(self, 0.2f));
        // Looked up again because the level may have gone during the wait.
        if (LevelManager::instance) LevelManager::instance->CheckGameOver();
    }
    if (owner) {
        if (itemManager) itemManager->DestroyAllItems();
        const engine::Ref<kit::ThirdPersonCamera> camera = kit::ThirdPersonCamera::Find();
        if (lastKillerPlayer && camera) {
            // The input must let go of the camera first, or it would compete with the killer view
            // set up on the next lines.
            if (shooterMeleeInput) shooterMeleeInput->steersCamera = false;
            camera->SetMainTarget(lastKillerPlayer->Owner());
            camera->ResetAngle();
            camera->ChangeState("KillerCamera", true);
        }
    }
    co_await engine::Seconds(2);
    // A death that ended the match stays.
    if (GameManager::isGameOver) {
        StartSpawnHouseValidationCheck();  // stops at its first tick: the match is over
        co_return;
    }
    isRespawning = true;
    // Counts the player as alive again. A death that ended the match has already returned above
    // and is not counted back.
    if (LevelManager::instance) ++LevelManager::instance->totalAlivePlayer;
    DissolvePlayer(true, 0.3f);
    co_await engine::Seconds(1.5);
    if (sync) sync->stopStateStream = false;
    if (healthController) {
        healthController->ResetHealth();
        healthController->MarkAlive();
    }
    if (owner) {
        if (playerDamageManager) playerDamageManager->SetLastHelathCatch(static_cast<float>(GameManager::PlayerMaxHealth));
        if (!GameManager::currentGameHasBotPlayer && PartyManager::instance) PartyManager::instance->EmitReportPlayerBirth(self);
        // This call is a toggle, so it is made only for a crouching player; on a standing one it
        // would start a crouch.
        if (healthController && healthController->crouching) healthController->CrouchToggle();
        const engine::Ref<LevelManagerDeathMatch> level = LevelManager::instanceDeathMatch();
        const engine::Ref<engine::SceneObject> point = level ? level->GetRandomSpawnPointByTeam(playerTeamId, 0) : nullptr;
        // Turns the body to the spawn point's direction and lines the camera angle up with it.
        // Without a spawn point it changes nothing.
        const auto faceSpawn = [this, point] {
            if (!point) return;
            const engine::Transform& at = point->GetTransform();
            Owner()->GetTransform().SetRotation(at.Rotation());
            if (const auto input = Get<kit::ThirdPersonInput>()) input->ResetCameraAngle();
        };
        if (point) {
            Owner()->GetTransform().SetPosition(point->GetTransform().Position());
            // Speed left from before the death would otherwise carry on at the new position.
            if (healthController) healthController->rigidbody.velocity = glm::vec3(0.0f);
        } else {
            base::Log::Error(kContext, "no spawn point of team " + std::to_string(playerTeamId) + ": respawned where it fell");
        }
        faceSpawn();
        if (const engine::Ref<MP_Inventory> inventory = Get<MP_Inventory>()) inventory->PressQuickSlot(0);
        ResetWeaponDeathMatch();
        ResetCameraOnMe();
        co_await engine::NextFrame{};
        // Applied a second time one frame later, after ResetCameraOnMe has reset the camera state
        // and a frame has passed with the new target.
        faceSpawn();
        co_await engine::Seconds(1.5);
    } else {
        // A copy waits as long as the owner does at its spawn point, so both become visible at
        // about the same time.
        co_await engine::Seconds(1.5);
    }
    // Collision returns only after the move and the wait, so the hidden body cannot block or be
    // hit on the way.
    EnablePlayerCollision();
    DissolvePlayer(false, 0.3f);
    isRespawning = false;
    StartSpawnHouseValidationCheck();
}

// Ends a survival life with no respawn. The report and the game over check come first, because the
// failure screen depends on their result.
engine::Routine MyPlayerController::OnPlayerDeathSurvivalMode() {
    base::Log::Info(kContext, "OnDeath : " + std::string(Owner()->Name()));
    const bool owner = OwnedHere();
    const engine::Ref<MyPlayerController> self(this);
    StopShooting();
    if (owner) ClearOwnerStateOnDeath();
    if (const engine::Ref<LevelManager> level = LevelManager::instance) {
        co_await level->StartRoutine(level->FindKillerAndEmitReportDeath(self, 0.2f));
        if (LevelManager::instance) LevelManager::instance->CheckGameOver();
    }
    // Shown only while the match goes on without this player; if this death ended the match,
    // isGameOver is already set.
    if (owner && !GameManager::isGameOver && LevelUI::instance) {
        (void)LevelUI::instance->StartRoutine(LevelUI::instance->MissionFailed(false));
    }
    if (playerNameUI) playerNameUI->SetActive(false);
    SetPlayerUIOfflineOrDead();
    // Left to the owner, so that one death makes one box and not one on every device.
    if (owner) CreateDeathDropBox();
    co_await engine::Seconds(2);
    DisablePlayerCollisionAndRigidbody();
    DissolvePlayer(true, 0.3f);
    // Another player's death leaves the compass on the local player.
    if (CompassBar::intance && owner) CompassBar::intance->SetCompassTarget({});
    // The network view keeps synchronizing for another 10 s after the fade starts, 12 s after the
    // drop box, and is then switched off.
    co_await engine::Seconds(10);
    if (const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this)) view->SetSynchronization(false);
}

}  // namespace game
