#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/ui/Immediate.h>

namespace game {

/// A developer window over the game: disconnect, leave the room, switch automatic reconnection,
/// and simulate lag, jitter and loss on the room connection (applied every frame).
class NetworkControl final : public engine::Component, public ui::ImmediateDrawer {
public:
    ui::GuiRect WindowRect{0, 0, 200, 200};
    int WindowId = 909;
    bool simulate = false;
    float lagAmount = 0, jitterAmount = 0, lossPercent = 0;

    void DisconnectFromRoomService();
    void LeaveRoom();
    void SetReconnect(bool on);
    void OnImmediateUI(ui::Immediate& gui) override;
    void Serialize(engine::Archive& a);

protected:
    void OnCreate() override;
    void OnFrame() override;
};

}  // namespace game
