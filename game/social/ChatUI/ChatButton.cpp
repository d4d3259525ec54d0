/*
 * Opens the chat popup and pulses an icon while messages are unread. Activation subscribes to the
 * shared unread flag and deactivation unsubscribes, so the pulse follows the flag only in between.
 */
#include <game/social/ChatUI/ChatButton.h>

#include <game/core/GameManager.h>
#include <game/social/ChatUI/ChatPopup.h>

#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

namespace game {

void ChatButton::Serialize(engine::Archive& archive) {
    archive.Field("icon", icon);
    archive.Method("OpenGlobalChatPopup", &ChatButton::OpenGlobalChatPopup);
    archive.Method("OpenPartyChatPopup", &ChatButton::OpenPartyChatPopup);
}

engine::Ref<engine::SceneObject> ChatButton::Icon() const { return icon ? icon : Owner(); }

void ChatButton::OpenGlobalChatPopup() {
    // Passes true when nothing is unread and false otherwise; the party button passes false in
    // both cases.
    if (ChatPopup::intance) ChatPopup::intance->OpenPopup(!ChatPopup::hasUnreadMessage.Value());
    GameManager::ReportEvent("Dashboard_Chat_Button_Clicked", "");
}

void ChatButton::OpenPartyChatPopup() {
    if (ChatPopup::intance) ChatPopup::intance->OpenPopup(false);
}

void ChatButton::OnActivate() {
    const engine::Ref<ChatButton> self(this);
    watch_ = ChangeHandler<bool>([self](const bool& unread) { if (self) self->OnUnreadChange(unread); },
                                 [self] { return static_cast<bool>(self); });
    ChatPopup::hasUnreadMessage.AddOnChange(watch_);  // runs at once with the current value
}

void ChatButton::OnDeactivate() {
    ChatPopup::hasUnreadMessage.RemoveOnChange(watch_);
    // The handler holds this component: let go of it, or the two keep each other alive.
    watch_ = {};
}

void ChatButton::OnUnreadChange(const bool& unread) {
    const auto target = Icon();
    if (unread) {
        // A repeated true must not start a second tween on the same target.
        if (pulsing_) return;
        pulsing_ = true;
        // From a scale of 1 this swings up to 1.2 and back, 0.2 s each way.
        if (target) engine::Tweens::Start(engine::Tweens::Scale(target, glm::vec3(1.2f), 0.2f).Loops(engine::TweenLoop::PingPong));
        return;
    }
    pulsing_ = false;
    if (!target) return;
    engine::Tweens::Cancel(target);
    // Cancelling can stop the pulse part-way, for example at 1.1, so the normal size is set
    // explicitly.
    target->GetTransform().SetLocalScale(glm::vec3(1.0f));
}

}  // namespace game
