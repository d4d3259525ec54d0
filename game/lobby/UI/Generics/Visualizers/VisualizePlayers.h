#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>

#include <net/room/RoomClient.h>

#include <string>
#include <vector>

namespace game {

class UICoreLogic;

/// One entry per player of the current room (optionally one team's), rebuilt whenever the
/// room's player count, the teams or the voice views change, with join and leave sounds; the
/// master reserves each player's voice view id.
class VisualizePlayers : public engine::Component {
public:
    engine::Ref<engine::SceneObject> parentObj;
    engine::Ref<engine::SceneObject> ownerPlayer, otherPlayer;
    std::string teamName;
    bool allocateViewIds = false;
    std::vector<engine::Ref<engine::AudioClipAsset>> joinedSound, leftSound;
    engine::Ref<engine::SoundSource> soundSource;
    bool autoSetTeamIfNotSet = false;
    bool debugging = false;
    int _prevPlayerCount = 0;
    engine::Ref<UICoreLogic> logic;

    virtual void PlayJoinedSound();
    virtual void PlayLeftSound();
    /// The team the local player would join: the smallest one (logged only).
    virtual std::string AutoSelectTeam();
    virtual void WaitRefresh();
    virtual void DestroyChildObjects();
    virtual void SpawnChild(const net::room::Player& player);
    virtual void SpawnChildObjects();
    virtual void SetOtherPlayerGO(engine::Ref<engine::SceneObject> entry) { otherPlayer = std::move(entry); }
    virtual void SetOwnerPlayerGO(engine::Ref<engine::SceneObject> entry) { ownerPlayer = std::move(entry); }

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnFrame() override;

private:
    engine::Routine WaitToRefresh();
    [[nodiscard]] engine::Ref<engine::SceneObject> Parent() const { return parentObj ? parentObj : Owner(); }
    engine::ListenerId teams_{}, views_{};
    bool subscribed_ = false;
};

}  // namespace game
