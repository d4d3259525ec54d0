/*
 * Runs the result screen of a story mission, settling the numbers first and then playing them
 * back. OnStart calls SetupScreen, which reads the own record, moves the level index on, grants
 * the XP and works out the coin offer, then starts Animate with the XP state from before the
 * grant. Animate awaits playCounterAnimation and CountXP in turn, so the counters and the XP bar
 * follow one another. A routine can outlive the controller during a wait, so it must test `self`
 * before touching members again. The offer stays in `extraReawardCoin` until GiveExtraRewardCoin
 * uses it.
 */
#include <game/hud/GameOverController.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/DBPlayerInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/PlayerLevelXPInfo.h>
#include <game/home/RateUsPopup.h>
#include <game/home/SettingScreen.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>
#include <engine/ui/Pointer.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kLog = "gameover";

void SlideY(const engine::Ref<ui::Rect>& rect, float y, float seconds) {
    if (!rect) return;
    // Zero seconds places the rect at once, without a tween; Animate uses this to set the starting
    // positions.
    if (seconds <= 0) {
        rect->SetAnchoredPosition({rect->AnchoredPosition().x, y});
        return;
    }
    engine::Tweens::Start(engine::Tweens::MoveAnchored(rect, glm::vec3(rect->AnchoredPosition().x, y, 0), seconds)
                              .WithEase(engine::Ease::InOutQuad));
}

// The factor applies to the scale the object has now, so a second call during a pulse would start
// from a scale already changed.
void Pulse(const engine::Ref<engine::SceneObject>& object, float factor, float seconds) {
    if (!object) return;
    engine::Tweens::Start(engine::Tweens::Scale(object, object->GetTransform().LocalScale() * factor, seconds)
                              .WithEase(engine::Ease::InOutQuad)
                              .Loops(engine::TweenLoop::PingPong));
}

void SetText(const engine::Ref<ui::Label>& label, std::string text) {
    if (label) label->SetText(std::move(text));
}

// A target of 0 or less gives an empty bar instead of a division by zero. The result is not
// capped: 150 of 100 gives 1.5.
float Fill(std::int64_t value, std::int64_t target) { return target > 0 ? static_cast<float>(value) / static_cast<float>(target) : 0.0f; }

/// The ring's endless turn: 720 degrees every `seconds`.
void Spin(const engine::Ref<engine::SceneObject>& ring, float seconds) {
    if (!ring) return;
    // 720 degrees is two whole turns, so each restart begins at the angle where the last one ended
    // and no jump is seen.
    const glm::vec3 angles = ring->GetTransform().LocalEulerAngles();
    engine::Tweens::Start(engine::Tweens::Rotate(ring, angles - glm::vec3(0, 0, 720), seconds).Loops(engine::TweenLoop::Restart));
}

}  // namespace

// The fewer coins earned, the higher the factor. The bounds are inclusive: 25 coins give 5, 26
// give 4.
int GameOverController::Multiplier(std::int64_t coins) {
    if (coins <= 10) return 8;
    if (coins <= 25) return 5;
    if (coins <= 50) return 4;
    if (coins <= 100) return 3;
    return 2;
}

