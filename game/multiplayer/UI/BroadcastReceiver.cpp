/*
 * Turns broadcasts into timed lines and hides the list when it is empty. A broadcast sets
 * isEnabled and shows the scroll view; from then on OnFrame searches content every frame until no
 * line is left, then clears the flag, which also ends the searching.
 */
#include <game/multiplayer/UI/BroadcastReceiver.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/ui/Graphic.h>

namespace game {

namespace {
constexpr std::string_view kContext = "game.multiplayer";
}

void BroadcastReceiver::Serialize(engine::Archive& a) {
    a.Field("scrollView", scrollView);
    a.Field("content", content);
    a.Field("messageDestroyTime", messageDestroyTime);
    a.Field("deathMessage", deathMessage);
}

void BroadcastReceiver::OnCreate() {
    if (scrollView) scrollView->SetActive(false);
}

void BroadcastReceiver::OnFrame() {
    if (!isEnabled || !content) return;
    bool anyLine = false;
    // The content object itself does not count as a line, nor does one already being destroyed.
    // Returning false after the first hit ends the search early.
    content->VisitTree(true, [&](const engine::SceneObject& o) {
        if (&o != content.Get() && !o.IsPendingDestroy()) anyLine = true;
        return !anyLine;
    });
    if (anyLine) return;
    isEnabled = false;
    if (scrollView) scrollView->SetActive(false);
}

void BroadcastReceiver::ReceiveBroadCastMessage(const BroadCastMessage& message) {
    isEnabled = true;
    if (scrollView) scrollView->SetActive(true);
    // Other speakers open the list without adding a line, so OnFrame closes it again if content is
    // empty.
    if (message.speaker == "DEATH") InstantiateDeathMessage(message.message);
}

void BroadcastReceiver::InstantiateDeathMessage(const std::string& text) {
    if (!deathMessage || !content) {
        base::Log::Error(kContext, "the broadcast list has no line template or no content; \"" + text + "\" not shown");
        return;
    }
    const engine::Ref<engine::SceneObject> line = engine::Clone(deathMessage, content);
    if (!line) return;
    line->GetTransform().SetLocalScale(glm::vec3(1.0f));
    engine::Ref<ui::Label> label = line->Get<ui::Label>();
    if (!label) label = line->FindInChildren<ui::Label>(true);
    if (label) label->SetText(text);
    engine::Destroy(line, messageDestroyTime);
}

}  // namespace game
