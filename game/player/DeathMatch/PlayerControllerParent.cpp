/*
 * Ties a player object to its match record and keeps what is seen of the player in step with it:
 * name label, team signs, dissolve, carried minerals, map flags and HUD row. OnCreate gathers the
 * components; OnStart reads the user id from the network view, looks for the record with that id
 * and hands it to SetupPlayerData, which fills the fields, listens for death and registers with
 * the level manager. Later changes store the new state first and then redraw from it, so a redraw
 * can be repeated. The looks depend on userId, playerTeamId and GameManager::MyTeamId, which have
 * to be set before a redraw. OnDestroyed takes back the registration and the listeners.
 */
#include <game/player/DeathMatch/PlayerControllerParent.h>

#include <game/core/GameManager.h>
#include <game/core/JsonVector.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/ClothSelection/WeaponSkinManager.h>
#include <game/hud/LevelUI.h>
#include <game/hud/LevelUIMineralHunt.h>
#include <game/hud/UIMap/MiniMapManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/multiplayer/Player/NetworkCulling.h>
#include <game/multiplayer/UI/LookAtCamera.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/content/AssetViews.h>
#include <engine/content/Builtin.h>
#include <engine/core/Random.h>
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
        // Text that does not parse is replaced by an empty object, so one broken loadout does not
        // stop the rest of the player's setup.
        return WeaponSelectionInfo::FromJson(base::json::TryParse(value.get<std::string>()).value_or(base::Json::object()));
    }
    return WeaponSelectionInfo::FromJson(value);
}

}  // namespace

// Only these members pass through the archive; the others keep their defaults until OnCreate,
// OnStart or SetupPlayerData fills them.
void PlayerControllerParent::Serialize(engine::Archive& a) {
    a.Field("clothManager", clothManager);
    a.Field("playerNameUI", playerNameUI);
    a.Field("deathAudioClips", deathAudioClips);
    a.Field("teamSignObjects", teamSignObjects);
    a.Field("mineralPointEffectObject", mineralPointEffectObject);
    a.Field("healingParticlePath", healingParticlePath);
}

void PlayerControllerParent::RegisterRemoteMethods() {
    // The string has to stay identical to the one CallForceUpdateOtherPlayerData passes to Rpc,
    // because the call is matched by name.
    netplay::RemoteMethods::Register<PlayerControllerParent>("RPC_ForceUpdateOtherPlayerDatas",
                                                             &PlayerControllerParent::RPC_ForceUpdateOtherPlayerDatas);
}

void PlayerControllerParent::OnCreate() {
    playerShaderEffect = Get<PlayerShaderEffect>();
    playerTarget = Get<PlayerTarget>();
    // A label set on the template wins; the search among the children is only the fallback.
    if (!playerNameUI) {
        if (const auto label = Owner()->FindInChildren<LookAtCamera>(true)) playerNameUI = label->Owner();
    }
    healthController = Get<HealthController>();
    if (healthController) {
        // A fresh player starts at the players' full health.
        healthController->maxHealth = GameManager::PlayerMaxHealth;
        healthController->currentHealth = static_cast<float>(GameManager::PlayerMaxHealth);
    }
}

