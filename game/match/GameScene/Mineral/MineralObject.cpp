/*
 * Runs the collecting of one mineral as a small state machine driven by remote calls.
 * StartCollectingMineral and StopCollectingMineral only send; the handlers change the state on
 * each client that receives them. On the collector's own client the start handler runs the task
 * timer, whose end calls OnCollected, and that sends the completion to all. Rpc_MineralCollected
 * then pays out, hides the mineral and schedules its removal. `isCollected` is final: once set,
 * later starts, stops and completions are ignored.
 */
#include <game/match/GameScene/Mineral/MineralObject.h>

#include <game/core/EnumNames.h>
#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/Mineral/MineralManager.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>
#include <engine/physics/Collider.h>
#include <engine/sound/SoundComponents.h>
#include <netplay/Network.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.match";
}

void MineralObject::Serialize(engine::Archive& a) {
    a.Field("mineralData", mineralData);
    a.Field("meshObject", meshObject);
    a.Field("collectParticle", collectParticle);
    a.Field("trigerCollider", trigerCollider);
    a.Field("mainCollider", mainCollider);
    a.Field("audioSource", audioSource);
    a.Field("collectingClip", collectingClip);
    a.Field("collectedClip", collectedClip);
    a.Field("onCollectedMineral", onCollectedMineral);
}

// The strings are the names the Rpc calls below send, so a handler and its senders must be renamed
// together.
void MineralObject::RegisterRemoteMethods() {
    netplay::RemoteMethods::Register<MineralObject>("Rpc_StartCollectingMineral", &MineralObject::Rpc_StartCollectingMineral);
    netplay::RemoteMethods::Register<MineralObject>("Rpc_StopCollectingMineral", &MineralObject::Rpc_StopCollectingMineral);
    netplay::RemoteMethods::Register<MineralObject>("Rpc_MineralCollected", &MineralObject::Rpc_MineralCollected);
}

engine::Ref<netplay::NetView> MineralObject::View() const { return netplay::Network::ViewOf(*this); }

std::string MineralObject::TypeName() const { return std::string(EnumName(mineralData.mineralType)); }

void MineralObject::OnNetworkInstantiate(netplay::NetView& view) {
    // The view id makes the name distinct per mineral and the same on each client: view 7 gives
    // "Minral_7".
    Owner()->SetName("Minral_" + std::to_string(net::room::Number(view.ViewId())));
    if (view.OwnedHere()) return;  // the master bound it when it made it
    if (const engine::Ref<MineralManager> manager = MineralManager::intance) manager->setupMineralObjectData(Owner(), view.InstantiationData());
}

void MineralObject::setupMiniMapFlag() {
    // The fixed map flags come with the map manager; without one the mineral has none.
    flagObjects.clear();
}

void MineralObject::StartCollectingMineral(const std::string& userId, const std::string& playerName, std::function<void()> onCollect) {
    if (isCollected) return;
    // Stored on the calling client and never sent; Rpc_MineralCollected runs it there.
    onCollectedAction = std::move(onCollect);
    if (const engine::Ref<netplay::NetView> view = View()) (void)view->Rpc("Rpc_StartCollectingMineral", net::room::Target::All, userId, playerName);
}

void MineralObject::StopCollectingMineral() {
    if (isCollected) return;
    // Sent without checking who is collecting; the receiving handler drops it unless the sender is
    // the stored collector.
    if (const engine::Ref<netplay::NetView> view = View()) (void)view->Rpc("Rpc_StopCollectingMineral", net::room::Target::All);
}

bool MineralObject::FromCollector(const netplay::CallInfo& info) const {
    net::room::RoomClient* room = netplay::Network::Room();
    if (room == nullptr) return false;
    // For a call from this client the flag decides, so once a stop or completion has cleared it, a
    // repeated call no longer counts.
    if (info.sender == room->LocalPlayer().actorNumber) return localCollector_;
    const std::optional<net::room::Player> player = room->FindPlayer(info.sender);
    // A remote sender is matched by user id. The empty check keeps a mineral nobody has started
    // from matching a player whose id is empty.
    return player && !collectorId.empty() && player->userId == collectorId;
}

