#pragma once

#include <engine/anim/AnimatorComponent.h>
#include <engine/anim/Ease.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/sound/SoundComponents.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

#include <glm/vec3.hpp>

#include <span>
#include <string>
#include <vector>

namespace game {

enum class AnimType { Type_Animator = 0, Type_AnimTween = 1 };

/// A door opened and closed by scene events, through its animator ("Open", "Close") or a
/// position tween; an automatic door opens through its animator while a character of
/// `tagsToOpen` is inside its trigger and closes `delayDoor` seconds after the last one left.
/// In a room the master's door is the room's: it shares whether it stands open, and the others
/// (late joiners too) follow it.
class DoorOpenClose final : public engine::Component, public netplay::ViewCallbacks {
public:
    AnimType animType = AnimType::Type_Animator;
    glm::vec3 ToPos{0.0f};
    float animTime = 1;
    engine::Ease animationCurve = engine::Ease::InOutQuad;
    bool isAutoOpen = false;
    engine::Ref<engine::Animator> DoorAnimator;
    engine::ContentEvent<> OnOpenDoor;
    engine::ContentEvent<> OnCloseDoor;
    std::vector<std::string> tagsToOpen{"Player", "OtherPlayer"};
    float delayDoor = 2;
    bool isOpenDoor = false;
    engine::Ref<engine::AudioClipAsset> openDoorSfx;
    engine::Ref<engine::AudioClipAsset> CloseDoorSfx;
    engine::Ref<engine::SoundSource> myAudioSource;

    void OpenDoor();
    void CloseDoor();

    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();
    /// Receiver: whether the master's door stands open.
    void RPC_DoorState(bool open, const netplay::CallInfo& info);
    void OnOwnershipTransferred(netplay::NetView& view, netplay::ActorNumber previousController) override;

protected:
    void OnStart() override;
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    [[nodiscard]] bool Opens(const engine::Collider& other) const;
    engine::Routine CloseLater();
    void ShareState() const;
    // Where a tween door stands closed, so closing it brings it back.
    glm::vec3 closedPosition_{0.0f};
};

}  // namespace game

template <>
struct engine::EnumNames<game::AnimType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry entries[] = {{0, "Type_Animator"}, {1, "Type_AnimTween"}};
        return entries;
    }
};
