#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/server/Story/StoryItem.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <engine/sound/SoundComponents.h>
#include <engine/ui/Canvas.h>

#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The first scene: the maker's logo, the intro story on the very first start, then the
/// automatic sign-in (a guest account made on its own for a new device) and the hub, or the
/// login scene when no account can be used.
class StoryLine final : public engine::Component {
public:
    std::vector<engine::Ref<StoryItem>> storyItems;
    engine::Ref<engine::SoundSource> myAudioSource;
    engine::Ref<engine::SoundSource> BgSource;
    engine::Ref<ui::Group> BrandLogo;
    engine::Ref<AnimPopup> skipPopup;
    engine::Ref<engine::SceneObject> btnHuman;
    engine::Ref<engine::SceneObject> btnManuka;
    int currentStory = 0;
    bool isSkiped = false;

    /// The skip button.
    void btnSkip();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine Splash();
    engine::Routine Story();
    engine::Routine Skip();
    engine::Routine Login();
    engine::Routine GuestRegistration();
};

}  // namespace game