void GameOverController::Serialize(engine::Archive& a) {
    a.Field("mvpCamera", mvpCamera);
    a.Field("leftViewCamera", leftViewCamera);
    a.Field("headerObject", headerObject);
    a.Field("footerObject", footerObject);
    a.Field("BGMusicSource", BGMusicSource);
    a.Field("titleLbl", titleLbl);
    a.Field("coinRewardAnimator", coinRewardAnimator);
    a.Field("coinRewardLbl", coinRewardLbl);
    a.Field("enemyKilledAnimator", enemyKilledAnimator);
    a.Field("enemyKilledLbl", enemyKilledLbl);
    a.Field("creatureKilledAnimator", creatureKilledAnimator);
    a.Field("creatureKilledLbl", creatureKilledLbl);
    a.Field("mineralCollectedAnimator", mineralCollectedAnimator);
    a.Field("mineralCollectedLbl", mineralCollectedLbl);
    a.Field("counterCoinAudioClip", counterCoinAudioClip);
    a.Field("xpCounterClip", xpCounterClip);
    a.Field("itemOpenClip", itemOpenClip);
    a.Field("levelUpClip", levelUpClip);
    a.Field("nextLevel", nextLevel);
    a.Field("rewardMultiplyBtn", rewardMultiplyBtn);
    a.Field("btn2xAds", btn2xAds);
    a.Field("rewardMultiplyLbl", rewardMultiplyLbl);
    a.Field("XPAnimator", XPAnimator);
    a.Field("xpFillImage", xpFillImage);
    a.Field("xpBGImage", xpBGImage);
    a.Field("xpLevelLbl", xpLevelLbl);
    a.Field("xpLbl", xpLbl);
    a.Field("xpTargetLbl", xpTargetLbl);
    a.Field("playerContent", playerContent);
    a.Field("animationLength", animationLength);
    a.Field("normalTextScale", normalTextScale);
    a.Field("highlightTextScale", highlightTextScale);
    a.Field("incrementAnimTime", incrementAnimTime);
    // These strings are the names under which the methods are registered, so their spelling has to
    // stay in step with whatever refers to them.
    a.Method("OnRewardMultiply", &GameOverController::OnRewardMultiply);
    a.Method("OnContiuneButton", &GameOverController::OnContiuneButton);
    a.Method("OnNextButton", &GameOverController::OnNextButton);
    a.Method("GiveExtraRewardCoin", &GameOverController::GiveExtraRewardCoin);
    a.Method("TestAnimation", &GameOverController::TestAnimation);
}

void GameOverController::OnStart() {
    ui::Pointer::SetCursorVisible(true);
    ui::Pointer::SetCursorLock(ui::Pointer::CursorLock::None);
    // Stays off until Animate turns it on, after the emote on a completed mission.
    if (leftViewCamera) leftViewCamera->Owner()->SetActive(false);
    if (btn2xAds) btn2xAds->SetActive(false);
    SetupScreen();
    // OnDestroyed builds the same action again from this object and this method to unfollow it, so
    // the two calls must be changed together.
    SettingScreen::Follow(SoundSettingAction(engine::Ref<GameOverController>(this), &GameOverController::OnSoundSettingChange));
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(false, "", "");
    GameManager::HomeSceneVisitCount(GameManager::HomeSceneVisitCount() + 1);
}

void GameOverController::OnDestroyed() {
    SettingScreen::Unfollow(SoundSettingAction(engine::Ref<GameOverController>(this), &GameOverController::OnSoundSettingChange));
    // The Continue and Next handlers switch input off before leaving, and this switches it on
    // again.
    ui::Pointer::SetInputEnabled(true);
}

void GameOverController::OnSoundSettingChange() {
    if (BGMusicSource) BGMusicSource->SetMuted(!GameManager::isBGMusic());
}