void PlayerControllerParent::OnStart() {
    // Whether the label may be seen depends on the team, which is not known yet. SetupPlayerData
    // reaches DissolvePlayer through SetupTeamSign, and that shows it for teammates. Without a
    // match record it stays hidden.
    if (playerNameUI) playerNameUI->SetActive(false);
    miniMapFlags.clear();
    deathSoundSource = Owner()->AddComponent<engine::SoundSource>();
    deathSoundSource->SetLoop(false);
    deathSoundSource->playOnStart = false;
    deathSoundSource->SetSpatialBlend(1.0f);
    playerDamageManager = Get<MyPlayerDamageManager>();
    // A damage manager already on the object is kept, so that a second one is not added beside it.
    if (!playerDamageManager) playerDamageManager = Owner()->AddComponent<MyPlayerDamageManager>();
    if (const engine::Ref<engine::SceneObject> effect = ABResources::Load<engine::SceneObject>(healingParticlePath)) {
        const engine::Ref<engine::SceneObject> copy = engine::Clone(effect, Owner());
        // The offset is local to the player, so the effect sits one unit above the player's origin
        // and moves along with it.
        copy->GetTransform().SetLocalPosition(glm::vec3(0.0f, 1.0f, 0.0f));
        healingParticle = copy->FindInChildren<engine::ParticleSystem>(true);
    }
    // Out of view culling only thins the survival map's many players.
    if (GameManager::currentGameMode() != GameMode::SurvivalMode) {
        if (const auto culling = Get<NetworkCulling>()) engine::Destroy(engine::Ref<engine::Component>(culling));
    }
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    if (view && !view->InstantiationData().empty()) {
        // The id has to be read here, before the shader effect and the record search below compare
        // against it. A first value that is not a string is ignored and userId stays as it was.
        if (const auto* id = view->InstantiationData().front().As<std::string>()) userId = *id;
    }
    // Every player takes the catalogue's looks; the local user's own model the own-body layer.
    if (const auto effect = Get<PlayerShaderEffect>()) {
        // Ownership alone is not enough: a view owned here but carrying another user's id does not
        // count as the user's own model.
        effect->LoadGameDataSetting(view && view->OwnedHere() && !userId.empty() && userId == GameManager::UserId());
    }
    if (!PartyManager::instance) {
        base::Log::Warning(kLog, std::string(Owner()->Name()) + ": no match records to bind to");
        return;
    }
    // The first matching record wins and ends the search, so SetupPlayerData runs at most once
    // from here even if the list holds the same id twice.
    for (const base::Json& record : PartyManager::instance->currentPlayerData) {
        if (base::json::GetValueText(record, "UserId") == userId) {
            SetupPlayerData(record);
            return;
        }
    }
    // Left unbound: a copy without a record is neither registered nor counted.
    base::Log::Warning(kLog, "no match record for player " + userId);
}

// Should run once per object. Each call adds two more death listeners and registers again, while
// only the newest pair of listener ids is remembered for OnDestroyed to remove.
void PlayerControllerParent::SetupPlayerData(const base::Json& record) {
    userId = base::json::GetValueText(record, "UserId");
    isBot = base::json::GetBool(record, "IsBot");
    playerName = base::json::GetValueText(record, "Name");
    playerTeamId = base::json::GetInt64(record, "TeamId");
    const base::Json& look = base::json::GetObject(record, "PlayerData");
    weaponSkinData = base::json::GetObject(look, "WeaponSkinData");
    if (clothManager) clothManager->UpdateClothData(look);
    // Story mode has its own loadout and the other modes share the second one. When the look lacks
    // the chosen key, currentWeaponSelection is left unchanged.
    const char* loadout = GameManager::currentGameMode() == GameMode::StoryMode ? "storyModeWeapon" : "deathMatchWeapon";
    if (const base::Json* w = base::json::Find(look, loadout)) currentWeaponSelection = LoadoutFrom(*w);
    // The key is tested first because a missing one must not read as dead; the earlier value then
    // stays.
    if (base::json::Has(record, "IsAlive")) isAliveOnServer = base::json::GetBool(record, "IsAlive");
    enemyKill = base::json::GetInt64(record, "EnemyKill");
    deathCount = base::json::GetInt64(record, "DeathCount");
    // A bot with id 42 and name Ann becomes "Player_42_Ann_Bot"; a human with the same data
    // becomes "Player_42_Ann".
    Owner()->SetName("Player_" + userId + "_" + playerName + (isBot ? "_Bot" : ""));
    if (healthController) {
        healthController->setupControllerInfo(userId, ControllerType::HumanPlayer);
        const engine::Ref<PlayerControllerParent> self(this);
        // OnPlayerDeath is virtual, so a derived class gets its own death handling through this
        // listener without adding another. The sound has a separate listener and therefore plays
        // whatever the override does.
        deathListener_ = healthController->died.AddListener([self](engine::Ref<engine::SceneObject> dead) {
            if (self) self->OnPlayerDeath(std::move(dead));
        });
        deathSoundListener_ = healthController->died.AddListener([self](engine::Ref<engine::SceneObject> dead) {
            if (self) self->PlayDeathSound(dead);
        });
    }
    // These steps need the id and team filled in above: the mineral visuals compare userId, and
    // the signs and the dissolve look compare playerTeamId. Registration comes last so that the
    // level manager receives a player whose data is complete.
    ResetMineralPoint();
    SetupTeamSign();
    if (LevelManager::instance) LevelManager::instance->RegisterPlayer(engine::Ref<PlayerControllerParent>(this));
}

