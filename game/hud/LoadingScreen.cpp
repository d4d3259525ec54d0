/*
 * Animates the overlay with tweens on the ship and a fade on the canvas group, which the opposite
 * call can cut short. OpenTween and CloseTween first hold the ship, then start new tweens from
 * there. Three flags carry the state between them: isOpen stays true through the whole close and
 * falls only when the fade-out completes.
 */
#include <game/hud/LoadingScreen.h>

#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/render/ParticleSystem.h>
#include <engine/ui/Canvas.h>

namespace game {

void LoadingScreen::Serialize(engine::Archive& archive) {
    archive.Field("canvasGroup", canvasGroup);
    archive.Field("openCloseTime", openCloseTime);
    archive.Field("openCloseCurve", openCloseCurve);
    archive.Field("spaceShip", spaceShip);
    archive.Field("startSize", startSize);
    archive.Field("normalSize", normalSize);
    archive.Field("endSize", endSize);
    archive.Field("startPos", startPos);
    archive.Field("normalPos", normalPos);
    archive.Field("endPos", endPos);
    archive.Field("movePos", movePos);
    archive.Field("moveAnimTime", moveAnimTime);
    archive.Field("moveCurve", moveCurve);
    archive.Field("particles", particles);
    archive.Field("isOpen", isOpen);
    archive.Field("isOpening", isOpening);
    archive.Field("isCloseing", isCloseing);
    archive.Method("OpenTween", &LoadingScreen::OpenTween);
    archive.Method("CloseTween", &LoadingScreen::CloseTween);
}

void LoadingScreen::HoldShip(glm::vec3 position, glm::vec3 size) {
    if (!spaceShip) return;
    const engine::Ref<engine::SceneObject> ship = spaceShip->Owner();
    // A ship in motion, hovering included, keeps its place and size so the next tween continues
    // from there. With the default 0.3 s the fly-out ends at 0.3 s and the fade at 0.45 s, so an
    // open at 0.4 s finds the ship still and starts it from startPos.
    if (engine::Tweens::IsTweening(ship)) {
        (void)engine::Tweens::Cancel(ship);
        return;
    }
    spaceShip->SetAnchoredPosition3D(position);
    ship->GetTransform().SetLocalScale(size);
}

void LoadingScreen::OpenTween() {
    // Only a running fly-in is ignored; once the ship hovers, another call runs the opening again.
    if (isOpen && isOpening) return;
    HoldShip(startPos, startSize);
    isOpen = true;
    isOpening = true;
    isCloseing = false;
    for (const engine::Ref<engine::ParticleSystem>& effect : particles) {
        if (effect) effect->Play();
    }
    const engine::Ref<LoadingScreen> self(this);
    if (spaceShip) {
        const engine::Ref<ui::Rect> ship = spaceShip;
        (void)engine::Tweens::Start(engine::Tweens::MoveAnchored(ship, normalPos, openCloseTime)
                                        .WithEase(openCloseCurve)
                                        .OnComplete([self, ship] {
                                            // This runs after openCloseTime, when the screen or
                                            // the ship may be gone, so both are tested before use.
                                            // The hover has no loop count and lasts until HoldShip
                                            // cancels it.
                                            if (!self || !ship) return;
                                            (void)engine::Tweens::Start(
                                                engine::Tweens::MoveAnchored(ship, self->movePos, self->moveAnimTime)
                                                    .WithEase(self->moveCurve)
                                                    .Loops(engine::TweenLoop::PingPong));
                                            self->isOpening = false;
                                        }));
        (void)engine::Tweens::Start(
            engine::Tweens::Scale(ship->Owner(), normalSize, openCloseTime).WithEase(openCloseCurve));
    } else {
        isOpening = false;
    }
    if (!canvasGroup) return;
    (void)engine::Tweens::Cancel(canvasGroup->Owner());
    // Input is blocked from the first moment of the opening and released only when the closing
    // fade ends.
    canvasGroup->SetInteractable(true);
    canvasGroup->SetBlocksHits(true);
    (void)engine::Tweens::Start(engine::Tweens::Alpha(canvasGroup, 1.0f, openCloseTime).WithEase(openCloseCurve));
}

void LoadingScreen::CloseTween() {
    if (isCloseing) return;
    HoldShip(normalPos, normalSize);
    if (spaceShip) {
        (void)engine::Tweens::Start(
            engine::Tweens::MoveAnchored(spaceShip, endPos, openCloseTime).WithEase(openCloseCurve));
        (void)engine::Tweens::Start(
            engine::Tweens::Scale(spaceShip->Owner(), endSize, openCloseTime).WithEase(openCloseCurve));
    }
    // isOpen is still true here, so a leftover isOpening would make an open during the close
    // return at once.
    isOpening = false;
    isCloseing = true;
    const engine::Ref<LoadingScreen> self(this);
    const auto closed = [self] {
        if (!self) return;
        if (self->canvasGroup) {
            self->canvasGroup->SetBlocksHits(false);
            self->canvasGroup->SetInteractable(false);
        }
        self->isOpen = false;
        self->isCloseing = false;
    };
    // Without a group there is no fade to wait for, so the flags settle now while the ship may
    // still be flying out.
    if (!canvasGroup) {
        closed();
        return;
    }
    (void)engine::Tweens::Cancel(canvasGroup->Owner());
    (void)engine::Tweens::Start(engine::Tweens::Alpha(canvasGroup, 0.0f, openCloseTime)
                                    .WithEase(openCloseCurve)
                                    .Delay(openCloseTime * 0.5f)
                                    .OnComplete(closed));
}

}  // namespace game
