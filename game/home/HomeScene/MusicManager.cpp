/*
 * Builds one toggle per track and turns a toggle switched on into playback. OnStart spawns the
 * entries, and switching on the remembered one runs the same SelectBGM path as a player's tap.
 * SelectBGM stores the index in GameManager, which is where the next spawn reads it from.
 */
#include <game/home/HomeScene/MusicManager.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/economy/EconomyScreens.h>
#include <game/home/HomeScene/MusicItem.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace game {

void MusicManager::Serialize(engine::Archive& archive) {
    archive.Field("listingPopup", listingPopup);
    archive.Field("musicList", musicList);
    archive.Field("audioSource", audioSource);
    archive.Field("musicItemPrefab", musicItemPrefab);
    archive.Field("content", content);
    archive.Method("OpenPopup", &MusicManager::OpenPopup);
    archive.Method("ClosePopup", &MusicManager::ClosePopup);
    archive.Method("SelectBGM", &MusicManager::SelectBGM);
}

void MusicManager::OnStart() { SpawnMusicToggles(); }

// The entries' toggles hold the manager: let go of them, or neither is ever freed.
void MusicManager::OnDestroyed() {
    content = nullptr;
    musicItemPrefab = nullptr;
}

void MusicManager::OpenPopup() {
    if (listingPopup) listingPopup->Open();
}

void MusicManager::ClosePopup() {
    if (listingPopup) listingPopup->Close();
}

void MusicManager::SpawnMusicToggles() {
    if (!content || !musicItemPrefab) return;
    // Old entries go first, so building again does not double the list.
    economy::DestroyChildrenNow(content);
    const engine::Ref<ui::ToggleGroup> group = content->Get<ui::ToggleGroup>();
    const engine::Ref<MusicManager> self(this);
    engine::Ref<ui::Toggle> chosen;
    for (std::size_t i = 0; i < musicList.size(); ++i) {
        const engine::Ref<MusicItem> item = engine::Clone(musicItemPrefab, content);
        if (!item) continue;
        if (const engine::Ref<engine::SceneObject> object = item->Owner()) object->SetActive(true);
        if (item->musicName) item->musicName->SetText(musicList[i].musicName);
        const engine::Ref<ui::Toggle> toggle = item->Get<ui::Toggle>();
        if (!toggle) continue;
        // Cleared before the listener is attached, so a template saved as on cannot select a track
        // while the list is being built.
        toggle->SetIsOnWithoutNotify(false);
        toggle->SetGroup(group);
        const int index = static_cast<int>(i);
        toggle->onValueChanged.AddListener([self, index](bool on) {
            // The toggle that goes off reports too; only the one going on selects a track.
            if (on && self) self->SelectBGM(index);
        });
        if (index == GameManager::SelectedBGMIndex()) chosen = toggle;
    }
    // Switched on after the loop, when the toggles have their group and listeners. With three
    // tracks and a remembered index of 2, this calls SelectBGM(2). An index with no entry leaves
    // all of them off.
    if (chosen) chosen->SetIsOn(true);
}

void MusicManager::SelectBGM(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= musicList.size()) {
        base::Log::Warning("game.home", "Invalid BGM index selected.");
        return;
    }
    const MusicData& track = musicList[static_cast<std::size_t>(index)];
    GameManager::ReportEvent("BGM selected " + track.musicName, "");
    if (!audioSource) return;
    const engine::Ref<engine::AudioClipAsset> clip = track.musicClip();
    // Without a clip the method stops before touching the source, so the earlier track and the
    // remembered index stay as they were.
    if (!clip) return;
    audioSource->SetClip(engine::ClipOf(clip));
    audioSource->Play();
    GameManager::SelectedBGMIndex(index);
}

}  // namespace game
