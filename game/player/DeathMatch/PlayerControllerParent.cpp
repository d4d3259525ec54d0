#include <game/player/DeathMatch/PlayerControllerParent.h>

#include <game/core/GameManager.h>
#include <game/core/JsonVector.h>
#include <game/economy/ClothSelection/WeaponSkinManager.h>
#include <game/hud/UIMap/MiniMapManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/player/PlayerShaderEffect.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/core/Routine.h>
#include <engine/physics/Collider.h>
#include <engine/physics/RigidBody.h>
#include <netplay/Network.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kLog = "player";

/// The look keeps each loadout as JSON text; an object is taken as it is.
WeaponSelectionInfo LoadoutFrom(const base::Json& value) {
    if (value.is_string()) {
        return WeaponSelectionInfo::FromJson(base::json::TryParse(value.get<std::string>()).value_or(base::Json::object()));
    }
    return WeaponSelectionInfo::FromJson(value);
}

}  // namespace

void PlayerControllerParent::Serialize(engine::Archive& a) {
    a.Field("clothManager", clothManager);
    a.Field("playerNameUI", playerNameUI);
}

void PlayerControllerParent::RegisterRemoteMethods() {
    netplay::RemoteMethods::Register<PlayerControllerParent>("RPC_ForceUpdateOtherPlayerDatas",
                                                             &PlayerControllerParent::RPC_ForceUpdateOtherPlayerDatas);
}

void PlayerControllerParent::OnCreate() {
    healthController = Get<HealthController>();
    if (healthController) {
        // A fresh player starts at the players' full health.
        healthController->maxHealth = GameManager::PlayerMaxHealth;
        healthController->currentHealth = static_cast<float>(GameManager::PlayerMaxHealth);
    }
}

void PlayerControllerParent::OnStart() {
    playerDamageManager = Get<MyPlayerDamageManager>();
    if (!playerDamageManager) playerDamageManager = Owner()->AddComponent<MyPlayerDamageManager>();
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    if (view && !view->InstantiationData().empty()) {
        if (const auto* id = view->InstantiationData().front().As<std::string>()) userId = *id;
    }
    // Every player takes the catalogue's looks; the local user's own model the own-body layer.
    if (const auto effect = Get<PlayerShaderEffect>()) {
        effect->LoadGameDataSetting(view && view->OwnedHere() && !userId.empty() && userId == GameManager::UserId());
    }
    if (!PartyManager::instance) {
        base::Log::Warning(kLog, std::string(Owner()->Name()) + ": no match records to bind to");
        return;
    }
    for (const base::Json& record : PartyManager::instance->currentPlayerData) {
        if (base::json::GetValueText(record, "UserId") == userId) {
            SetupPlayerData(record);
            UpdateMineralPointVisual();
            return;
        }
    }
    // Left unbound: a copy without a record is neither registered nor counted.
    base::Log::Warning(kLog, "no match record for player " + userId);
}

void PlayerControllerParent::SetupPlayerData(const base::Json& record) {
    userId = base::json::GetValueText(record, "UserId");
    isBot = base::json::GetBool(record, "IsBot");
    playerName = base::json::GetValueText(record, "Name");
    playerTeamId = base::json::GetInt64(record, "TeamId");
    const base::Json& look = base::json::GetObject(record, "PlayerData");
    weaponSkinData = base::json::GetObject(look, "WeaponSkinData");
    if (clothManager) clothManager->UpdateClothData(look);
    const char* loadout = GameManager::currentGameMode() == GameMode::StoryMode ? "storyModeWeapon" : "deathMatchWeapon";
    if (const base::Json* w = base::json::Find(look, loadout)) currentWeaponSelection = LoadoutFrom(*w);
    if (base::json::Has(record, "IsAlive")) isAliveOnServer = base::json::GetBool(record, "IsAlive");
    enemyKill = base::json::GetInt64(record, "EnemyKill");
    deathCount = base::json::GetInt64(record, "DeathCount");
    Owner()->SetName("Player_" + userId + "_" + playerName + (isBot ? "_Bot" : ""));
    if (healthController) {
        healthController->setupControllerInfo(userId, ControllerType::HumanPlayer);
        const engine::Ref<PlayerControllerParent> self(this);
        deathListener_ = healthController->died.AddListener([self](engine::Ref<engine::SceneObject> dead) {
            if (self) self->OnPlayerDeath(std::move(dead));
        });
    }
    ResetMineralPoint();
    if (LevelManager::instance) LevelManager::instance->RegisterPlayer(engine::Ref<PlayerControllerParent>(this));
}

