/*
 * Matches an AI character's listed behaviours to the ownership of its network view, and plays
 * animator triggers that arrive as remote calls. OnStart finds the animator and starts
 * WaitForRoom, which switches the list off after the room is joined unless the view is owned here.
 * Later ownership transfers go through the same SetComponentsEnabled.
 */
#include <game/multiplayer/AI/MP_AI.h>

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <functional>

namespace game {
namespace {

constexpr const char* kContext = "multiplayer.ai";

// A missing room client and a room not yet joined both read as false, so WaitForRoom keeps waiting
// through either.
bool InRoom() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr && room->InRoom();
}

}  // namespace

void MP_AI::Serialize(engine::Archive& a) {
    a.Field("components", components);
}

void MP_AI::RegisterRemoteMethods() {
    // The string is the name callers use for this method, so it has to stay in step with the
    // sending side.
    netplay::RemoteMethods::Register<MP_AI>("AI_SetTrigger", &MP_AI::AI_SetTrigger);
}

engine::Ref<netplay::NetView> MP_AI::View() const { return netplay::Network::ViewOf(*this); }

void MP_AI::OnStart() {
    _anim = Owner()->FindInChildren<engine::Animator>(true);
    StartRoutine(WaitForRoom());
}

engine::Routine MP_AI::WaitForRoom() {
    // Already in the room (an AI made by the room): no frame of thinking on a copy.
    if (!InRoom()) {
        const std::function<bool()> inRoom = InRoom;
        engine::Until joined(inRoom);
        co_await std::move(joined);
    }
    roomChecked_ = true;
    // Read after the wait, so a transfer reported meanwhile is taken into account. A character
    // without a view is switched off as well.
    const engine::Ref<netplay::NetView> view = View();
    // An owned AI keeps its behaviours as the template set them.
    if (!view || !view->OwnedHere()) SetComponentsEnabled(false);
}

void MP_AI::OnOwnershipTransferred(netplay::NetView& view, std::int32_t /*previousController*/) {
    SetComponentsEnabled(view.OwnedHere());
}

void MP_AI::OnOwnershipTransferFailed(netplay::NetView& /*view*/, const std::string& /*reason*/) {}

void MP_AI::SetComponentsEnabled(bool enabled) {
    for (const engine::Ref<engine::Component>& c : components) {
        if (c && !c->IsDestroyed()) c->SetEnabled(enabled);
    }
}

void MP_AI::AI_SetTrigger(std::string name, const netplay::CallInfo& info) {
    const engine::Ref<netplay::NetView> view = View();
    // A missing view is refused too, since there is then no controller to compare the sender with.
    if (!view || info.sender != view->Controller()) {
        base::Log::Error(kContext, "AI_SetTrigger on " + Owner()->Name() + " from actor " + std::to_string(info.sender) +
                                       ", who does not control it, was refused");
        return;
    }
    if (!_anim) return;
    if (!_anim->Runtime().HasParameter(name)) {
        base::Log::Warning(kContext, "AI_SetTrigger on " + Owner()->Name() + ": the animator has no trigger \"" + name +
                                       "\"; ignored");
        return;
    }
    _anim->SetTrigger(name);
}

void MP_AI::OnDestroyed() {
    _anim = {};
    components.clear();
}

}  // namespace game
