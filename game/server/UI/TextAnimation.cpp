/*
 * Swaps the label's text from a coroutine that runs until it is stopped, started on activation or
 * by a call. The label's own text is saved before the coroutine starts and put back after it
 * stops.
 */
#include <game/server/UI/TextAnimation.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

namespace game {

void TextAnimation::Serialize(engine::Archive& a) {
    a.Field("playOnAwake", playOnAwake);
    a.Field("speed", speed);
    a.Field("textList", textList);
    a.Method("PlayAnimtion", &TextAnimation::PlayAnimtion);
    a.Method("StopAnimtion", &TextAnimation::StopAnimtion);
}

void TextAnimation::OnActivate() {
    if (const auto owner = Owner()) lbl = owner->Get<ui::Label>();
    if (playOnAwake) PlayAnimtion();
}

void TextAnimation::OnDeactivate() { StopAnimtion(); }

void TextAnimation::PlayAnimtion() {
    const auto owner = Owner();
    if (!owner || !owner->IsActiveInHierarchy()) return;
    if (lbl) lastText = lbl->Text();
    (void)StartRoutine(Cycle(engine::Ref<TextAnimation>(this)));
}

void TextAnimation::StopAnimtion() {
    const auto owner = Owner();
    // An object on its way out keeps the text last shown.
    if (!owner || !owner->IsActiveInHierarchy()) return;
    StopAllRoutines();
    if (lbl) lbl->SetText(lastText);
}

// The reference is taken by value, so the suspended coroutine keeps its own copy across the waits.
engine::Routine TextAnimation::Cycle(engine::Ref<TextAnimation> self) {
    if (self->textList.empty()) co_return;
    std::size_t index = 0;
    while (true) {
        // The list may change during a wait, hence the repeated checks: if it shrinks from three
        // texts to two while `index` is 2, 2 % 2 shows the first.
        if (self->lbl && !self->textList.empty()) self->lbl->SetText(self->textList[index % self->textList.size()]);
        co_await engine::Seconds(self->speed);
        index = self->textList.empty() ? 0 : (index + 1) % self->textList.size();
    }
}

}  // namespace game
