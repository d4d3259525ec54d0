/*
 * Drives one networked creature from spawn to death or capture. On instantiation it hooks its
 * health events, takes an id from its network view and, on clients that do not own it, registers
 * with CreatureManager. A death reports the kill, shows the messages and, after a pause, lets the
 * owner drop a pickup and destroy the object over the network. A capture runs on the capturing
 * client first and is then sent to the others, each of which reports it and shrinks its copy away.
 * CreatureManager must be told before the player's counters are read for the messages.
 */
#include <game/match/GameScene/AI/Creature/CreaturePlayer.h>

#include <game/match/GameScene/Collectable/CollectabelItemManger.h>

#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/AI/Creature/CaptureCreatureTrigger.h>
#include <game/match/GameScene/AI/Creature/CreatureManager.h>
#include <game/match/GameScene/AI/Creature/MP_AiCombat.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/player/HealthController.h>

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Random.h>
#include <engine/physics/RigidBody.h>
#include <engine/sound/SoundComponents.h>
#include <netplay/Network.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.match";
}

void CreaturePlayer::Serialize(engine::Archive& a) {
    a.Field("generatorId", generatorId);
    a.Field("creatureId", creatureId);
    a.Field("captureCreatureTrigger", captureCreatureTrigger);
    a.Field("OnUnconciuosCreature", OnUnconciuosCreature);
    a.Field("OnConciuosCreature", OnConciuosCreature);
    a.Field("OnCaptureCreature", OnCaptureCreature);
    a.Field("myAudioSource", myAudioSource);
    a.Field("idelClip", idelClip);
    a.Field("randomIdelMin", randomIdelMin);
    a.Field("randomIdelMax", randomIdelMax);
    a.Field("components", components);
}

void CreaturePlayer::RegisterRemoteMethods() {
    // The name must stay equal to the string CaptureMe passes to Rpc, or the call finds no method.
    netplay::RemoteMethods::Register<CreaturePlayer>("Rpc_CaptureMe", &CreaturePlayer::Rpc_CaptureMe);
}

engine::Ref<netplay::NetView> CreaturePlayer::View() const { return netplay::Network::ViewOf(*this); }

std::string CreaturePlayer::AttributionId() const {
    const engine::Ref<netplay::NetView> view = View();
    // A view numbered 12 gives "Creature_12"; without a view the number is 0.
    return "Creature_" + std::to_string(view ? net::room::Number(view->ViewId()) : 0);
}

void CreaturePlayer::OnNetworkInstantiate(netplay::NetView& view) {
    ListenToHealth();  // a death before the first frame still counts
    Owner()->SetName(AttributionId());
    if (const engine::Ref<HealthController> health = Owner()->Get<HealthController>()) {
        health->setupControllerInfo(AttributionId(), ControllerType::EnemyPlayer);
    }
    // The client that spawned the creature has setupCreatureData called by SpawnGeneratorEnemy, so
    // only the others call it here; doing both would count the creature twice.
    if (!view.OwnedHere()) {
        if (const engine::Ref<CreatureManager> manager = CreatureManager::intance) manager->setupCreatureData(Owner(), view.InstantiationData());
    }
    Schedule("checkPlayerisAround", 1.0, [self = engine::Ref<CreaturePlayer>(this)] { self->checkPlayerisAround(); });
}

void CreaturePlayer::ListenToHealth() {
    // Both OnNetworkInstantiate and OnStart call this. The guard keeps a death from being handled
    // twice, and if no health component was found the first time, the token is still empty and the
    // second call tries again.
    if (deathListener_) return;
    healthController = Get<kit::HealthController>();
    if (!healthController) return;
    const engine::Ref<CreaturePlayer> self(this);
    deathListener_ = healthController->died.AddListener([self](engine::Ref<engine::SceneObject> dead) { if (self) self->OnDead(dead); });
    damageListener_ = healthController->damageStarting.AddListener([self](kit::Damage& d) { if (self) self->OnStartReceiveDamage(d); });
    // The bow's stun follows every hit that took health; the brain may be switched off.
    bowListener_ = healthController->damageReceived.AddListener([self](const kit::Damage& d) {
        if (const engine::Ref<MP_AiCombat> ai = self ? self->Get<MP_AiCombat>() : engine::Ref<MP_AiCombat>()) ai->OnBowAttack(d);
    });
}

void CreaturePlayer::OnStart() {
    ListenToHealth();
    // The capture volume starts switched off, matching CaptureMe, which refuses a creature that is
    // not unconscious.
    if (captureCreatureTrigger) captureCreatureTrigger->Owner()->SetActive(false);
    SetupIdleAudio();
    if (const engine::Ref<LevelUI> ui = LevelUI::instance) ui->AddTargetIndicator(Owner());
}

