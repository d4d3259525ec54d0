#include <game/player/DeathMatch/MyPlayerController.h>

#include <game/core/GameManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/multiplayer/Core/ItemWrapper.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/player/NearByItemList.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <character/CharacterController.h>
#include <character/ItemList.h>
#include <character/ItemManager.h>
#include <character/ThirdPersonInput.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Physics.h>
#include <netplay/Network.h>

#include <algorithm>

namespace game {

namespace {

constexpr const char* kContext = "MyPlayerController";
/// The most entries one death drop box takes, and the most of one item an entry names.
constexpr std::size_t kMaxDropBoxEntries = 64;
constexpr std::int32_t kMaxDropAmount = 9999;

bool OwnedHere(const engine::Component& c) {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(c);
    return view && view->OwnedHere();
}

bool IsMaster() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room && room->IsMasterClient();
}

/// A room object (it outlives the player), unturned, in the group everyone sees.
void InstantiateForRoom(const std::string& path, glm::vec3 at, netplay::ObjectArray data) {
    if (MyRealtimeManager::instance) {
        (void)MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab(path, at, glm::quat(1, 0, 0, 0), 0,
                                                                              netplay::Value(std::move(data)));
    } else {
        (void)netplay::Network::InstantiateRoomObject(path, at, glm::quat(1, 0, 0, 0), 0, netplay::Value(std::move(data)));
    }
}

engine::Ref<NearByItemList> NearbyList() { return engine::FindObjectOfType<NearByItemList>(true); }

}  // namespace

void MyPlayerController::Serialize(engine::Archive& a) { PlayerControllerParent::Serialize(a); }

void MyPlayerController::RegisterRemoteMethods() {
    netplay::RemoteMethods::Register<MyPlayerController>("RPC_CreateDeathDropBox", &MyPlayerController::RPC_CreateDeathDropBox);
}

void MyPlayerController::OnStart() {
    PlayerControllerParent::OnStart();
    const GameMode mode = GameManager::currentGameMode();
    const bool teamMatchWithBots = GameManager::isCurrentGameTeamDeathMatch() && GameManager::currentGameHasBotPlayer;
    if (OwnedHere(*this) && mode != GameMode::StoryMode && !teamMatchWithBots && PartyManager::instance) {
        PartyManager::instance->EmitReportPlayerBirth(engine::Ref<PlayerControllerParent>(this));
    }
    if (GameManager::isCurrentGameTeamDeathMatch()) {
        if (playerDamageManager) playerDamageManager->enableHealthSyncOverNetwrok = !GameManager::currentGameHasBotPlayer;
        if (healthController) healthController->healthRecovery = 0;
    } else if (mode == GameMode::SurvivalMode) {
        if (playerDamageManager) playerDamageManager->enableHealthSyncOverNetwrok = true;
    }
    const engine::Ref<MyPlayerController> self(this);
    gyroHandler_ = ChangeHandler<bool>([self](const bool& on) {
        if (self) self->OnIsGyroEnableChange(on);
    });
    gyroSensitivityHandler_ = ChangeHandler<float>([self](const float& value) {
        if (self) self->OnGyroSensitivityChange(value);
    });
    GameManager::IsGyroEnable().AddOnChange(gyroHandler_);
    GameManager::GyroSensitivity().AddOnChange(gyroSensitivityHandler_);
}

void MyPlayerController::OnDestroyed() {
    GameManager::IsGyroEnable().RemoveOnChange(gyroHandler_);
    GameManager::GyroSensitivity().RemoveOnChange(gyroSensitivityHandler_);
    gyroHandler_ = {};
    gyroSensitivityHandler_ = {};
    PlayerControllerParent::OnDestroyed();
}

void MyPlayerController::OnIsGyroEnableChange(bool enable) {
    if (const auto input = Get<kit::ThirdPersonInput>()) input->EnableGyroCameraRotation(enable);
}

void MyPlayerController::OnGyroSensitivityChange(float sensitivity) {
    if (const auto input = Get<kit::ThirdPersonInput>()) input->gyroCameraRotationSensitivity = sensitivity;
}

void MyPlayerController::RebuildNearbyList() {
    if (const engine::Ref<NearByItemList> list = NearbyList()) list->UpdateItemList(nearbyItems);
}

void MyPlayerController::OnTriggerEnter(engine::Collider& other) {
    if (!OwnedHere(*this) || isPlayerDeath()) return;
    const engine::Ref<engine::SceneObject> object = other.Owner();
    if (!object || !object->CompareTag("Action")) return;
    const engine::Ref<kit::ItemCollection> pile = object->Get<kit::ItemCollection>();
    if (!pile || std::find(nearbyItems.begin(), nearbyItems.end(), pile) != nearbyItems.end()) return;
    nearbyItems.push_back(pile);
    RebuildNearbyList();
}

void MyPlayerController::OnTriggerExit(engine::Collider& other) {
    const engine::Ref<engine::SceneObject> object = other.Owner();
    if (OwnedHere(*this) && !isPlayerDeath() && object && object->CompareTag("Action")) {
        if (const engine::Ref<kit::ItemCollection> pile = object->Get<kit::ItemCollection>()) {
            std::erase(nearbyItems, pile);
            RebuildNearbyList();
        }
    }
    if (const engine::Ref<NearByItemList> list = NearbyList()) list->UpdatePopup();
}

