#include <game/server/Demo.h>

#include <game/server/KeyChainDeviceId.h>

#include <engine/content/Archive.h>
#include <engine/core/DebugOverlay.h>
#include <engine/platform/Display.h>

namespace game {

void Demo::OnStart() {
    currentUUID = KeyChainDeviceId::GetDeviceId();
    lastUUID = KeyChainDeviceId::GetDeviceId();
}

void Demo::OnDebugOverlay(engine::DebugOverlay& overlay) {
    // One label row is as tall as the font; y grows downwards from the top of the screen.
    const float width = static_cast<float>(engine::Display::Width());
    float y = 0;
    overlay.Label({0, y, width, kFontSize}, "Current : " + currentUUID);
    y += kFontSize + kSpace;
    overlay.Label({0, y, width, kFontSize}, "Last : " + lastUUID);
}

void Demo::Serialize(engine::Archive& archive) {
    archive.Field("currentUUID", currentUUID);
    archive.Field("lastUUID", lastUUID);
}

}  // namespace game