void GameOverController::SetupScreen() {
    // The own character on the stage.
    const base::Json look = GameData::intance().GetMyPlayerData();
    if (look.is_object()) {
        // Without a `playerContent` the preview is placed under this component's own object.
        previewPlayer = PreviewPlayerController::Create(base::json::GetValueText(look, "currentPlayerId"), playerContent ? playerContent : Owner());
        if (previewPlayer) {
            previewPlayer->ShowLook(look, "deathMatchWeapon");
            if (mvpCamera && previewPlayer->clothManager) mvpCamera->follow = previewPlayer->clothManager->headGear.rootBone;
            previewPlayer->UpdatePlayerDissolve();
        }
    }

    // The own record; without one (or without rewards) the mission counts as nothing earned.
    base::Json own = base::Json::object();
    if (PartyManager::instance && PartyManager::instance->currentPlayerData.is_array()) {
        for (const base::Json& record : PartyManager::instance->currentPlayerData) {
            // The loop does not stop at a match, so with several records for the same user the
            // last one counts.
            if (record.is_object() && base::json::GetValueText(record, "UserId") == GameManager::UserId()) own = record;
        }
    }
    const bool completed = GameManager::isLevelCompleted;
    SetText(titleLbl, completed ? "Mission Completed" : "Mission Failed");

    bool advanced = false;
    // Only the host moves the story on, and only after a completed mission.
    if (GameManager::isMyPlayerHost() && GameManager::currentGameMode() == GameMode::StoryMode && completed) {
        // The count is made signed before 1 is subtracted. An empty list then gives -1 and nothing
        // advances, where an unsigned 0 - 1 would wrap to a huge number. With 10 levels the index
        // stops at 9.
        const auto levels = static_cast<std::int64_t>(GameData::intance().humanLevels.size());
        if (GameManager::StoryModeHumanLevelIndex < levels - 1) {
            ++GameManager::StoryModeHumanLevelIndex;
            advanced = true;
        }
        if (PartyManager::instance) PartyManager::instance->EmitUpdatePartyData();
    }
    if (nextLevel) {
        // Tests the index after the increment above: going from 4 to 5 shows the button for a lone
        // player, going from 3 to 4 does not.
        nextLevel->Owner()->SetActive(advanced && GameManager::TotalActualPlayerCount == 1 && GameManager::StoryModeHumanLevelIndex > 4);
    }

    const base::Json& rewards = base::json::GetObject(own, "Rewards");
    std::int64_t minerals = 0;
    for (const auto& [key, count] : base::json::GetObject(rewards, "Minerals").items()) {
        // Counts that are not whole numbers are skipped.
        if (count.is_number_integer()) minerals += count.get<std::int64_t>();
    }
    // A negative amount becomes 0, which also hides the offer below.
    currentRewardCoin = std::max<std::int64_t>(0, base::json::GetInt64(rewards, "GoldCoins"));

    // The mission bonus must be added before the grant below, which passes on the running total.
    GameManager::currentGameRewaredXP += completed ? GameManager::StoryModeLevelCompleteXPReward : GameManager::StoryModeLevelFailedXPReward;
    // The old XP, target and level have to be copied before GainPlayerLevelXP, because Animate
    // counts from these to the state after the grant.
    const std::int64_t oldXP = GameManager::currentXP;
    const std::int64_t oldTarget = GameManager::currentXPLevelInfo().totalRequiredXP;
    const int oldLevel = GameManager::currentXPLevelNo;
    GameData::intance().GainPlayerLevelXP(GameManager::currentGameRewaredXP, true);

    if (currentRewardCoin <= 0) {
        if (rewardMultiplyBtn) rewardMultiplyBtn->Owner()->SetActive(false);
    } else {
        if (rewardMultiplyBtn) Pulse(rewardMultiplyBtn->Owner(), 1.05f, 0.3f);
        const int m = Multiplier(currentRewardCoin);
        // Holds only the surplus over what was already earned. For 20 coins the factor is 5, so
        // the extra is 80 and the total 100.
        extraReawardCoin = currentRewardCoin * (m - 1);
        SetText(rewardMultiplyLbl, std::to_string(m) + "x");
    }

    std::int64_t creatures = 0;
    for (const base::Json& creature : base::json::GetArray(own, "Creatures")) creatures += base::json::GetInt64(creature, "Kill");
    StartRoutine(Animate(oldXP, oldTarget, oldLevel, currentRewardCoin, base::json::GetInt64(own, "EnemyKill"), creatures, minerals));
}

// Hiding also clears the text. Showing leaves the label alone, since the counter routine writes
// it.
void GameOverController::ShowCounter(const engine::Ref<engine::Animator>& animator, const engine::Ref<ui::Label>& label, bool shown) {
    if (animator) animator->SetBool("IsShow", shown);
    if (!shown) SetText(label, "");
}

