/*
 * Turns the owner's button press into a network call and raises the press event only when that
 * call arrives. OnFrame sends and NetworkOnPressInput receives, both through the view that View
 * looks up and keeps. The method must be registered under the name OnFrame sends.
 */
#include <game/multiplayer/Player/Basic/MP_vSimpleInput.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>

#include <string>

namespace game {
namespace {

constexpr const char* kContext = "multiplayer.input";

}  // namespace

void MP_vSimpleInput::RegisterRemoteMethods() {
    netplay::RemoteMethods::Register<MP_vSimpleInput>("NetworkOnPressInput", &MP_vSimpleInput::NetworkOnPressInput);
}

// An empty result is not final: the next call searches again until a view is found.
const engine::Ref<netplay::NetView>& MP_vSimpleInput::View() {
    // Looked up when first needed: content may add the view after this component.
    if (!view_) view_ = Get<netplay::NetView>();
    return view_;
}

void MP_vSimpleInput::OnDestroyed() {
    view_ = {};
    SimpleInput::OnDestroyed();
}

void MP_vSimpleInput::OnFrame() {
    // Copies never read the button; they hear the owner's press.
    if (!View() || !View()->OwnedHere() || !Pressed()) return;
    // Only the owner's object is switched off here; the received call just raises the event.
    if (disableThisObjectAfterInput) Owner()->SetActive(false);
    if (!View()->SendCall("NetworkOnPressInput", net::room::Target::All, {})) {
        base::Log::Warning(kContext, "the press of " + Owner()->Name() + " could not be sent");
    }
}

void MP_vSimpleInput::NetworkOnPressInput(const netplay::CallInfo& info) {
    if (!View() || info.sender != View()->Controller()) {
        base::Log::Error(kContext, "NetworkOnPressInput on " + Owner()->Name() + " from actor " +
                                       std::to_string(Number(info.sender)) + ", who does not control it, was refused");
        return;
    }
    onPressInput.Raise();
}

}  // namespace game
