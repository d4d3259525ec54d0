/*
 * Drives one level button on the map, from its colour and selection rings to the download state of
 * the level's asset bundle. Setup binds a level and watches its bundle, and each change reported
 * by the watch runs UpdateUI again. UpdateUI derives the whole look from the unlocked level, the
 * selected level and the bundle status. OnSelectClick then reads that look: with the download
 * picture showing, a click starts the download, otherwise it selects the level.
 */
#include <game/home/HomeScene/LevelMenu/LevelMapItem.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/match/LevelScript/Level.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyUI.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Effects.h>
#include <engine/ui/Graphic.h>

namespace game {

LevelMapItem::LevelMapItem() = default;
LevelMapItem::~LevelMapItem() = default;

namespace {

void Show(const engine::Ref<ui::Graphic>& graphic, bool shown) {
    if (graphic) graphic->Owner()->SetActive(shown);
}

// Callers pass whole turns, 720 for two and -1080 for three the other way, so each restart of the
// loop continues without a visible jump.
void Spin(const engine::Ref<ui::Image>& icon, float degrees) {
    if (!icon) return;
    engine::Tweens::Start(engine::Tweens::Rotate(icon->Owner(), {0, 0, degrees}, 2).Loops(engine::TweenLoop::Restart, -1));
}

void StopSpin(const engine::Ref<ui::Image>& icon) {
    if (!icon) return;
    // The tween is cancelled before the angle is reset, or it would go on turning the icon.
    engine::Tweens::Cancel(icon->Owner());
    icon->Owner()->GetTransform().SetLocalEulerAngles({0, 0, 0});
}

}  // namespace

void LevelMapItem::Serialize(engine::Archive& archive) {
    archive.Field("normalColor", normalColor);
    archive.Field("completedColor", completedColor);
    archive.Field("lockColor", lockColor);
    archive.Field("button", button);
    archive.Field("mainBG", mainBG);
    archive.Field("lockImage", lockImage);
    archive.Field("completedImage", completedImage);
    archive.Field("downloadImage", downloadImage);
    archive.Field("selectedIcon1", selectedIcon1);
    archive.Field("selectedIcon2", selectedIcon2);
    archive.Field("image", image);
    archive.Field("levelNoLbl", levelNoLbl);
    archive.Field("downloadText", downloadText);
    archive.Field("targetAlpha", targetAlpha);
    archive.Field("duration", duration);
    archive.Method("OnSelectClick", &LevelMapItem::OnSelectClick);
}

// Ends the bundle watch so that it does not outlive the button.
void LevelMapItem::OnDestroyed() { assetBundleDetail.Stop(); }

// The outline is looked up before UpdateUI runs, because both SetColor and ShowSelection use it. A
// null level gives an empty label and a watch on nothing.
void LevelMapItem::Setup(int levelIndex, const engine::Ref<Level>& level) {
    levelNo = levelIndex;
    levelData = level;
    outlineEffect = Owner()->FindInParents<ui::Outline>(true);
    if (levelNoLbl) levelNoLbl->SetText(level ? level->levelName : std::string());
    const engine::Ref<LevelMapItem> self(this);
    assetBundleDetail.Watch(level ? level->GetAssetBundleDetail() : nullptr, [self] {
        if (self) self->UpdateUI();
    });
    // Draws the first state directly, without waiting for the bundle to change.
    UpdateUI();
}

void LevelMapItem::SetColor(engine::Color color) {
    if (mainBG) mainBG->SetColor(color);
    if (selectedIcon2) selectedIcon2->SetColor(color);
    if (outlineEffect) outlineEffect->effectColor = color;
}

void LevelMapItem::ShowSelection(bool selected) {
    Show(selectedIcon1, selected);
    Show(selectedIcon2, selected);
    if (selected) {
        // UpdateUI runs on each bundle change, so icons that are already spinning are left alone;
        // restarting them each time would make them jerk. The check looks at selectedIcon1 only.
        if (!selectedIcon1 || !engine::Tweens::IsTweening(selectedIcon1->Owner())) {
            StopSpin(selectedIcon1);
            StopSpin(selectedIcon2);
            Spin(selectedIcon2, -1080);
            Spin(selectedIcon1, 720);
        }
    } else {
        StopSpin(selectedIcon1);
        StopSpin(selectedIcon2);
    }
    if (outlineEffect) outlineEffect->SetEnabled(selected);
}

void LevelMapItem::Pulse(bool on) {
    if (!image) {
        if (on) base::Log::Error("game.home", "Image component is null. Please assign a valid Image component.");
        return;
    }
    // A repeated request for the same state is ignored, so a running pulse is not started over.
    if (on == pulsing_) return;
    pulsing_ = on;
    engine::Tweens::Cancel(image->Owner());
    if (on) {
        engine::Tweens::Start(engine::Tweens::Alpha(image, targetAlpha, duration).Loops(engine::TweenLoop::PingPong, -1));
    } else {
        // Cancelling can stop the fade at any alpha, so full opacity is restored by hand.
        engine::Color color = image->GetColor();
        color.a = 1;
        image->SetColor(color);
    }
}

// With level 5 unlocked, level 5 gets the normal colour, level 4 the completed one and level 6 the
// lock colour. Under unlockAllLevels level 6 is coloured as completed too.
void LevelMapItem::UpdateUI() {
    const int unlocked = GameManager::StoryModeHumanUnlockLevelIndex;
    const bool all = GameData::intance().unlockAllLevels;
    if (levelNo == unlocked) {
        SetColor(normalColor);
    } else if (levelNo < unlocked || all) {
        SetColor(completedColor);
    } else {
        SetColor(lockColor);
    }
    ShowSelection(levelNo == GameManager::StoryModeHumanLevelIndex);

    const AssetBundleDetail* bundle = assetBundleDetail.Detail();
    // A level without a bundle has nothing to download and is treated as ready.
    if (bundle != nullptr && bundle->status != AssetBundleSaveStatus::Loaded) {
        Show(downloadImage, true);
        Show(downloadText, true);
        Show(lockImage, false);
        Show(completedImage, false);
        Show(levelNoLbl, false);
        const bool busy = bundle->status == AssetBundleSaveStatus::Downloading || bundle->status == AssetBundleSaveStatus::Loading;
        if (downloadText) {
            // Shows progress while the bundle is on its way, and its size while it waits for a
            // click.
            downloadText->SetText(busy ? BundleWatch::ProgressText(bundle->statusProgress)
                                       : BundleWatch::SizeText(bundle->ABBuildDetailsCurrent().fileSizeMB()));
        }
        // Blocked while busy, so a click cannot ask for the same bundle twice.
        if (button) button->SetInteractable(!busy);
        return;
    }
    Show(downloadImage, false);
    Show(downloadText, false);
    if (levelNo <= unlocked || all) {
        Show(lockImage, false);
        // The newest unlocked level shows its number, and the other open ones show the completed
        // mark instead.
        Show(completedImage, levelNo != unlocked);
        Show(levelNoLbl, levelNo == unlocked);
        if (button) button->SetInteractable(true);
        Pulse(false);
        return;
    }
    Show(lockImage, false);
    Show(completedImage, false);
    Show(levelNoLbl, true);
    if (button) button->SetInteractable(false);
    Pulse(true);
}

// Relies on UpdateUI having set the download picture. Without that picture assigned, a click
// selects the level. The click sound plays in both cases.
void LevelMapItem::OnSelectClick() {
    if (downloadImage && downloadImage->Owner()->IsActiveSelf()) {
        const AssetBundleDetail* bundle = assetBundleDetail.Detail();
        const engine::Ref<AssetBundleManager> manager = AssetBundleManager::intance();
        if (bundle != nullptr && manager) manager->DownloadAssetBundle(bundle->bundleId);
    } else {
        GameManager::StoryModeHumanLevelIndex = levelNo;
        if (PartyUI::instance) PartyUI::instance->UpdateUI();
    }
    if (GeneralFunction::intance) GeneralFunction::intance->playBtnClick();
}

}  // namespace game
