#include <game/match/GameScene/OpenGate.h>

#include <game/core/GameManager.h>

#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>

namespace game {

void OpenGate::Serialize(engine::Archive& a) {
    a.Field("animationCurve", animationCurve);
    a.Field("movingObjects", movingObjects);
    a.Field("soundEffect", soundEffect);
    a.Field("moveDuration", moveDuration);
    a.Method("Open", &OpenGate::Open);
}

void OpenGate::Open() {
    for (const MovingGateData& part : movingObjects) {
        if (!part.objectToMove) continue;
        engine::Tweens::Start(
            engine::Tweens::Move(part.objectToMove, part.endPosition, moveDuration).WithEase(animationCurve));
    }
    GameManager::PlaySFXSound(engine::ClipOf(soundEffect), 0.5f);
}

}  // namespace game