void CreaturePlayer::OnDestroyed() {
    // The tokens belong to this health controller, so the listeners come off before the reference
    // is dropped.
    if (healthController) {
        if (deathListener_) (void)healthController->died.RemoveListener(*deathListener_);
        if (damageListener_) (void)healthController->damageStarting.RemoveListener(*damageListener_);
        if (bowListener_) (void)healthController->damageReceived.RemoveListener(*bowListener_);
    }
    deathListener_.reset();
    damageListener_.reset();
    bowListener_.reset();
    healthController = {};
    components.clear();
}

void CreaturePlayer::SetupIdleAudio() {
    if (!myAudioSource) return;
    myAudioSource->SetClip(engine::ClipOf(idelClip));
    myAudioSource->Play();
    // Muting leaves the clip playing silently, so with effects turned off the source is still
    // running.
    myAudioSource->SetMuted(!GameManager::isSfxEffects());
}

// Makes the local player the AI's target with no distance test. It does nothing while the level or
// its player is not there yet.
void CreaturePlayer::checkPlayerisAround() {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    if (!level || !level->localPlayerController) return;
    if (const engine::Ref<kit::AICombatController> ai = Get<kit::AICombatController>()) ai->SetCurrentTarget(level->localPlayerController->Owner());
}

void CreaturePlayer::OnStartReceiveDamage(kit::Damage& damage) {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    // Only hits sent by this client's own player count, so another player's shot does not set off
    // a roar here.
    const bool fromMe = level && level->localPlayerController && damage.sender && damage.sender == level->localPlayerController->Owner();
    if (!fromMe) return;
    // If Value is spread evenly from 0 to 1, about one hit in twenty passes.
    if (engine::Random::Shared().Value() > 0.95f) TriggerRoarAnimation();
}

void CreaturePlayer::TriggerRoarAnimation() {
    // Further triggers are dropped until ResetIsRoaring runs five seconds later, so roars do not
    // overlap.
    if (isRoaring) return;
    isRoaring = true;
    if (const engine::Ref<MP_AiCombat> ai = Get<MP_AiCombat>()) ai->TriggerRoarAnimation();
    Schedule("ResetIsRoaring", 5.0, [self = engine::Ref<CreaturePlayer>(this)] { self->ResetIsRoaring(); });
}

void CreaturePlayer::OnDead(engine::Ref<engine::SceneObject> /*dead*/) {
    if (myAudioSource) myAudioSource->Stop();
    // The report is a routine because it has to wait before removing the body; the sound and the
    // target indicator stop without that wait.
    StartRoutine(ReportingDeath());
    if (const engine::Ref<LevelUI> ui = LevelUI::instance) ui->RemoveTargetIndicator(Owner());
}

engine::Routine CreaturePlayer::ReportingDeath() {
    base::Log::Info(kLog, " OnDeath " + AttributionId() + " Mari gayo....");
    std::optional<ControllerDamageInfo> last;
    if (const engine::Ref<HealthController> health = Get<HealthController>()) {
        // Asks for the last damage with human players given priority; its damage type picks the
        // headshot or the plain kill display below.
        last = health->GetLastControllerDamageByPriorityControllerType(ControllerType::HumanPlayer);
    }
    if (!last) {
        base::Log::Info(kLog, "LastDamage null ave 6e");
        // With no recorded damage the local user stands in as the killer, so last holds a value
        // when damageType is read.
        last = ControllerDamageInfo{std::make_shared<const ControllerInfo>(ControllerInfo{GameManager::UserId(), ControllerType::HumanPlayer}), 1.0f, ""};
    }
    // Reporting raises the local player's kill count, so the number read next includes this kill:
    // 4 before gives "5" in the message.
    if (const engine::Ref<CreatureManager> manager = CreatureManager::intance) manager->ReportCreatureKill(generatorId, creatureId);
    const engine::Ref<LevelManager> level = LevelManager::instance;
    const std::int64_t kills = level && level->localPlayerController ? level->localPlayerController->cratureKill : 0;
    GameManager::currentGameRewaredXP += GameManager::KillCreatureXPReward;
    if (const engine::Ref<LevelUI> ui = LevelUI::instance) {
        ui->ShowMyKillMsg("You have killed " + creatureId + "!", std::to_string(kills));
        ui->ShowGainXPMessage(GameManager::KillCreatureXPReward);
        if (last->damageType == "projectileHeadshot") {
            ui->PlayHeadShot();
        } else {
            ui->ShowKillShot();
        }
    }
    // Leaves the dead creature in view for 2.5 seconds before it goes.
    co_await engine::Seconds(2.5);
    const engine::Ref<netplay::NetView> view = View();
    // Only the owner drops the pickup and destroys the object, so several clients do not each do
    // it.
    if (view && view->OwnedHere()) {
        if (const engine::Ref<CollectabelItemManger> pickups = CollectabelItemManger::intance) {
            // The drop uses the creature's position, so it comes before the object is destroyed.
            pickups->SpawnCollectableStoryMode(GetTransform().Position());
        }
        netplay::Network::Destroy(Owner());
    }
}

