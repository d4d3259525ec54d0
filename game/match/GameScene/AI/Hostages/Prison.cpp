/*
 * Opens a prison in one call: it starts the door tween and the sound, releases the prison's
 * hostages through the manager's list, raises the opened event and schedules its own removal.
 */
#include <game/match/GameScene/AI/Hostages/Prison.h>

#include <game/core/GameManager.h>
#include <game/match/GameScene/AI/Hostages/Hostage.h>
#include <game/match/GameScene/AI/Hostages/HostageManager.h>

#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>

namespace game {

void Prison::Serialize(engine::Archive& a) {
    a.Field("prisonID", prisonID);
    a.Field("SpawnPoints", SpawnPoints);
    a.Field("ToPos", ToPos);
    a.Field("animTime", animTime);
    a.Field("Delay", Delay);
    a.Field("animationCurve", animationCurve);
    a.Field("Prison3dObject", Prison3dObject);
    a.Field("ShootingArea", ShootingArea);
    a.Field("DoorOpenSfx", DoorOpenSfx);
    a.Field("OnOpened", OnOpened);
    // Registered by name, so the string has to stay the same if the method is renamed.
    a.Method("OpenPrison", &Prison::OpenPrison);
    a.Method("ActivateShootingArea", &Prison::ActivateShootingArea);
}

void Prison::OpenPrison() {
    if (Prison3dObject) {
        engine::TweenSpec door = engine::Tweens::Move(Prison3dObject, ToPos, animTime).WithEase(animationCurve);
        door.delay = Delay;
        (void)engine::Tweens::Start(std::move(door));
    }
    if (DoorOpenSfx) GameManager::PlaySFXSound(engine::ClipOf(DoorOpenSfx), 1.0f);
    if (const engine::Ref<HostageManager> manager = HostageManager::intance) {
        // A copy: a release may reach the end of the level, which can change the list.
        const std::vector<engine::Ref<Hostage>> hostages = manager->Hostages;
        for (const engine::Ref<Hostage>& hostage : hostages) {
            // The manager's list covers all prisons, so the id picks out this one's hostages.
            // Skipping rescued ones keeps a second opening from counting a release twice.
            if (hostage && hostage->prisonId == prisonID && hostage->isAlive && !hostage->isRescued) hostage->Releashostage();
        }
    }
    OnOpened.Raise();
    // Counted from this call, not from the end of the door's move. The defaults, Delay 0 plus
    // animTime 1, just fit; longer values do not postpone the removal.
    Schedule("DisableGameObject", 1.0, [self = engine::Ref<Prison>(this)] { self->DisableGameObject(); });
}

void Prison::ActivateShootingArea() {
    if (ShootingArea) ShootingArea->SetActive(true);
}

void Prison::DisableGameObject() { engine::Destroy(Owner()); }

}  // namespace game