// The values before the grant come in as arguments, while the new ones are read from GameManager
// during the playback.
engine::Routine GameOverController::Animate(std::int64_t oldXP, std::int64_t oldTarget, int oldLevel, std::int64_t coins,
                                            std::int64_t enemies, std::int64_t creatures, std::int64_t minerals) {
    const engine::Ref<GameOverController> self(this);
    // Header and footer begin 500 units off their resting place at 0, and the tweens further down
    // bring them in.
    SlideY(headerObject, 500, 0);
    SlideY(footerObject, -500, 0);
    ShowCounter(coinRewardAnimator, coinRewardLbl, false);
    ShowCounter(enemyKilledAnimator, enemyKilledLbl, false);
    ShowCounter(mineralCollectedAnimator, mineralCollectedLbl, false);
    ShowCounter(creatureKilledAnimator, creatureKilledLbl, false);
    if (XPAnimator) XPAnimator->SetBool("IsShow", false);
    if (xpBGImage) xpBGImage->GetTransform().SetLocalEulerAngles(glm::vec3(0.0f));
    if (xpFillImage) xpFillImage->SetFillAmount(Fill(oldXP, oldTarget));
    SetText(xpLevelLbl, std::to_string(oldLevel));
    SetText(xpLbl, std::to_string(oldXP) + " XP");
    SetText(xpTargetLbl, "Next Target : " + std::to_string(oldTarget) + " XP");
    // A failed mission skips the emote and its four seconds and goes straight to the numbers.
    if (GameManager::isLevelCompleted) {
        if (previewPlayer) {
            if (const auto agent = GameData::intance().GetPlayerInfoById(previewPlayer->playerId)) previewPlayer->PlayEmoteAnimation(agent->mvpEmote, 0);
        }
        co_await engine::Seconds(4);
        if (!self) co_return;
    }
    if (leftViewCamera) leftViewCamera->Owner()->SetActive(true);
    SlideY(headerObject, 0, 0.2f);
    co_await engine::Seconds(0.2);
    if (!self) co_return;

    const std::pair<engine::Ref<engine::Animator>, engine::Ref<ui::Label>> counters[] = {
        {coinRewardAnimator, coinRewardLbl}, {enemyKilledAnimator, enemyKilledLbl},
        {mineralCollectedAnimator, mineralCollectedLbl}, {creatureKilledAnimator, creatureKilledLbl}};
    // Paired with `counters` by index, so the order must match. Minerals come before creatures
    // here, although the parameters have them the other way round.
    const std::int64_t values[] = {coins, enemies, minerals, creatures};
    for (std::size_t i = 0; i < 4; ++i) {
        if (counters[i].first) counters[i].first->SetBool("IsShow", true);
        GameManager::PlaySFXSound(engine::ClipOf(itemOpenClip), 1);
        // Awaited, so the next counter opens only when this one has finished and the pause after
        // it is over.
        co_await playCounterAnimation(counters[i].second, 0, values[i], normalTextScale, highlightTextScale, incrementAnimTime);
        if (!self) co_return;
        co_await engine::Seconds(animationLength);
        if (!self) co_return;
    }
    // Only offered when there are coins to multiply.
    if (coins > 0 && btn2xAds) {
        btn2xAds->SetActive(true);
        Pulse(btn2xAds, 1.2f, 0.7f);
    }
    if (XPAnimator) XPAnimator->SetBool("IsShow", true);
    co_await engine::Seconds(0.6);
    if (!self) co_return;
    Spin(xpBGImage, 0.5f);

    // Without a level-up the bar makes one run from the old XP to the current XP. With one it
    // first fills to the old target and then starts again from 0. For example, 80 of 100 followed
    // by 30 of 200 counts 80 to 100, then 0 to 30.
    std::int64_t target = oldTarget;
    std::int64_t from = oldXP;
    if (oldLevel != GameManager::currentXPLevelNo) {
        // One level-up is animated, however many the grant crossed.
        co_await CountXP(from, target, target);
        if (!self) co_return;
        if (xpFillImage) xpFillImage->SetFillAmount(1);
        SetText(xpLbl, std::to_string(target) + " XP");
        co_await engine::Seconds(0.2);
        if (!self) co_return;
        if (XPAnimator) XPAnimator->SetTrigger("LevelUp");
        GameManager::PlaySFXSound(engine::ClipOf(levelUpClip), 0.7f);
        co_await engine::Seconds(0.5);
        if (!self) co_return;
        SetText(xpLevelLbl, std::to_string(GameManager::currentXPLevelNo));
        if (xpFillImage) xpFillImage->SetFillAmount(0);
        from = 0;
        // From here on the fill is measured against the new level's requirement, so it must be
        // replaced before the second count.
        target = GameManager::currentXPLevelInfo().totalRequiredXP;
        co_await engine::Seconds(0.2);
        if (!self) co_return;
    }
    co_await CountXP(from, GameManager::currentXP, target);
    if (!self) co_return;

    // CountXP can stop short of its end value, so the exact number is set here.
    if (xpFillImage) xpFillImage->SetFillAmount(Fill(GameManager::currentXP, target));
    SetText(xpLbl, std::to_string(GameManager::currentXP) + " XP");
    if (xpBGImage) {
        // The fast spin never ends by itself. It is cancelled first so that two rotations do not
        // drive the same ring.
        engine::Tweens::Cancel(xpBGImage);
        Spin(xpBGImage, 2.0f);
    }
    // Read afresh, so the final labels show the state GameManager holds now and not the values
    // used while counting.
    const std::int64_t required = GameManager::currentXPLevelInfo().totalRequiredXP;
    if (xpFillImage) xpFillImage->SetFillAmount(Fill(GameManager::currentXP, required));
    SetText(xpLevelLbl, std::to_string(GameManager::currentXPLevelNo));
    SetText(xpTargetLbl, "Next Target : " + std::to_string(required) + " XP");
    if (GameManager::isLevelCompleted) RateUsPopup::ShowAtGameOverWhenDue();
    // Slides in last, once the counting is done.
    SlideY(footerObject, 0, 0.2f);
    base::Log::Info(kLog, "story result shown");
}