void PlayerControllerParent::OnDestroyed() {
    // Deregistering goes first, while the id and the component references are still in place.
    if (LevelManager::instance) LevelManager::instance->DeregisterPlayer(engine::Ref<PlayerControllerParent>(this));
    // Players and their health components hold each other; let go.
    if (healthController) {
        (void)healthController->died.RemoveListener(deathListener_);
        (void)healthController->died.RemoveListener(deathSoundListener_);
    }
    // The reference may be dropped only after the listeners are removed through it.
    // lastKillerPlayer is cleared as well, since two players could otherwise hold each other
    // through it.
    healthController = {};
    playerDamageManager = {};
    lastKillerPlayer = {};
    playerColliders.clear();
    miniMapFlags.clear();
    playerListItem = {};
}

base::Json PlayerControllerParent::GetPlayerStateJSON() {
    base::Json state = {{"EnemyKill", enemyKill}, {"DeathCount", deathCount}};
    // The ids are added in mineral hunt only, so a reader has to treat the key as optional. In
    // other modes the state is just the two counters, such as EnemyKill 3 and DeathCount 1.
    if (GameManager::currentGameMode() == GameMode::MineralHuntMode) state["MineralPointIds"] = mineralPointIds;
    return state;
}

void PlayerControllerParent::OnPlayerDeath(engine::Ref<engine::SceneObject> /*dead*/) {}

void PlayerControllerParent::UpdateAllWeaponSkin() {
    for (const engine::Ref<WeaponSkinManager>& skins : Owner()->FindAllInChildren<WeaponSkinManager>(true)) {
        skins->setSkinData(weaponSkinData);
    }
    UpdatePlayerDissolve();
}

// A player without a health component counts as not dead.
bool PlayerControllerParent::isPlayerDeath() const { return healthController && healthController->IsDead(); }

int PlayerControllerParent::mineralPointCount() const { return static_cast<int>(mineralPointIds.size()); }

// Duplicates are not filtered: an id added twice counts as two points, and RemoveMineralPoint
// later drops both entries.
void PlayerControllerParent::AddMineralPoint(const std::string& mineralId) {
    mineralPointIds.push_back(mineralId);
    UpdateMineralPointVisual();
}

void PlayerControllerParent::RemoveMineralPoint(const std::string& mineralId) {
    base::Json kept = base::Json::array();
    for (const base::Json& id : mineralPointIds) {
        // Entries are compared as text because SetMineralPointJSON takes over an array without
        // checking that its elements are strings. An unknown id leaves the list as it was.
        if (base::json::ValueText(id) != mineralId) kept.push_back(id);
    }
    mineralPointIds = std::move(kept);
    UpdateMineralPointVisual();
}

void PlayerControllerParent::SetMineralPointJSON(const base::Json& ids) {
    // Anything but an array becomes an empty one. mineralPointIds has to stay an array, because
    // AddMineralPoint appends to it and mineralPointCount uses its size as the number of points.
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
        // The entries are written by string key, which a JSON array or plain value does not allow,
        // so any other kind of value is replaced by an empty object first.
        if (!table.is_object()) table = base::Json::object();
        for (const base::Json& id : mineralPointIds) {
            const std::string text = base::json::ValueText(id);
            // The table is keyed by the id's text, so an entry already there for the same mineral
            // is overwritten, and a duplicate id still yields one entry.
            table[text] = base::Json{{"MineralPointId", text}, {"IsPlaced", false}, {"Position", ToJsonVector(deathPosition)}};
        }
    }
    // The player's own list is emptied even when there is no PartyManager to take the points back.
    mineralPointIds = base::Json::array();
    UpdateMineralPointVisual();
}

// The marker depends on who is looking. With two points in mineral hunt, the local user's own
// player shows the body aura and any other player shows the mineral on the head. With no points,
// or in another mode, both are switched off.
void PlayerControllerParent::UpdateMineralPointVisual() {
    if (!mineralPointEffectObject) return;
    const bool carrying = GameManager::currentGameMode() == GameMode::MineralHuntMode && mineralPointCount() > 0;
    const bool me = userId == GameManager::UserId();
    if (mineralPointEffectObject->mineralOnHead) mineralPointEffectObject->mineralOnHead->SetActive(carrying && !me);
    if (mineralPointEffectObject->playerBodyAura) mineralPointEffectObject->playerBodyAura->SetActive(carrying && me);
}

