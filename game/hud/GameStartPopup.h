#pragma once

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>

#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>
#include <engine/core/Ref.h>
#include <engine/render/Color.h>

#include <vector>

namespace engine {
class Animator;
class Archive;
class AudioClipAsset;
class SceneObject;
}  // namespace engine
namespace ui {
class Image;
class Label;
}  // namespace ui

namespace game {

class AnimCanvasGroupPopup;

/// The popup before a team match starts: the mode's title and rule and both teams side by side,
/// the own team on the own side in its colour. It fills itself on its first frame; the team
/// level's intro opens and closes `popup` and drives the count-down bool "TimerRunning".
class GameStartPopup final : public engine::Component {
public:
    engine::Ref<AnimCanvasGroupPopup> popup;
    engine::Ref<engine::Animator> GameStartAnimator;
    /// Layout parents of the two columns; not read by code.
    engine::Ref<engine::SceneObject> myTeamContent;
    engine::Ref<engine::SceneObject> oppoTeamContent;
    /// Player slots of the own and the other team: the first label shows the name, the
    /// avatar widget below it the picture.
    std::vector<engine::Ref<engine::SceneObject>> team1Objects;
    std::vector<engine::Ref<engine::SceneObject>> team2Objects;
    engine::Ref<ui::Label> titleText;
    engine::Ref<ui::Label> infoText;
    engine::Ref<ui::Image> myTeamBg;
    engine::Ref<ui::Image> oppTeamBg;
    engine::Color redTeamColor{1, 0, 0, 1};
    engine::Color BlueTeamColor{0, 0.6823f, 1, 1};
    engine::Ref<engine::AudioClipAsset> entrySound;
    engine::Ref<engine::AudioClipAsset> exitSound;

    /// Title, rule, colours and slots from the match records.
    void SetupPopup();
    void PlayEntrySound();
    void PlayExitSound();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
