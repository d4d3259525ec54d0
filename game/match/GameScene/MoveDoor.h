#pragma once

#include <engine/anim/Ease.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

#include <glm/vec3.hpp>

namespace game {

/// A door that slides to its open position when a scene event opens it.
/// In a room the master shares that it opened, so the others (late joiners too) open it once.
class MoveDoor final : public engine::Component, public netplay::ViewCallbacks {
public:
    glm::vec3 ToPos{0.0f};
    float animTime = 1;
    float Delay = 0;
    engine::Ease animationCurve = engine::Ease::InOutQuad;
    engine::ContentEvent<> OnOpened;
    engine::Ref<engine::AudioClipAsset> DoorOpenSfx;

    /// The sound and `OnOpened` come at once; the move starts after `Delay`.
    void OpenDoor();

    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();
    /// Receiver: the master's one opened; opens this one unless it is open.
    void RPC_MoveDoorOpened(const netplay::CallInfo& info);
    void OnOwnershipTransferred(netplay::NetView& view, netplay::ActorNumber previousController) override;

private:
    bool opened_ = false;
};

}  // namespace game