void PlayerControllerParent::BlastMineralOnDeath() {
    // The burst depends on the points still being carried, so on a death this has to run before
    // ResetMineralPointOnPlayerDeath empties the list.
    if (mineralPointCount() <= 0) return;
    const glm::vec3 at = Owner()->GetTransform().Position();
    if (const engine::Ref<engine::SceneObject> blast = engine::Builtin::LoadTemplate("MineralBlast")) {
        // The copy is placed by world position and not under the player, so it stays where the
        // player fell. The quaternion lists w first, which makes this the identity rotation.
        const engine::Ref<engine::SceneObject> copy = engine::Clone(blast, at + glm::vec3(0.0f, 1.0f, 0.0f), glm::quat(1, 0, 0, 0));
        if (const auto particles = copy->FindInChildren<engine::ParticleSystem>(true)) particles->Play();
    }
    if (const engine::Ref<LevelUIMineralHunt> hud = LevelUI::instanceMineralHunt()) {
        GameManager::PlaySFXSoundAtPos(engine::ClipOf(hud->splatSfx), at, 0.6f);
    }
}

void PlayerControllerParent::SetupTeamSign() {
    const GameMode mode = GameManager::currentGameMode();
    const GameData& data = GameData::intance();
    std::shared_ptr<engine::Material> blue;
    std::shared_ptr<engine::Material> red;
    // The materials are fetched once for all signs, and not at all for a model without signs.
    if (!teamSignObjects.empty()) {
        if (const auto m = engine::Builtin::Load<engine::MaterialAsset>(data.blueTeamSignMaterialPath)) blue = m->Shared();
        if (const auto m = engine::Builtin::Load<engine::MaterialAsset>(data.redTeamSignMaterialPath)) red = m->Shared();
    }
    for (const engine::Ref<engine::Renderer>& sign : teamSignObjects) {
        if (!sign) continue;
        if (mode == GameMode::StoryMode) {
            sign->Owner()->SetActive(false);
            continue;
        }
        // Team modes colour by absolute team (team 0 blue everywhere); survival by friend or foe.
        const bool isBlue = GameManager::isCurrentGameTeamDeathMatch() ? playerTeamId == 0
                                                                         : playerTeamId == GameManager::MyTeamId;
        sign->Owner()->SetActive(true);
        const std::shared_ptr<engine::Material>& material = isBlue ? blue : red;
        // If the material could not be loaded, the sign is still shown with the material it
        // already had.
        if (material) sign->SetSharedMaterials({material});
    }
    // The signs may just have received other materials, so the current dissolve state is applied
    // again on top.
    UpdatePlayerDissolve();
}

void PlayerControllerParent::DissolvePlayer(bool isDissolve, float animTime) {
    // Stored before any early return, so that UpdatePlayerDissolve can repeat the request later
    // whichever branch is taken here.
    isPlayerDissolve = isDissolve;
    const bool teammate = playerTeamId == GameManager::MyTeamId;
    // A spectator has no side: players return to the normal look instead of the highlight, and the
    // name label stays hidden.
    if (GameManager::useSpectatorMode) {
        if (playerNameUI) playerNameUI->SetActive(false);
        if (playerShaderEffect) {
            if (isDissolve) {
                playerShaderEffect->Dissolve(animTime);
            } else {
                playerShaderEffect->DissolveToNormal(animTime);
            }
        }
        return;
    }
    if (isDissolve) {
        if (playerShaderEffect) playerShaderEffect->Dissolve(animTime);
        if (playerNameUI) playerNameUI->SetActive(false);
        return;
    }
    // The local player shares its own team id and so takes the teammate branch. Opponents get the
    // highlight, a call without a duration, so animTime has no effect on them.
    if (playerShaderEffect) {
        if (teammate) {
            playerShaderEffect->DissolveToNormal(animTime);
        } else {
            playerShaderEffect->DissolveToHighlight();
        }
    }
    if (playerNameUI) playerNameUI->SetActive(teammate && userId != GameManager::UserId());
}

void PlayerControllerParent::UpdatePlayerDissolve() { DissolvePlayer(isPlayerDissolve, 0.0f); }

