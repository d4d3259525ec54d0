/*
 * Flies a list of UI items into place, one after another. StartAnimation runs Play as a routine,
 * which puts the items at their start, waits, and then launches one tween per item without waiting
 * for it to land. Each tween raises its item's OnEnd when it completes.
 */
#include <game/hud/CoustomUiAnimation.h>

#include <engine/anim/Tweens.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>

namespace game {

void CoustomUiAnimation::Serialize(engine::Archive& archive) {
    archive.Field("animationType", animationType);
    archive.Field("waitTime", waitTime);
    archive.Field("animationItems", animationItems);
    archive.Method("StartAnimation", &CoustomUiAnimation::StartAnimation);
    archive.Method("setToPos", &CoustomUiAnimation::setToPos);
    archive.Method("setToFrom", &CoustomUiAnimation::setToFrom);
}

void CoustomUiAnimation::OnStart() { PlaceAtStart(); }

void CoustomUiAnimation::PlaceAtStart() {
    for (const AnimationItem& entry : animationItems) {
        if (entry.item) entry.item->SetAnchoredPosition3D(entry.FromPos);
    }
}

void CoustomUiAnimation::StartAnimation() {
    // Stops a sequence still in progress, so that two routines never launch the same items side by
    // side.
    if (playing_.IsRunning()) StopRoutine(playing_);
    playing_ = StartRoutine(Play());
}

engine::Routine CoustomUiAnimation::Play() {
    PlaceAtStart();
    co_await engine::Seconds(waitTime);
    // The size is read again on each pass because the list can change during the wait below.
    for (std::size_t i = 0; i < animationItems.size(); ++i) {
        AnimationItem& entry = animationItems[i];
        if (entry.item) {
            const engine::Ref<engine::SceneObject> object = entry.item->Owner();
            if (object) object->SetActive(true);
            // The callback holds a reference and an index, not a pointer into the list, so it can
            // check both when the tween ends.
            const engine::Ref<CoustomUiAnimation> self(this);
            (void)engine::Tweens::Start(engine::Tweens::MoveAnchored(entry.item, entry.ToPos, 0.5f)
                                            .WithEase(animationType)
                                            .OnComplete([self, i] {
                                                // The list may have changed while the item flew.
                                                if (self && i < self->animationItems.size()) {
                                                    self->animationItems[i].OnEnd.Raise();
                                                }
                                            }));
        }
        // An entry without an item still uses up its slot. With a `waitTime` of 0.2 the third
        // entry starts at 0.6 s and lands at 1.1 s.
        co_await engine::Seconds(0.2);
    }
}

void CoustomUiAnimation::setToPos() {
    for (AnimationItem& entry : animationItems) {
        // Only x and y are taken from the item; z becomes 0.
        if (entry.item) entry.ToPos = glm::vec3(entry.item->AnchoredPosition(), 0.0f);
    }
}

void CoustomUiAnimation::setToFrom() {
    for (AnimationItem& entry : animationItems) {
        if (entry.item) entry.FromPos = glm::vec3(entry.item->AnchoredPosition(), 0.0f);
    }
}

}  // namespace game