void MyPlayerController::DoManualTriggerAction(const engine::Ref<kit::ItemCollection>& pile) {
    const engine::Ref<kit::TriggerGenericAction> trigger = pile ? pile->Get<kit::TriggerGenericAction>() : nullptr;
    const engine::Ref<kit::GenericAction> action = Get<kit::GenericAction>();
    if (!trigger || !action) {
        base::Log::Warning(kContext, Owner()->Name() + ": a pile without a pick-up action was not collected");
        return;
    }
    (void)action->StartAction(trigger);
}

void MyPlayerController::CreateDeathDropBox() {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    const engine::Ref<kit::ItemManager> items = Get<kit::ItemManager>();
    if (!view || !view->OwnedHere() || !items) return;
    ++dropboxCount;
    const std::string id = "DeathDrop_" + userId + "_" + std::to_string(dropboxCount);
    net::room::IntArray ids;
    net::room::IntArray amounts;
    for (const engine::Ref<kit::Item>& item : items->Items()) {
        if (!item) continue;
        ids.push_back(item->id);
        amounts.push_back(item->amount);
    }
    (void)view->Rpc("RPC_CreateDeathDropBox", net::room::Target::MasterClient, id, ids, amounts);
    items->DestroyAllItems();
}

void MyPlayerController::RPC_CreateDeathDropBox(std::string dropBoxId, net::room::IntArray itemIds,
                                                net::room::IntArray itemAmounts, const netplay::CallInfo& info) {
    if (!IsMaster()) return;
    if (!netplay::FromController(info, netplay::Network::ViewOf(*this), kContext, Owner()->Name())) return;
    const std::string refused = "RPC_CreateDeathDropBox on " + Owner()->Name() + " refused: ";
    // One box per death, in order: the id names this player and its next box, never another's.
    const std::string expected = "DeathDrop_" + userId + "_" + std::to_string(acceptedDropBoxes_ + 1);
    if (userId.empty() || dropBoxId != expected) {
        base::Log::Error(kContext, refused + "the box id \"" + dropBoxId + "\" is not this player's next box");
        return;
    }
    if (itemIds.size() != itemAmounts.size() || itemIds.size() > kMaxDropBoxEntries) {
        base::Log::Error(kContext, refused + "its item lists do not match or are too long");
        return;
    }
    for (std::size_t i = 0; i < itemIds.size(); ++i) {
        if (itemAmounts[i] < 1 || itemAmounts[i] > kMaxDropAmount) {
            base::Log::Error(kContext, refused + "an amount of " + std::to_string(itemAmounts[i]) + " cannot be carried");
            return;
        }
    }
    ++acceptedDropBoxes_;
    glm::vec3 at = Owner()->GetTransform().Position();
    const glm::vec3 up = Owner()->GetTransform().Up();
    const engine::Ref<kit::CharacterController> body = Get<kit::CharacterController>();
    const engine::LayerMask ground = body ? body->groundMask : engine::Physics::DefaultRaycastLayers();
    if (const auto hit = engine::Physics::Raycast(at + up, -up, 10.0f, ground, engine::QueryTriggers::Ignore)) at = hit->point;
    netplay::ObjectArray data;
    data.push_back(netplay::Value(dropBoxId));
    InstantiateForRoom("PlayerDeathDropBox", at, std::move(data));
    StartRoutine(CreateDropItemsCo(std::move(dropBoxId), std::move(itemIds), std::move(itemAmounts)));
}

engine::Routine MyPlayerController::CreateDropItemsCo(std::string dropBoxId, net::room::IntArray itemIds,
                                                      net::room::IntArray itemAmounts) {
    co_await engine::Seconds(0.5);
    for (std::size_t i = 0; i < itemIds.size(); ++i) {
        co_await engine::Seconds(0.1);
        const engine::Ref<kit::ItemManager> manager = Get<kit::ItemManager>();
        const kit::Item* item = manager && manager->itemList ? manager->itemList->Find(itemIds[i]) : nullptr;
        if (item == nullptr || item->dropObjectPath.empty()) {
            base::Log::Warning(kContext, "death drop box " + dropBoxId + ": item " + std::to_string(itemIds[i]) +
                                             " has no drop object and is left out");
            continue;
        }
        kit::ItemReference reference;
        reference.id = itemIds[i];
        reference.amount = itemAmounts[i];
        netplay::ObjectArray data;
        data.push_back(netplay::Value(ItemWrapper({reference}).ToJson()));
        data.push_back(netplay::Value(dropBoxId));
        const engine::Transform& t = Owner()->GetTransform();
        // Far out of sight: the box takes the item in.
        const glm::vec3 at = t.Position() + 5000.0f * t.Up();
        InstantiateForRoom(item->dropObjectPath, at, std::move(data));
    }
}

void MyPlayerController::OnPlayerDeath(engine::Ref<engine::SceneObject> /*dead*/) {
    // Every copy counts the death and finds the killer 0.2 s later; only the owner reports it.
    if (!LevelManager::instance) return;
    const engine::Ref<LevelManager> level = LevelManager::instance;
    level->StartRoutine(level->FindKillerAndEmitReportDeath(engine::Ref<PlayerControllerParent>(this), 0.2f));
}

}  // namespace game