void PlayerControllerParent::PlayDeathSound(const engine::Ref<engine::SceneObject>& /*dead*/) {
    if (!GameManager::isSfxEffects() || !deathSoundSource || deathAudioClips.empty()) return;
    const engine::Ref<engine::AudioClipAsset>* clip = engine::Random::Shared().Element(deathAudioClips);
    // An entry of the list can itself be unset; drawing one means this death is silent.
    if (clip == nullptr || !*clip) return;
    deathSoundSource->SetClip(engine::ClipOf(*clip));
    deathSoundSource->Play();
}

void PlayerControllerParent::DisablePlayerCollisionAndRigidbody() {
    // The body is made kinematic before its colliders go, as a body still driven by gravity would
    // fall through the floor without them. EnablePlayerCollision runs the same steps in reverse.
    if (const engine::Ref<engine::RigidBody> body = Get<engine::RigidBody>()) body->SetKinematic(true);
    playerColliders = Owner()->FindAllInChildren<engine::Collider>();
    for (const engine::Ref<engine::Collider>& c : playerColliders) {
        if (c) c->SetEnabled(false);
    }
}

void PlayerControllerParent::EnablePlayerCollision() {
    // Works from the list DisablePlayerCollisionAndRigidbody stored, so colliders added since then
    // are not touched, and entries whose object has gone are skipped.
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
    // Started as a routine because the nudges are spread over time and must not hold up the
    // handling of the call.
    StartRoutine(ForceUpdateRoutine());
}

// Makes three lifts of 0.008 units with half a second between them, 0.024 in total, each small
// enough to go unnoticed yet still a change of position. It moves the level's local player, not
// the object that received the call. The level manager is looked up again on each pass because it
// or its player may have changed during the wait.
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
    // An index past the end gives an empty reference, which Tint and Write skip, so a template
    // lacking some part is simply left without it.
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
    // The HUD's list may have numbered the player before its flags existed.
    if (playerNo > 0) UpdateMiniMapFlagAndPlayerItem(playerNo, miniMapFlagColor, playerListItem);
}

void PlayerControllerParent::SetMinimapFocusOnMe() {
    if (MiniMapManager::intance) MiniMapManager::intance->setFocusFlag(miniMapFlags);
}

void PlayerControllerParent::UpdateMiniMapFlagAndPlayerItem(int no, engine::Color colour,
                                                            const engine::Ref<engine::SceneObject>& row) {
    // Number and colour are stored even when there are no flags, because CreateMinimapFlag reads
    // them back later.
    playerNo = no;
    miniMapFlagColor = colour;
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    const bool owned = view && view->OwnedHere();
    for (const engine::Ref<MapFlag>& flag : miniMapFlags) {
        if (!flag) continue;
        // The parts are found by their place in the flag's hierarchy, so reordering the template's
        // children would colour the wrong ones. SetPlayerUIOfflineOrDead relies on the same
        // indices and has to change together with these.
        Tint(NthUnder<ui::Image>(flag->Owner(), 1), colour);
        Tint(NthUnder<ui::Image>(flag->Owner(), 2), colour);
        if (flag->direcationUI) {
            // The direction arrow is enabled only on the copy this device owns.
            if (const auto arrow = flag->direcationUI->Owner()->Get<ui::Image>()) arrow->SetEnabled(owned);
        }
        Write(NthUnder<ui::Label>(flag->Owner(), 0), std::to_string(no));
    }
    // An empty row does not clear playerListItem; the row given earlier is kept but not redrawn.
    if (row) {
        playerListItem = row;
        Tint(NthUnder<ui::Image>(row, 1), colour);
        Write(NthUnder<ui::Label>(row, 0), std::to_string(no));
        Write(NthUnder<ui::Label>(row, 1), playerName);
    }
    if (playerNameUI) {
        const bool teammate = playerTeamId == GameManager::MyTeamId && userId != GameManager::UserId();
        playerNameUI->SetActive(teammate && !GameManager::useSpectatorMode);
        // The texts and colour are written even while the label is hidden, so they are right once
        // DissolvePlayer shows it.
        Write(NthUnder<ui::Label>(playerNameUI, 0), playerName);
        Write(NthUnder<ui::Label>(playerNameUI, 1), std::to_string(no));
        Tint(NthUnder<ui::Image>(playerNameUI, 0), colour);
    }
}

void PlayerControllerParent::SetPlayerUIOfflineOrDead() {
    // The grey goes straight onto the images and miniMapFlagColor is left alone, so the player's
    // own colour is still there for a later update. Texts turn white at 70 percent opacity instead
    // of grey.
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
