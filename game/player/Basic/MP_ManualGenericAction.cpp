/*
 * Plays a named animation on all clients and tells listeners when it begins and ends. StartAction
 * claims the playingAnimation flag, then sends the state and the cross-fade. EndAction sends state
 * 0 and frees the flag at once, while OnEndAction waits for the scheduled InvokeEndAction.
 */
#include <game/player/Basic/MP_ManualGenericAction.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <cmath>

namespace game {

namespace {

constexpr const char* kContext = "MP_ManualGenericAction";

void SendAll(const engine::Component& from, const char* method, netplay::ObjectArray args) {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(from);
    // A missing view and a failed send end in the same warning; the caller is not told.
    if (!view || !view->SendCall(method, net::room::Target::All, std::move(args))) {
        base::Log::Warning(kContext, std::string(method) + " on " + from.Owner()->Name() + " could not be sent");
    }
}

}  // namespace

void MP_ManualGenericAction::Serialize(engine::Archive& a) {
    a.Field("OnStartAction", OnStartAction);
    a.Field("OnEndAction", OnEndAction);
    a.Method("InvokeEndAction", &MP_ManualGenericAction::InvokeEndAction);
}

void MP_ManualGenericAction::OnStart() {
    tpInput = Get<kit::ThirdPersonInput>();
    genericAction = Get<kit::GenericAction>();
}

bool MP_ManualGenericAction::StartAction(const std::string& animationName) {
    // OnStart may not have found the component yet, so the lookup is repeated here.
    if (!genericAction) genericAction = Get<kit::GenericAction>();
    if (playingAnimation || !genericAction || !genericAction->CanPerformAction()) return false;
    playingAnimation = true;
    SendAll(*this, "AnimatorActionState", netplay::Arguments(std::int32_t{1}));
    SendAll(*this, "CrossFadeInFixedTime", netplay::Arguments(animationName, 0.1f));
    OnStartAction.Raise();
    return true;
}

void MP_ManualGenericAction::EndAction(float endActionDelay) {
    SendAll(*this, "AnimatorActionState", netplay::Arguments(std::int32_t{0}));
    playingAnimation = false;
    // NaN, infinite, zero and negative delays all become 0; 1.5 stays 1.5.
    const float delay = std::isfinite(endActionDelay) && endActionDelay > 0.0f ? endActionDelay : 0.0f;
    Schedule("InvokeEndAction", delay);
}

void MP_ManualGenericAction::InvokeEndAction() { OnEndAction.Raise(); }

}  // namespace game