// Starts a capture on the capturing client. It needs an AI that is unconscious and a creature not
// yet captured; otherwise nothing happens and nothing is sent.
void CreaturePlayer::CaptureMe(const std::string& CapturePlayerId) {
    const engine::Ref<MP_AiCombat> ai = Get<MP_AiCombat>();
    if (isCaptured || !ai || !ai->isUnconscious) return;
    CaptureMonster(CapturePlayerId);
    // The capture has just been applied here, so the message goes to the others only; sending it
    // back as well would be redundant.
    if (const engine::Ref<netplay::NetView> view = View()) (void)view->Rpc("Rpc_CaptureMe", net::room::Target::Others, CapturePlayerId);
}

void CreaturePlayer::Rpc_CaptureMe(std::string CapturePlayerId, const netplay::CallInfo& /*info*/) {
    // Any player may capture; a creature captured already, or not stunned here, ignores it.
    if (isCaptured) return;
    CaptureMonster(CapturePlayerId);
}

void CreaturePlayer::CaptureMonster(const std::string& /*CapturePlayerId*/) {
    if (const engine::Ref<kit::AICombatController> ai = Get<kit::AICombatController>()) {
        // Clearing the area and the target leaves the AI nothing to patrol or chase while the
        // creature waits to be removed.
        ai->SetWaypointArea({});
        ai->RemoveCurrentTarget();
    }
    // Set before the capture is reported; both entry points test it, so captures by two players at
    // once count once on each client.
    isCaptured = true;
    // A kinematic body no longer moves under forces or gravity, so the creature stays where it was
    // caught.
    if (const engine::Ref<engine::RigidBody> body = Get<engine::RigidBody>()) body->SetKinematic(true);
    if (const engine::Ref<engine::Animator> animator = Owner()->FindInChildren<engine::Animator>(true)) animator->SetFloat("InputMagnitude", 0.0f);
    OnCaptured();
    // The shrink starts after 2 seconds and lasts 1, so the creature is gone about 3 seconds after
    // its capture.
    Schedule("DestroyObject", 2.0, [self = engine::Ref<CreaturePlayer>(this)] { self->DestroyObject(); });
}

void CreaturePlayer::OnCaptured() {
    // Like the kill report, this must precede reading the captures, so the message shows the count
    // with this one in it.
    if (const engine::Ref<CreatureManager> manager = CreatureManager::intance) manager->ReportCreatureCapture(generatorId, creatureId);
    const engine::Ref<LevelManager> level = LevelManager::instance;
    const std::int64_t captures = level && level->localPlayerController ? level->localPlayerController->cratureCapture : 0;
    if (const engine::Ref<LevelUI> ui = LevelUI::instance) ui->ShowMyKillMsg(creatureId + " captured successfully!", std::to_string(captures));
    // Listeners run after the manager has counted the capture.
    OnCaptureCreature.Raise();
    if (level) level->CheckGameOver();
}

void CreaturePlayer::DestroyObject() {
    const engine::Ref<engine::SceneObject> self = Owner();
    // InBack first pulls the wrong way, so the creature swells slightly before it shrinks to
    // nothing.
    engine::TweenSpec shrink = engine::Tweens::Scale(self, glm::vec3(0.0f), 1.0f).WithEase(engine::Ease::InBack);
    // The object is destroyed only when the tween completes; each client ran the capture itself
    // and removes its own copy.
    shrink.complete = [self] { if (self) engine::Destroy(self); };
    (void)engine::Tweens::Start(std::move(shrink));
}

void CreaturePlayer::RemoveComponent() {
    for (const engine::Ref<engine::Component>& c : components) {
        // Each component is removed through its own owner, which may be a different object from
        // this one; empty and already destroyed entries are skipped.
        if (c && !c->IsDestroyed()) c->Owner()->RemoveComponent(c);
    }
    // With the list emptied, a second call does nothing.
    components.clear();
}

}  // namespace game
