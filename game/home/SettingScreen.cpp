#include <game/home/SettingScreen.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/match/GameScene/LevelManager.h>

#include <algorithm>

namespace game {

void SettingScreen::Serialize(engine::Archive& archive) {
    archive.Field("popup", popup);
    archive.Field("showOnlyInHomeScene", showOnlyInHomeScene);
    archive.Field("changePasswordObject", changePasswordObject);
    archive.Field("connectToEmailObject", connectToEmailObject);
    archive.Field("TutorialButtonsObject", TutorialButtonsObject);
    archive.Field("DisableQualityButtonsObject", DisableQualityButtonsObject);
    archive.Method("OpenSettingPopup", &SettingScreen::OpenSettingPopup);
}

void SettingScreen::OpenSettingPopup() {
    const bool hub = static_cast<bool>(HomeScene::instance);
    for (const engine::Ref<engine::SceneObject>& object : showOnlyInHomeScene) {
        if (object) object->SetActive(hub);
    }
    const LoginType login = GameManager::UserLoginType();
    if (changePasswordObject) changePasswordObject->SetActive(hub && login == LoginType::EmailPass);
    if (connectToEmailObject) connectToEmailObject->SetActive(hub && login == LoginType::Guest);
    const bool inLevel = static_cast<bool>(LevelManager::instance);
    if (DisableQualityButtonsObject) DisableQualityButtonsObject->SetActive(!inLevel);
    if (TutorialButtonsObject) TutorialButtonsObject->SetActive(!inLevel);
    // The hub's own popup hand-over is not there yet: the screen opens directly everywhere.
    if (popup) popup->Open();
}

void SettingScreen::OnCreate() {
    // A later copy of the screen neither takes the static nor touches the list.
    if (instance) return;
    instance = engine::Ref<SettingScreen>(this);
    OnSoundSettingChangeList.clear();
}

void SettingScreen::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

void SettingScreen::Purge() {
    std::erase_if(OnSoundSettingChangeList, [](const SoundSettingAction& a) { return a.Empty(); });
}

void SettingScreen::AddOnSoundSettingChange(const SoundSettingAction& action) {
    if (action.Empty()) return;
    Purge();
    OnSoundSettingChangeList.push_back(action);
    action();
}

void SettingScreen::RemoveOnSoundSettingChange(const SoundSettingAction& action) {
    if (action.Empty()) return;
    const auto found = std::find(OnSoundSettingChangeList.begin(), OnSoundSettingChangeList.end(), action);
    if (found != OnSoundSettingChangeList.end()) OnSoundSettingChangeList.erase(found);
    Purge();
}

void SettingScreen::InvokeSoundSettingChange() {
    Purge();
    // A listener may add or remove listeners: run over the list as it was.
    const std::vector<SoundSettingAction> listeners = OnSoundSettingChangeList;
    for (const SoundSettingAction& action : listeners) action();
}

void SettingScreen::OnMusicChange(bool on) {
    GameManager::isBGMusic(on);
    InvokeSoundSettingChange();
}

void SettingScreen::OnSfxChange(bool on) {
    GameManager::isSfxEffects(on);
    InvokeSoundSettingChange();
}

void SettingScreen::Follow(const SoundSettingAction& action) {
    if (instance) {
        instance->AddOnSoundSettingChange(action);
    } else {
        action();
    }
}

void SettingScreen::Unfollow(const SoundSettingAction& action) {
    if (instance) instance->RemoveOnSoundSettingChange(action);
}

}  // namespace game
