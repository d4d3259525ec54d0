#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Animator;
class Archive;
}  // namespace engine

namespace game {

/// Keeps an AI character's thinking on the one client that controls its network view: once
/// the client is in a room, every behaviour in `components` is switched off where the view is
/// not controlled here, and each report that control of the view moved (an explicit transfer,
/// or a room object following a new master) switches them on or off to match. Also plays the
/// animator triggers the controller announces.
///
/// Sits on the AI character's root, beside its `NetView`. Main loop only; the receiver acts
/// only on calls from the view's controller.
class MP_AI : public engine::Component, public netplay::ViewCallbacks {
public:
    void Serialize(engine::Archive& a);
    /// Registers the remote-call receivers (next to the component type's registration).
    static void RegisterRemoteMethods();

    /// The parts of the AI that run only where its view is controlled (set on the template).
    std::vector<engine::Ref<engine::Component>> components;

    /// Control of the view moved: the listed behaviours follow whether it is controlled here.
    void OnOwnershipTransferred(netplay::NetView& view, std::int32_t previousController) override;
    /// A refused transfer changes nothing: control stayed where it was.
    void OnOwnershipTransferFailed(netplay::NetView& view, const std::string& reason) override;

    /// Switches every listed behaviour on or off; missing ones are skipped.
    virtual void SetComponentsEnabled(bool enabled);

    // ---- remote-call receivers -------------------------------------------------------------
    /// Sets the animator trigger `name` (the controller's reload, for one).
    void AI_SetTrigger(std::string name, const netplay::CallInfo& info);

    [[nodiscard]] const engine::Ref<engine::Animator>& Anim() const noexcept { return _anim; }
    /// The room wait of the start step is over (the listed behaviours were set once).
    [[nodiscard]] bool RoomChecked() const noexcept { return roomChecked_; }

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine WaitForRoom();
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;

    engine::Ref<engine::Animator> _anim;
    bool roomChecked_ = false;
};

}  // namespace game
