/*
 * One toggle drives both the main canvas and a list of objects: its value goes straight to their
 * enabled or active state. Activating the component stops the model's auto-rotation and sets the
 * toggle on, and deactivating it undoes both.
 */
#include <game/economy/ClothSelection/ScreenshotManager.h>

#include <engine/content/Archive.h>

namespace game {

void ScreenshotManager::Serialize(engine::Archive& a) {
    a.Field("disableOnStartObject", disableOnStartObject);
    a.Field("mainCanvas", mainCanvas);
    a.Field("playerPreview", playerPreview);
    a.Field("toggle", toggle);
}

void ScreenshotManager::OnStart() {
    if (!toggle) return;
    const engine::Ref<ScreenshotManager> self(this);
    toggleListener_ = toggle->onValueChanged.AddListener([self](bool on) {
        if (self) self->ShowMenus(on);
    });
    // Applies the toggle's present value once by hand, because the listener hears only later
    // changes.
    ShowMenus(toggle->IsOn());
}

void ScreenshotManager::OnActivate() {
    if (playerPreview) playerPreview->useAutoRotate = false;
    if (toggle) toggle->SetIsOn(true);
}

void ScreenshotManager::OnDeactivate() {
    if (toggle) toggle->SetIsOn(false);
    if (playerPreview) playerPreview->useAutoRotate = true;
}

void ScreenshotManager::OnDestroyed() {
    // Comes before the references are dropped, since the toggle is needed to remove its own
    // listener.
    if (toggle) toggle->onValueChanged.RemoveListener(toggleListener_);
    toggle = {};
    playerPreview = {};
    mainCanvas = {};
    disableOnStartObject.clear();
}

void ScreenshotManager::ShowMenus(bool on) {
    if (mainCanvas) mainCanvas->SetEnabled(on);
    for (const engine::Ref<engine::SceneObject>& object : disableOnStartObject) {
        if (object) object->SetActive(on);
    }
}

}  // namespace game
