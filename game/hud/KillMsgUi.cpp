/*
 * Shows a short text entry that destroys its own object when done. `ShowMsg` fades it in and holds
 * it, `ShowMsgMoveUp` fades it in and then lifts it, and both end in `DestroyMsg`. The entry
 * starts invisible, so one of the two must be called for it to appear and go away.
 */
#include <game/hud/KillMsgUi.h>

#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

namespace game {

void KillMsgUi::Serialize(engine::Archive& archive) {
    archive.Field("KillMsgtext", KillMsgtext);
    archive.Field("totalKillText", totalKillText);
    archive.Field("canvasGroup", canvasGroup);
}

void KillMsgUi::OnStart() {
    if (canvasGroup) canvasGroup->SetAlpha(0);
}

void KillMsgUi::ShowMsg(const std::string& killMsg, const std::string& totalKill) {
    if (KillMsgtext) KillMsgtext->SetText(killMsg);
    if (totalKillText) totalKillText->SetText(totalKill);
    if (canvasGroup) engine::Tweens::Start(engine::Tweens::Alpha(canvasGroup, 1, 0.5f));
    // The 3 seconds run from this call and include the 0.5 s fade-in, leaving about 2.5 s at full
    // opacity.
    Schedule("DestroyMsg", 3, [this] { DestroyMsg(); });
}

void KillMsgUi::ShowMsgMoveUp(const std::string& msg) {
    if (KillMsgtext) KillMsgtext->SetText(msg);
    const engine::Ref<engine::SceneObject> self = Owner();
    const engine::Ref<KillMsgUi> entry(this);
    auto rise = [self, entry] {
        // The target is worked out when the rise starts, from where the entry is then: from y = 10
        // it moves to y = 60.
        const glm::vec3 up = self->GetTransform().LocalPosition() + glm::vec3(0, 50, 0);
        engine::Tweens::Start(engine::Tweens::Move(self, up, 0.5f)
                                  .WithEase(engine::Ease::InOutCubic)
                                  .OnComplete([entry] {
                                      if (entry) entry->DestroyMsg();
                                  }));
    };
    if (canvasGroup) {
        engine::Tweens::Start(engine::Tweens::Alpha(canvasGroup, 1, 0.25f).OnComplete(rise));
    } else {
        rise();
    }
}

void KillMsgUi::DestroyMsg() {
    const engine::Ref<engine::SceneObject> self = Owner();
    // Without a group there is nothing to fade, so the object goes at once.
    if (!canvasGroup) {
        engine::Destroy(self);
        return;
    }
    engine::Tweens::Start(engine::Tweens::Alpha(canvasGroup, 0, 0.5f).OnComplete([self] { engine::Destroy(self); }));
}

}  // namespace game
