#pragma once

#include <game/multiplayer/Player/Basic/SimpleInput.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

namespace game {

/// The simple input of a networked object: the owner's press goes to every client of the room
/// (the owner included), and the press event fires only through that call, once per client.
/// Copies never read the button. The receiver acts only on calls from the view's controller.
class MP_vSimpleInput : public SimpleInput {
public:
    void Serialize(engine::Archive& a) { SimpleInput::Serialize(a); }
    static void RegisterRemoteMethods();

    void NetworkOnPressInput(const netplay::CallInfo& info);

protected:
    void OnFrame() override;
    void OnDestroyed() override;

private:
    const engine::Ref<netplay::NetView>& View();
    engine::Ref<netplay::NetView> view_;
};

}  // namespace game
