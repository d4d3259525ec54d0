/*
 * Draws a small control window and feeds its settings to the room client. OnImmediateUI edits the
 * public fields, and OnFrame turns them into a simulation setting, so the two share no other
 * state. The buttons act through the session core, while the readings come straight from the room
 * client.
 */
#include <game/lobby/Testing/NetworkControl.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/multiplayer/Core/NetworkManager.h>

#include <base/Format.h>
#include <base/Log.h>
#include <engine/platform/Display.h>

#include <chrono>

namespace game {

void NetworkControl::Serialize(engine::Archive& a) {
    a.Field("WindowId", WindowId);
    a.Field("simulate", simulate);
    a.Field("lagAmount", lagAmount);
    a.Field("jitterAmount", jitterAmount);
    a.Field("lossPercent", lossPercent);
}

void NetworkControl::OnCreate() {
    // Places the window from the right edge: on a display 1920 wide, x is 1650, and a window 200
    // wide ends at 1850.
    WindowRect.x = static_cast<float>(engine::Display::Width() - 270);
}

void NetworkControl::DisconnectFromRoomService() {
    if (NetworkManager::networkManager) NetworkManager::networkManager->Disconnect();
}

void NetworkControl::LeaveRoom() {
    base::Log::Info("game.lobby", "CALLED LEAVE ROOM");
    if (NetworkManager::networkManager) NetworkManager::networkManager->LeaveRoom();
}

void NetworkControl::SetReconnect(bool on) {
    if (NetworkManager::networkManager) NetworkManager::networkManager->reconnect = on;
}

void NetworkControl::OnFrame() {
    net::room::RoomClient* room = lobby::Room();
    // Without a room client there is nothing to set; being in a room is not required here, so the
    // settings apply before joining too.
    if (!room) return;
    // The cast drops the fraction, so 12.9 on a slider becomes 12 ms.
    const auto ms = [](float v) { return std::chrono::milliseconds(static_cast<int>(v)); };
    net::room::NetworkSimulation s;
    s.enabled = simulate;
    s.incoming = {ms(lagAmount), ms(jitterAmount), static_cast<int>(lossPercent)};
    // Both directions get the full amounts, so a lag of 100 is set once for incoming and once for
    // outgoing traffic.
    s.outgoing = s.incoming;
    room->SetNetworkSimulation(s);
}

void NetworkControl::OnImmediateUI(ui::Immediate& gui) {
    // The returned rectangle is stored and passed in again on the next draw, so a changed position
    // or size carries over.
    WindowRect = gui.Window(WindowId, WindowRect, "Network Contol Simulator", [&] {
        net::room::RoomClient* room = lobby::Room();
        // The early returns leave the window with a single line of text, and the later code can
        // rely on a joined room.
        if (!room || !room->IsConnected()) {
            gui.Label("Not connected to the room service.");
            return;
        }
        if (!room->InRoom()) {
            gui.Label("Connected, but not in a room.");
            return;
        }
        gui.BeginHorizontal();
        if (gui.Button("Disconnect")) DisconnectFromRoomService();
        if (gui.Button("Leave Room")) LeaveRoom();
        gui.EndHorizontal();
        gui.BeginHorizontal();
        if (gui.Button("Enable Reconnect")) SetReconnect(true);
        if (gui.Button("Disable Reconnect")) SetReconnect(false);
        gui.EndHorizontal();
        const std::string name = lobby::CurrentRoomName();
        gui.Label(name.empty() ? "No Connected" : name);
        gui.Space(5);
        gui.Label(base::FormatText("Round Trip Time:{0,4}, Variance: +/-{1,3}", room->RoundTripMs(), room->RoundTripVarianceMs()));
        // The toggle and the sliders return the new value, which must be assigned back or the
        // input would be lost at the next draw.
        simulate = gui.Toggle(simulate, "Simulate");
        gui.Label("Lag Amount: " + base::ToText(lagAmount));
        lagAmount = gui.HorizontalSlider(lagAmount, 0, 500);
        gui.Label("Jitter Amount: " + base::ToText(jitterAmount));
        jitterAmount = gui.HorizontalSlider(jitterAmount, 0, 100);
        gui.Label("Loss Amount: " + base::ToText(lossPercent));
        lossPercent = gui.HorizontalSlider(lossPercent, 0, 20);
    });
}

}  // namespace game
