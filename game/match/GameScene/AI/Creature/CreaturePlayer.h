#pragma once

#include <game/match/GameScene/AI/Creature/CaptureCreatureTrigger.h>

#include <character/CharacterController.h>
#include <character/HealthController.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

#include <optional>
#include <string>
#include <vector>

namespace game {


/// A story creature, a room object of the master: every client sets its copy up from the
/// creation data, counts its death or capture for its own player, and removes it. A capture
/// (of a stunned creature) reaches the other clients as "Rpc_CaptureMe". Main loop only.
class CreaturePlayer : public engine::Component, public netplay::ViewCallbacks {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    std::string generatorId;
    /// The kind: messages and the report's "CreatureSlug".
    std::string creatureId;
    bool isCaptured = false;
    /// The capture volume, active only while the creature is unconscious.
    engine::Ref<CaptureCreatureTrigger> captureCreatureTrigger;
    engine::ContentEvent<> OnUnconciuosCreature;
    engine::ContentEvent<> OnConciuosCreature;
    engine::ContentEvent<> OnCaptureCreature;
    engine::Ref<engine::SoundSource> myAudioSource;
    engine::Ref<engine::AudioClipAsset> idelClip;
    int randomIdelMin = 10;
    int randomIdelMax = 20;
    /// Removed when a captured creature's stun ends.
    std::vector<engine::Ref<engine::Component>> components;
    engine::Ref<kit::HealthController> healthController;
    bool isRoaring = false;

    void OnNetworkInstantiate(netplay::NetView& view) override;
    void checkPlayerisAround();
    void OnStartReceiveDamage(kit::Damage& damage);
    void TriggerRoarAnimation();
    void ResetIsRoaring() { isRoaring = false; }
    void OnDead(engine::Ref<engine::SceneObject> dead);
    [[nodiscard]] engine::Routine ReportingDeath();
    /// The local player's special action: captures a stunned creature here and on the others.
    void CaptureMe(const std::string& CapturePlayerId);
    void Rpc_CaptureMe(std::string CapturePlayerId, const netplay::CallInfo& info);
    void CaptureMonster(const std::string& CapturePlayerId);
    void OnCaptured();
    void DestroyObject();
    void RemoveComponent();
    void SetupIdleAudio();

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
    [[nodiscard]] std::string AttributionId() const;
    void ListenToHealth();
    std::optional<engine::ListenerId> deathListener_;
    std::optional<engine::ListenerId> damageListener_;
    std::optional<engine::ListenerId> bowListener_;
};

}  // namespace game
