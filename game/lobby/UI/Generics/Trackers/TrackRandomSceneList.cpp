/*
 * On each fixed step it asks the lobby logic for the scene option at indexNumberToTrack and copies
 * its name and picture to the labels and images. Without a logic object it does nothing.
 */
#include <game/lobby/UI/Generics/Trackers/TrackRandomSceneList.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>

#include <engine/content/AssetViews.h>

namespace game {

void TrackRandomSceneList::Serialize(engine::Archive& a) {
    a.Field("indexNumberToTrack", indexNumberToTrack);
    a.Field("images", images);
    a.Field("texts", texts);
    a.Field("logic", logic);
}

void TrackRandomSceneList::OnStart() {
    if (!logic) logic = lobby::FindLogic();
}

void TrackRandomSceneList::OnFixedStep() {
    if (!logic) return;
    option = logic->GetRandomSceneNumber(indexNumberToTrack);
    // An empty name or missing sprite leaves the previous one on screen.
    if (!option.sceneName.empty()) SetText(option.sceneName);
    if (option.sceneSprite) SetSprite(option.sceneSprite);
}

void TrackRandomSceneList::SetText(std::string text) { lobby::SetLabels(texts, text); }

void TrackRandomSceneList::SetSprite(engine::Ref<engine::SpriteAsset> sprite) {
    for (const engine::Ref<ui::Image>& image : images) {
        // Images already showing this sprite are skipped, so the view is not set again every step.
        if (image && image->SpriteSource() != sprite) image->SetSprite(engine::SpriteOf(sprite));
    }
}

}  // namespace game