void MineralObject::Rpc_StartCollectingMineral(std::string userId, std::string playerName, const netplay::CallInfo& info) {
    if (isCollected) return;
    net::room::RoomClient* room = netplay::Network::Room();
    const bool local = room != nullptr && info.sender == room->LocalPlayer().actorNumber;
    // A player collects for itself only: the named user must be the sender.
    const std::optional<net::room::Player> sender = room != nullptr ? room->FindPlayer(info.sender) : std::nullopt;
    // With no room both `local` and `sender` are unset, so the call is refused as well. Nothing
    // has been changed yet at this point.
    if (!local && (!sender || sender->userId != userId)) {
        base::Log::Error(kLog, "a collect of " + Owner()->Name() + " in another player's name was refused");
        return;
    }
    if (collectParticle) collectParticle->SetActive(true);
    collectorId = userId;
    collectorName = playerName;
    // Both the sender and the named user must be this client's; this flag decides who runs the
    // timer and who may report completion.
    localCollector_ = local && userId == GameManager::UserId();
    isCollecting = true;
    if (localCollector_) {
        if (const engine::Ref<LevelUI> ui = LevelUI::instance) {
            // Only the collector's client times the work, so one completion is sent rather than
            // one per client. The callback checks its reference because the mineral may be gone
            // when the timer ends.
            ui->StartTaskTimer("Collecting " + TypeName(), kCollectSeconds,
                               [self = engine::Ref<MineralObject>(this)] { if (self) self->OnCollected(); }, {}, {});
        }
    }
    if (audioSource && GameManager::isSfxEffects()) {
        audioSource->SetClip(engine::ClipOf(collectingClip));
        audioSource->Play();
    }
}

void MineralObject::Rpc_StopCollectingMineral(const netplay::CallInfo& info) {
    // A stop that arrives after completion, without a start, or from someone other than the
    // collector changes nothing.
    if (isCollected || !isCollecting || !FromCollector(info)) return;
    if (localCollector_) {
        // Done before `localCollector_` is cleared, as that flag tells whether the timer on this
        // screen belongs to this mineral.
        if (const engine::Ref<LevelUI> ui = LevelUI::instance) ui->StopTaskTimer(false);
    }
    isCollecting = false;
    localCollector_ = false;
    if (collectParticle) collectParticle->SetActive(false);
    if (audioSource) audioSource->Stop();
}

// Reached from the task timer. It sends the completion and plays the sound but leaves the state
// alone; the change comes with Rpc_MineralCollected, on this client too.
void MineralObject::OnCollected() {
    if (isCollected || !localCollector_) return;
    if (const engine::Ref<netplay::NetView> view = View()) (void)view->Rpc("Rpc_MineralCollected", net::room::Target::All);
    if (audioSource && GameManager::isSfxEffects()) {
        // The collecting clip is stopped and looping switched off before the collected clip is
        // played once from the same source.
        audioSource->Stop();
        audioSource->SetLoop(false);
        audioSource->PlayOneShot(engine::ClipOf(collectedClip));
    }
}

// Completes the mineral on each client that accepts the call. The guard lets it through once,
// since `isCollected` is set below, so the totals and XP are not added twice.
void MineralObject::Rpc_MineralCollected(const netplay::CallInfo& info) {
    if (isCollected || !isCollecting || !FromCollector(info)) return;
    if (onCollectedAction) onCollectedAction();
    // Dropped after its call, which also releases whatever the callback captured.
    onCollectedAction = nullptr;
    onCollectedMineral.Raise();
    if (const engine::Ref<MineralManager> manager = MineralManager::intance) manager->ReportMineralCollected(mineralData);
    if (meshObject) (void)engine::Tweens::Start(engine::Tweens::Scale(meshObject, glm::vec3(0.0f), 0.3f));
    isCollecting = false;
    isCollected = true;
    localCollector_ = false;
    if (collectParticle) collectParticle->SetActive(false);
    // The object stays for two more seconds, so both colliders go off now to keep it from blocking
    // or triggering anything while it shrinks.
    if (trigerCollider) trigerCollider->SetEnabled(false);
    if (mainCollider) mainCollider->SetEnabled(false);
    for (const engine::Ref<engine::SceneObject>& flag : flagObjects) {
        if (flag) flag->SetActive(false);
    }
    GameManager::currentGameRewaredXP += GameManager::CollectMineralXPReward;
    if (const engine::Ref<LevelUI> ui = LevelUI::instance) {
        ui->ShowOtherKillMsg("You have Collected " + std::to_string(mineralData.amount) + " KG " + TypeName() + "!");
        ui->ShowGainXPMessage(GameManager::CollectMineralXPReward);
    }
    // Two seconds leave room for the 0.3 s shrink to finish before the object is destroyed.
    Schedule("DestroyObject", 2.0, [self = engine::Ref<MineralObject>(this)] { self->DestroyObject(); });
}

void MineralObject::DestroyObject() { engine::Destroy(Owner()); }

}  // namespace game
