#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/home/HomeScene/MusicData.h>
#include <game/home/HomeScene/MusicItem.h>

#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The hub's music chooser: a list of tracks set in the scene; the chosen one plays at once and
/// is remembered (`GameManager.SelectedBGMIndex`), so the next hub starts with it.
class MusicManager final : public engine::Component {
public:
    engine::Ref<AnimPopup> listingPopup;
    std::vector<MusicData> musicList;
    engine::Ref<engine::SoundSource> audioSource;
    /// The template of one list entry (a `MusicItem` with a toggle).
    engine::Ref<MusicItem> musicItemPrefab;
    /// Holds the entries and their toggle group.
    engine::Ref<engine::SceneObject> content;

    void OpenPopup();
    void ClosePopup();
    /// Plays track `index` and remembers it; an index outside the list changes nothing.
    void SelectBGM(int index);
    /// Builds the list, switching on (and so playing) the remembered track.
    void SpawnMusicToggles();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;
};

}  // namespace game