engine::Routine GameOverController::CountXP(std::int64_t from, std::int64_t to, std::int64_t target) {
    const engine::Ref<GameOverController> self(this);
    // Aims at about 30 steps. The minimum of 1 keeps the loop moving when the gap is under 30,
    // where the division gives 0. From 0 to 100 the step is 3, and the last value shown is 99.
    const std::int64_t step = std::max<std::int64_t>(1, (to - from) / 30);
    // If `to` is below `from` the body never runs and the bar stays as it was.
    for (std::int64_t v = from; v <= to; v += step) {
        if (!self) co_return;
        if (xpFillImage) xpFillImage->SetFillAmount(Fill(v, target));
        SetText(xpLbl, std::to_string(v) + " XP");
        // The sound depends on the value, not on the step: only multiples of 4 play it.
        if (v % 4 == 0) GameManager::PlaySFXSound(engine::ClipOf(xpCounterClip), 0.7f);
        co_await engine::Seconds(0.05);
    }
}

// The parameters are taken by value so that the routine has its own copies across its waits,
// whatever happens to the caller's.
engine::Routine GameOverController::playCounterAnimation(engine::Ref<ui::Label> label, std::int64_t start, std::int64_t end,
                                                         glm::vec3 normalScale, glm::vec3 highlightScale, float stepTime) {
    const engine::Ref<GameOverController> self(this);
    if (!label) co_return;
    // Below 50 each number is shown. From 50 up the step is a twentieth of the distance, so 500
    // runs in steps of 25. The choice depends on `end`, not on the distance.
    const std::int64_t step = end >= 50 ? std::max<std::int64_t>(1, (end - start) / 20) : 1;
    const engine::Ref<engine::SceneObject> object = label->Owner();
    // The coin label is counted a second time for the extra reward. Cancelling and resetting the
    // scale keeps an earlier tween from disturbing this run.
    engine::Tweens::Cancel(object);
    object->GetTransform().SetLocalScale(normalScale);
    label->SetText(std::to_string(start));
    engine::Tweens::Start(engine::Tweens::Scale(object, highlightScale, stepTime).WithEase(engine::Ease::InOutQuad));
    for (std::int64_t i = start; i <= end; i += step) {
        // The label is tested as well as the controller, since either may be gone after a wait.
        if (!self || !label) co_return;
        label->SetText(std::to_string(i));
        if (i % 2 == 0) GameManager::PlaySFXSound(engine::ClipOf(counterCoinAudioClip), 1);
        co_await engine::Seconds(stepTime);
    }
    if (!self || !label) co_return;
    // Large steps can miss the end: with 510 the step is 25 and the loop stops at 500, so the
    // exact value is written here.
    label->SetText(std::to_string(end));
    engine::Tweens::Start(engine::Tweens::Scale(object, normalScale, stepTime).WithEase(engine::Ease::InOutQuad));
}

