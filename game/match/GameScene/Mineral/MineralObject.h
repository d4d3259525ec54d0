#pragma once

#include <game/match/LevelScript/MineralData.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/sound/SoundComponents.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

#include <functional>
#include <string>
#include <vector>

namespace game {

/// One story mineral, a room object of the master: a player collects it by holding the special
/// action beside it for 5 s (the collector's task timer); start, stop and completion reach every
/// client as remote calls, and each client then counts it, grants the XP and removes its copy.
/// Main loop only.
class MineralObject : public engine::Component, public netplay::ViewCallbacks {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    static constexpr float kCollectSeconds = 5.0f;

    MineralData mineralData;
    engine::Ref<engine::SceneObject> meshObject;
    engine::Ref<engine::SceneObject> collectParticle;
    engine::Ref<engine::Collider> trigerCollider;
    engine::Ref<engine::Collider> mainCollider;
    std::vector<engine::Ref<engine::SceneObject>> flagObjects;
    engine::Ref<engine::SoundSource> audioSource;
    engine::Ref<engine::AudioClipAsset> collectingClip;
    engine::Ref<engine::AudioClipAsset> collectedClip;
    engine::ContentEvent<> onCollectedMineral;
    bool isCollecting = false;
    bool isCollected = false;
    std::string collectorId;
    std::string collectorName;
    /// The collector's own completion, kept on its client only.
    std::function<void()> onCollectedAction;

    void OnNetworkInstantiate(netplay::NetView& view) override;
    void StartCollectingMineral(const std::string& userId, const std::string& playerName, std::function<void()> onCollect);
    void StopCollectingMineral();
    /// The collector's timer ran out.
    void OnCollected();
    void setupMiniMapFlag();
    void DestroyObject();

    void Rpc_StartCollectingMineral(std::string userId, std::string playerName, const netplay::CallInfo& info);
    void Rpc_StopCollectingMineral(const netplay::CallInfo& info);
    void Rpc_MineralCollected(const netplay::CallInfo& info);

private:
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
    [[nodiscard]] std::string TypeName() const;
    /// Whether `info`'s sender is the player this client stored as the collector.
    [[nodiscard]] bool FromCollector(const netplay::CallInfo& info) const;
    bool localCollector_ = false;
};

}  // namespace game