void PlayerControllerParent::OnDestroyed() {
    if (LevelManager::instance) LevelManager::instance->DeregisterPlayer(engine::Ref<PlayerControllerParent>(this));
    // Players and their health components hold each other; let go.
    if (healthController) (void)healthController->died.RemoveListener(deathListener_);
    healthController = {};
    playerDamageManager = {};
    lastKillerPlayer = {};
    playerColliders.clear();
    miniMapFlags.clear();
    playerListItem = {};
}

base::Json PlayerControllerParent::GetPlayerStateJSON() {
    base::Json state = {{"EnemyKill", enemyKill}, {"DeathCount", deathCount}};
    if (GameManager::currentGameMode() == GameMode::MineralHuntMode) state["MineralPointIds"] = mineralPointIds;
    return state;
}

void PlayerControllerParent::OnPlayerDeath(engine::Ref<engine::SceneObject> /*dead*/) {}

void PlayerControllerParent::UpdateAllWeaponSkin() {
    for (const engine::Ref<WeaponSkinManager>& skins : Owner()->FindAllInChildren<WeaponSkinManager>(true)) {
        skins->setSkinData(weaponSkinData);
    }
}

bool PlayerControllerParent::isPlayerDeath() const { return healthController && healthController->IsDead(); }

int PlayerControllerParent::mineralPointCount() const { return static_cast<int>(mineralPointIds.size()); }

void PlayerControllerParent::AddMineralPoint(const std::string& mineralId) {
    mineralPointIds.push_back(mineralId);
    UpdateMineralPointVisual();
}

void PlayerControllerParent::RemoveMineralPoint(const std::string& mineralId) {
    base::Json kept = base::Json::array();
    for (const base::Json& id : mineralPointIds) {
        if (base::json::ValueText(id) != mineralId) kept.push_back(id);
    }
    mineralPointIds = std::move(kept);
    UpdateMineralPointVisual();
}

void PlayerControllerParent::SetMineralPointJSON(const base::Json& ids) {
    mineralPointIds = ids.is_array() ? ids : base::Json::array();
    UpdateMineralPointVisual();
}

void PlayerControllerParent::ResetMineralPoint() {
    mineralPointIds = base::Json::array();
    UpdateMineralPointVisual();
}

void PlayerControllerParent::ResetMineralPointOnPlayerDeath(glm::vec3 deathPosition) {
    if (PartyManager::instance) {
        base::Json& table = PartyManager::instance->currentMineralPointsData;
        if (!table.is_object()) table = base::Json::object();
        for (const base::Json& id : mineralPointIds) {
            const std::string text = base::json::ValueText(id);
            table[text] = base::Json{{"MineralPointId", text}, {"IsPlaced", false}, {"Position", ToJsonVector(deathPosition)}};
        }
    }
    mineralPointIds = base::Json::array();
    UpdateMineralPointVisual();
}

void PlayerControllerParent::UpdateMineralPointVisual() {}

void PlayerControllerParent::DisablePlayerCollisionAndRigidbody() {
    if (const engine::Ref<engine::RigidBody> body = Get<engine::RigidBody>()) body->SetKinematic(true);
    playerColliders = Owner()->FindAllInChildren<engine::Collider>();
    for (const engine::Ref<engine::Collider>& c : playerColliders) {
        if (c) c->SetEnabled(false);
    }
}

void PlayerControllerParent::EnablePlayerCollision() {
    for (const engine::Ref<engine::Collider>& c : playerColliders) {
        if (c) c->SetEnabled(true);
    }
    if (const engine::Ref<engine::RigidBody> body = Get<engine::RigidBody>()) body->SetKinematic(false);
}

void PlayerControllerParent::CallForceUpdateOtherPlayerData() {
    if (const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this)) {
        (void)view->Rpc("RPC_ForceUpdateOtherPlayerDatas", net::room::Target::Others);
    }
}

void PlayerControllerParent::RPC_ForceUpdateOtherPlayerDatas(const netplay::CallInfo& info) {
    // A late joiner sends it on a view it does not own; it only nudges this device's own player,
    // so any member of the room may ask.
    net::room::RoomClient* room = netplay::Network::Room();
    if (room == nullptr || !room->FindPlayer(info.sender)) {
        base::Log::Warning(kLog, "RPC_ForceUpdateOtherPlayerDatas from a sender not in the room is refused");
        return;
    }
    StartRoutine(ForceUpdateRoutine());
}

