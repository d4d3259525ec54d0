#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/economy/ClothSelection/PreviewPlayerController.h>
#include <game/server/UI/ProfileImagePanel.h>

#include <base/Json.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/render/CameraRig.h>
#include <engine/render/Color.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/RectLayout.h>

#include <glm/vec2.hpp>

#include <vector>

namespace game {

/// The team result scene after a team death match or a mineral hunt: the win, draw or loss
/// title, the most valuable player on the stage, both teams' score boards and the match XP. It
/// reads only the match records kept from the level. Lives as long as its scene.
class GameOverControllerDeathMatch final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<engine::RigCamera> scorePopupViewCamera, mvpCamera;
    engine::Ref<ProfileImagePanel> profileImagePanel;
    engine::Ref<ui::Label> playerName, totalKill, totalDeath, mineralCount;
    engine::Ref<AnimPopup> mvpObject;
    engine::Ref<engine::SceneObject> mineralGameObject;
    std::vector<engine::Ref<engine::SceneObject>> playerPositions;
    std::vector<engine::Ref<PreviewPlayerController>> previewPlayers;
    engine::Ref<engine::SceneObject> popupBGImage;
    engine::Color blueColor{0, 0.6823f, 1, 1}, redColor{1, 0, 0, 1};
    engine::Ref<ui::Image> titleImage;
    engine::Ref<engine::SpriteAsset> winSprite, lossSprite, drawSprite;
    engine::Ref<engine::SceneObject> technicalWinObject;
    engine::Ref<ui::Label> team1Score, MyTeamName, OppTeamName, team2Score;
    engine::Ref<engine::SceneObject> team1Content, team2Content, blueTeamPrefab, redTeamPrefab;
    engine::Ref<engine::SceneObject> myTeamWinnerObj, oppTeamWinnerObj;
    engine::Ref<engine::SoundSource> BGMusicSource;
    engine::Ref<AnimPopup> scorePopup;
    std::vector<engine::Ref<engine::SceneObject>> mineralModeGameObject;
    std::vector<base::Json> myTeam, opponentTeam;
    engine::Ref<ui::Rect> MyTeamRect, OppTeamRect;
    engine::Ref<ui::Image> MyTeamBg, OppTeamBg;
    engine::Ref<engine::SpriteAsset> blueRowBg, redRowBg;
    std::vector<float> bgPositionBasedOnPlayer;
    glm::vec2 myTeamPos{0.0f}, oppTeamPos{0.0f};
    engine::Ref<engine::SceneObject> Score_BG;
    engine::Ref<ui::Label> Score_Team1Score, Score_Team2Score;
    engine::Ref<engine::SceneObject> Score_team1Content, Score_team2Content, Score_blueTeamPrefab, Score_redTeamPrefab;
    engine::Ref<AnimPopup> scoreBoardPopup;
    engine::Ref<engine::AudioClipAsset> swooshClip;
    base::Json mvpPlayerData;

    /// The continue button: no further input, the mode's interstitial switch, back to the hub.
    void OnContiuneButton();
    /// Replays the reveal from the start.
    void ForTesting();

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    void SetupScore(const base::Json& players, const base::Json& teamScores);
    void SetupStage();
    engine::Ref<PreviewPlayerController> Spawn(const base::Json& record, std::size_t anchor);
    engine::Routine Reveal();
};

}  // namespace game
