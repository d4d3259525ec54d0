#include <game/match/GameScene/MoveDoor.h>

#include <game/core/GameManager.h>

#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>

namespace game {

void MoveDoor::Serialize(engine::Archive& a) {
    a.Field("ToPos", ToPos);
    a.Field("animTime", animTime);
    a.Field("Delay", Delay);
    a.Field("animationCurve", animationCurve);
    a.Field("OnOpened", OnOpened);
    a.Field("DoorOpenSfx", DoorOpenSfx);
    a.Method("OpenDoor", &MoveDoor::OpenDoor);
}

void MoveDoor::OpenDoor() {
    if (const engine::Ref<engine::SceneObject> door = Owner()) {
        engine::Tweens::Start(engine::Tweens::Move(door, ToPos, animTime).WithEase(animationCurve).Delay(Delay));
    }
    GameManager::PlaySFXSound(engine::ClipOf(DoorOpenSfx), 1.0f);
    OnOpened.Raise();
}

}  // namespace game