engine::Routine PlayerControllerParent::ForceUpdateRoutine() {
    for (int i = 0; i < 3; ++i) {
        const engine::Ref<LevelManager> level = LevelManager::instance;
        if (level && level->localPlayerController) {
            engine::Transform& t = level->localPlayerController->Owner()->GetTransform();
            t.SetPosition(t.Position() + glm::vec3(0.0f, 0.008f, 0.0f));
        }
        co_await engine::Seconds(0.5);
    }
}

namespace {

/// The `index`-th component of type T under `object` in hierarchy order (inactive ones too).
template <class T>
engine::Ref<T> NthUnder(const engine::Ref<engine::SceneObject>& object, std::size_t index) {
    if (!object) return {};
    const std::vector<engine::Ref<T>> all = object->FindAllInChildren<T>(true);
    return index < all.size() ? all[index] : engine::Ref<T>();
}

void Tint(const engine::Ref<ui::Graphic>& graphic, engine::Color colour) {
    if (graphic) graphic->SetColor(colour);
}

void Write(const engine::Ref<ui::Label>& label, const std::string& text) {
    if (label) label->SetText(text);
}

}  // namespace

void PlayerControllerParent::CreateMinimapFlag() {
    const engine::Ref<MiniMapManager> maps = MiniMapManager::intance;
    if (!maps) return;
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    miniMapFlags = maps->CreatePlayerFlag(Owner(), view && view->OwnedHere());
}

void PlayerControllerParent::SetMinimapFocusOnMe() {
    if (MiniMapManager::intance) MiniMapManager::intance->setFocusFlag(miniMapFlags);
}

void PlayerControllerParent::UpdateMiniMapFlagAndPlayerItem(int no, engine::Color colour,
                                                            const engine::Ref<engine::SceneObject>& row) {
    playerNo = no;
    miniMapFlagColor = colour;
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    const bool owned = view && view->OwnedHere();
    for (const engine::Ref<MapFlag>& flag : miniMapFlags) {
        if (!flag) continue;
        Tint(NthUnder<ui::Image>(flag->Owner(), 1), colour);
        Tint(NthUnder<ui::Image>(flag->Owner(), 2), colour);
        if (flag->direcationUI) {
            if (const auto arrow = flag->direcationUI->Owner()->Get<ui::Image>()) arrow->SetEnabled(owned);
        }
        Write(NthUnder<ui::Label>(flag->Owner(), 0), std::to_string(no));
    }
    if (row) {
        playerListItem = row;
        Tint(NthUnder<ui::Image>(row, 1), colour);
        Write(NthUnder<ui::Label>(row, 0), std::to_string(no));
        Write(NthUnder<ui::Label>(row, 1), playerName);
    }
    if (playerNameUI) {
        const bool teammate = playerTeamId == GameManager::MyTeamId && userId != GameManager::UserId();
        playerNameUI->SetActive(teammate && !GameManager::useSpectatorMode);
        Write(NthUnder<ui::Label>(playerNameUI, 0), playerName);
        Write(NthUnder<ui::Label>(playerNameUI, 1), std::to_string(no));
        Tint(NthUnder<ui::Image>(playerNameUI, 0), colour);
    }
}

void PlayerControllerParent::SetPlayerUIOfflineOrDead() {
    const engine::Color grey{0.5f, 0.5f, 0.5f, 1.0f};
    const engine::Color faded{1.0f, 1.0f, 1.0f, 0.7f};
    for (const engine::Ref<MapFlag>& flag : miniMapFlags) {
        if (!flag) continue;
        Tint(NthUnder<ui::Image>(flag->Owner(), 1), grey);
        Tint(NthUnder<ui::Image>(flag->Owner(), 2), grey);
        Tint(NthUnder<ui::Label>(flag->Owner(), 0), faded);
    }
    if (playerListItem) {
        Tint(NthUnder<ui::Image>(playerListItem, 1), grey);
        Tint(NthUnder<ui::Label>(playerListItem, 0), faded);
        Tint(NthUnder<ui::Label>(playerListItem, 1), faded);
    }
}

}  // namespace game
