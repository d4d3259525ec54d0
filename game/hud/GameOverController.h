#pragma once

#include <game/economy/ClothSelection/PreviewPlayerController.h>

#include <base/Json.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/render/CameraRig.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <glm/vec3.hpp>

#include <cstdint>

namespace game {

/// The story result scene: the player's own character, the mission title, four reward counters,
/// the XP bar, the offer to multiply the coin reward by a rewarded ad, and Continue and Next.
/// It grants the mission XP before anything is shown. Lives as long as its scene.
class GameOverController final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<engine::RigCamera> mvpCamera, leftViewCamera;
    engine::Ref<ui::Rect> headerObject, footerObject;
    engine::Ref<engine::SoundSource> BGMusicSource;
    engine::Ref<ui::Label> titleLbl;
    engine::Ref<engine::Animator> coinRewardAnimator, enemyKilledAnimator, creatureKilledAnimator, mineralCollectedAnimator;
    engine::Ref<ui::Label> coinRewardLbl, enemyKilledLbl, creatureKilledLbl, mineralCollectedLbl;
    engine::Ref<engine::AudioClipAsset> counterCoinAudioClip, xpCounterClip, itemOpenClip, levelUpClip;
    engine::Ref<ui::Button> nextLevel, rewardMultiplyBtn;
    engine::Ref<engine::SceneObject> btn2xAds;
    engine::Ref<ui::Label> rewardMultiplyLbl;
    engine::Ref<engine::Animator> XPAnimator;
    engine::Ref<ui::Image> xpFillImage;
    engine::Ref<engine::SceneObject> xpBGImage;
    engine::Ref<ui::Label> xpLevelLbl, xpLbl, xpTargetLbl;
    std::int64_t currentRewardCoin = 0;
    std::int64_t extraReawardCoin = 0;
    engine::Ref<engine::SceneObject> playerContent;
    engine::Ref<PreviewPlayerController> previewPlayer;
    float animationLength = 0.5f;
    glm::vec3 normalTextScale{1.0f}, highlightTextScale{1.2f};
    float incrementAnimTime = 0.05f;

    void OnRewardMultiply();
    void OnContiuneButton();
    void OnNextButton();
    void OnSoundSettingChange();
    void GiveExtraRewardCoin();
    void TestAnimation();
    /// Counts `label` up from `start` to `end`, one step per `stepTime`.
    engine::Routine playCounterAnimation(engine::Ref<ui::Label> label, std::int64_t start, std::int64_t end, glm::vec3 normalScale,
                                         glm::vec3 highlightScale, float stepTime);
    /// The coin multiplier for a mission reward of `coins`.
    [[nodiscard]] static int Multiplier(std::int64_t coins);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    void SetupScreen();
    engine::Routine Animate(std::int64_t oldXP, std::int64_t oldTarget, int oldLevel, std::int64_t coins, std::int64_t enemies,
                            std::int64_t creatures, std::int64_t minerals);
    engine::Routine CountXP(std::int64_t from, std::int64_t to, std::int64_t target);
    void ShowCounter(const engine::Ref<engine::Animator>& animator, const engine::Ref<ui::Label>& label, bool shown);
};

}  // namespace game
