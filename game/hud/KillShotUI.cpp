/*
 * Grows a phrase from nothing with an overshooting ease, then shrinks it and destroys its object.
 * `OnStart` sets the zero scale that `ShowMsg` grows from.
 */
#include <game/hud/KillShotUI.h>

#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

namespace game {

void KillShotUI::Serialize(engine::Archive& archive) { archive.Field("KillMsgtext", KillMsgtext); }

void KillShotUI::OnStart() { Owner()->GetTransform().SetLocalScale(glm::vec3(0)); }

void KillShotUI::ShowMsg(const std::string& killMsg) {
    if (KillMsgtext) KillMsgtext->SetText(killMsg);
    engine::Tweens::Start(engine::Tweens::Scale(Owner(), glm::vec3(1), 0.4f).WithEase(engine::Ease::InOutBack));
    // Counted from the call: 0.4 s of growth, then about 1.1 s at full size before the shrink.
    Schedule("DestroyMsg", 1.5, [this] { DestroyMsg(); });
}

void KillShotUI::DestroyMsg() {
    const engine::Ref<engine::SceneObject> self = Owner();
    engine::Tweens::Start(engine::Tweens::Scale(self, glm::vec3(0), 0.2f).OnComplete([self] { engine::Destroy(self); }));
}

}  // namespace game
