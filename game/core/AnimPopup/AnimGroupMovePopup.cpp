/*
 * Plays a popup made of several items, each moving and scaling after its own delay. AnimateGroup
 * drives both directions: it switches input, tells the popup manager, starts the tweens of every
 * item that has a target, then starts one timer for the whole group. That timer, not the items,
 * sets isOpen and raises onOpen or onClose. The snap methods reach the same end positions at once,
 * without the manager, the timer or the events.
 */
#include <game/core/AnimPopup/AnimGroupMovePopup.h>

#include <game/core/AnimPopup/AnimPopupManager.h>

#include <base/Log.h>
#include <engine/core/Transform.h>
#include <engine/anim/Tweens.h>
#include <engine/ui/Canvas.h>

#include <algorithm>

namespace game {
namespace {

// Both tweens of an item run on the game's scaled clock, whatever the popup's setting.
void AnimateItem(AnimMoveItem& item, AnimMovePosType type, float length, engine::Ease ease, bool toOpen,
                 std::function<void()> onScaleEnd) {
    // Cancelling works by target, so it has to come before both starts or it would hit the new
    // tweens too.
    engine::Tweens::Cancel(item.target);
    engine::Tweens::Start(MoveTween(item.target, type, toOpen ? item.openPos : item.closePos, length)
                              .WithEase(ease)
                              .Delay(item.delayTime));
    // The scale has its own curve but shares the move's length and delay, so its end can stand for
    // the end of the whole item.
    engine::TweenSpec scale = engine::Tweens::Scale(item.target, toOpen ? item.openScale : item.closeScale, length)
                                  .WithEase(item.ScaleCurveType)
                                  .Delay(item.delayTime);
    // Empty when closing, so only an opening item reports its end.
    if (onScaleEnd) scale.OnComplete(std::move(onScaleEnd));
    engine::Tweens::Start(std::move(scale));
}

void SnapItem(const AnimMoveItem& item, AnimMovePosType type, bool toOpen) {
    SetMovePosition(item.target, type, toOpen ? item.openPos : item.closePos);
    if (item.target) item.target->GetTransform().SetLocalScale(toOpen ? item.openScale : item.closeScale);
}

}  // namespace

void AnimMoveItem::OpenTween(AnimMovePosType type, float length, engine::Ease ease, std::function<void()> onFinish) {
    // The lambda holds a copy of the event instead of a pointer to this item, so it stays valid if
    // the item is moved or destroyed before the scale ends.
    if (!onFinish) onFinish = [finish = OnFinish]() mutable { finish.Raise(); };
    AnimateItem(*this, type, length, ease, true, std::move(onFinish));
}

void AnimMoveItem::CloseTween(AnimMovePosType type, float length, engine::Ease ease) {
    AnimateItem(*this, type, length, ease, false, {});
}

void AnimMoveItem::SetToOpenPos(AnimMovePosType type) const { SnapItem(*this, type, true); }
void AnimMoveItem::SetToClosePos(AnimMovePosType type) const { SnapItem(*this, type, false); }

// Pass the popup's own movePosType: it decides which kind of position is read here and how the
// stored value is played back later.
void AnimMoveItem::SetCurrentToOpenPos(AnimMovePosType type) {
    if (!target) return;
    openPos = GetMovePosition(target, type);
    openScale = target->GetTransform().LocalScale();
}

void AnimMoveItem::SetCurrentToClosePos(AnimMovePosType type) {
    if (!target) return;
    closePos = GetMovePosition(target, type);
    closeScale = target->GetTransform().LocalScale();
}

void AnimMoveItem::Serialize(engine::Archive& archive) {
    archive.Field("target", target);
    archive.Field("openPos", openPos);
    archive.Field("closePos", closePos);
    archive.Field("openScale", openScale);
    archive.Field("closeScale", closeScale);
    archive.Field("ScaleCurveType", ScaleCurveType);
    archive.Field("OnFinish", OnFinish);
    archive.Field("delayTime", delayTime);
}

void AnimGroupMovePopup::SetGroupInput(bool on) const {
    // The group is optional; without one the popup animates and leaves input alone.
    if (!canvasGroup) return;
    canvasGroup->SetInteractable(on);
    canvasGroup->SetBlocksHits(on);
}

void AnimGroupMovePopup::OpenTween() { AnimateGroup(true); }
void AnimGroupMovePopup::CloseTween() { AnimateGroup(false); }

void AnimGroupMovePopup::AnimateGroup(bool toOpen) {
    // Input is switched at the start in both directions, so an opening group already takes input
    // while its items are moving.
    SetGroupInput(toOpen);
    const engine::Ref<AnimPopup> self(this);
    if (const engine::Ref<AnimPopupManager> manager = AnimPopupManager::intance()) {
        if (toOpen) {
            manager->AddToOpenPopup(self);
        } else {
            manager->RemoveToOpenPopup(self);
        }
    }
    // The timer waits for the slowest item. With delays of 0, 0.1 and 0.25 and an animTime of 0.3
    // it ends at 0.55, together with the last item, as long as both clocks run at the same speed.
    float longestDelay = 0.0F;
    for (std::size_t i = 0; i < items.size(); ++i) {
        AnimMoveItem& item = items[i];
        if (!item.target) {
            base::Log::Error("game.popup", "Item target is Null (" + std::string(Name()) + ")");
            // A skipped item adds nothing to longestDelay. With no usable item the timer still
            // runs for animTime and the popup still opens or closes.
            continue;
        }
        longestDelay = std::max(longestDelay, item.delayTime);
        if (toOpen) {
            // Captures the index, not a reference to the item, because the list may change before
            // the scale ends; the size check covers a list that has become shorter.
            item.OpenTween(movePosType, animTime, curveType, [popup = engine::Ref<AnimGroupMovePopup>(this), i] {
                if (i < popup->items.size()) popup->items[i].OnFinish.Raise();
            });
        } else {
            item.CloseTween(movePosType, animTime, curveType);
        }
    }
    _isPlaying = true;
    // The running timer of a reversed animation is left to end: each direction raises its event.
    engine::Tweens::Start(engine::Tweens::Timer(Owner(), animTime)
                              .Delay(longestDelay)
                              .WithEase(curveType)
                              .Unscaled(ignoreTimeScale)
                              .OnComplete([popup = engine::Ref<AnimGroupMovePopup>(this), toOpen] {
                                  // Set before the event, so listeners see the new state;
                                  // isPlaying() still returns true while they run.
                                  popup->isOpen = toOpen;
                                  if (toOpen) {
                                      popup->onOpen.Raise();
                                  } else {
                                      popup->onClose.Raise();
                                  }
                                  popup->_isPlaying = false;
                              }));
}

void AnimGroupMovePopup::SetToOpenPos() {
    SetGroupInput(true);
    isOpen = true;
    for (const AnimMoveItem& item : items) {
        if (!item.target) {
            base::Log::Error("game.popup", "Item target is Null (" + std::string(Name()) + ")");
            continue;
        }
        item.SetToOpenPos(movePosType);
    }
}

void AnimGroupMovePopup::SetToClosePos() {
    SetGroupInput(false);
    isOpen = false;
    for (const AnimMoveItem& item : items) {
        if (!item.target) {
            base::Log::Error("game.popup", "Item target is Null (" + std::string(Name()) + ")");
            continue;
        }
        item.SetToClosePos(movePosType);
    }
}

void AnimGroupMovePopup::Serialize(engine::Archive& archive) {
    AnimPopup::Serialize(archive);
    archive.Field("canvasGroup", canvasGroup);
    archive.Field("movePosType", movePosType);
    archive.Field("items", items);
}

}  // namespace game