// Pays nothing by itself. The reward hangs on the callback handed to the ads manager, and without
// a manager the click is only reported.
void GameOverController::OnRewardMultiply() {
    GameManager::ReportEvent("StoryMode_Gameover_Multiply_Reward_Click", "");
    const engine::Ref<GameOverController> self(this);
    const auto earned = [self] {
        if (!self) return;
        // Hidden before the delayed payment, so the button cannot be pressed again during the half
        // second.
        if (self->rewardMultiplyBtn) self->rewardMultiplyBtn->Owner()->SetActive(false);
        self->Schedule("GiveExtraRewardCoin", 0.5, [self] {
            if (self) self->GiveExtraRewardCoin();
        });
    };
    if (GeneralFunction::intance && GeneralFunction::intance->adsManager) GeneralFunction::intance->adsManager->ShowFreeRewardsAds(earned);
}

void GameOverController::GiveExtraRewardCoin() {
    // The server pays once per mission and never more than the offer; the label only shows.
    if (GeneralFunction::intance) GeneralFunction::intance->GiveRewards("StoryMode_Gameover_Multiply", nullptr, {}, 0, extraReawardCoin);
    // Counts on from the coins already shown to the new total, for example from 20 to 100, instead
    // of starting at zero.
    StartRoutine(playCounterAnimation(coinRewardLbl, currentRewardCoin, currentRewardCoin + extraReawardCoin, normalTextScale,
                                      highlightTextScale, incrementAnimTime));
}

void GameOverController::OnContiuneButton() {
    // Blocks further clicks while the home scene loads; OnDestroyed lifts the block.
    ui::Pointer::SetInputEnabled(false);
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
    GameManager::currentGamePlayingStatus = GamePlayingStatus::None;
    if (GeneralFunction::intance) GeneralFunction::intance->UpdateNetworkPopup();
    // The index may already have been moved on by SetupScreen, and the condition holds from index
    // 3 upwards.
    GameManager::canShowInterstitial = GameManager::StoryModeHumanLevelIndex > 2 && GameManager::isShowAdsOnGameoverStoryMode;
    if (GeneralFunction::intance) GeneralFunction::intance->LoadHomeScene("GameOverController - OnContiuneButton");
}

// Leaves for the home scene as the Continue handler does, but keeps the playing status and asks
// for the next level to start by itself.
void GameOverController::OnNextButton() {
    ui::Pointer::SetInputEnabled(false);
    GameManager::canShowInterstitial = GameManager::StoryModeHumanLevelIndex > 2 && GameManager::isShowAdsOnGameoverStoryMode;
    if (GeneralFunction::intance) {
        GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
        GeneralFunction::intance->LoadHomeScene("GameOverController - OnNextButton");
    }
    // Set even when there is no GeneralFunction to load the scene.
    GameManager::isAutoStartLevel = true;
}

// Replays the sequence with made-up counts and a real call to GainPlayerLevelXP, worth 2000 XP per
// level: 6000 at level 3.
void GameOverController::TestAnimation() {
    const std::int64_t oldXP = GameManager::currentXP;
    const std::int64_t oldTarget = GameManager::currentXPLevelInfo().totalRequiredXP;
    const int oldLevel = GameManager::currentXPLevelNo;
    GameData::intance().GainPlayerLevelXP(static_cast<std::int64_t>(oldLevel) * 2000, false);
    if (leftViewCamera) leftViewCamera->Owner()->SetActive(false);
    // The earlier Animate must stop first, or two routines would write to the same labels and bar.
    StopAllRoutines();
    StartRoutine(Animate(oldXP, oldTarget, oldLevel, 10, 10, 500, 500));
}

}  // namespace game
