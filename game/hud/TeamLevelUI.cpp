/*
 * Runs the parts of a team match HUD that both team modes use. OnCreate keeps the HUD only when
 * its mode is the one being played; SetupUI then binds the buttons, builds the rows and mirrors
 * the score bar. Afterwards ShowTeamScores and RefreshRows push new numbers into the labels and
 * rows. The own team takes the first column and the first labels, while colours follow the team
 * number, so a team 1 player sees red first. ShowCompletePopup slows the game clock, and slowed_
 * lets OnDestroyed undo that.
 */
#include <game/hud/TeamLevelUI.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/hud/MatchTeams.h>
#include <game/hud/ScoreBoardItem.h>
#include <game/match/GameScene/LevelManager.h>

#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>


namespace game {

namespace {

constexpr engine::Color kBlue{0, 0.6823f, 1, 1};
constexpr engine::Color kRed{1, 0, 0, 1};

}  // namespace

void TeamLevelUI::Serialize(engine::Archive& archive) {
    LevelUI::Serialize(archive);
    archive.Field("winSprite", winSprite);
    archive.Field("drawSprite", drawSprite);
    archive.Field("levelCompletedMusic", levelCompletedMusic);
    archive.Field("levelFailedMusic", levelFailedMusic);
    archive.Field("scoreUIObject", scoreUIObject);
    archive.Field("scoreUIBG", scoreUIBG);
    archive.Field("team1Score", team1Score);
    archive.Field("team2Score", team2Score);
    archive.Field("SB_popupBG", SB_popupBG);
    archive.Field("SB_team1Score", SB_team1Score);
    archive.Field("SB_team1Content", SB_team1Content);
    archive.Field("SB_team2Score", SB_team2Score);
    archive.Field("SB_team2Content", SB_team2Content);
    archive.Field("SB_prefabTeam1", SB_prefabTeam1);
    archive.Field("SB_prefabTeam2", SB_prefabTeam2);
}

void TeamLevelUI::OnCreate() {
    if (GameManager::currentGameMode() != Mode()) {
        // A team map carries the HUDs of both team modes; the other mode's goes before it
        // could become the scene's HUD.
        engine::DestroyNow(Owner());
        // Leaving here keeps LevelUI::OnCreate from running for a HUD that is already destroyed.
        return;
    }
    LevelUI::OnCreate();
}

void TeamLevelUI::OnDestroyed() {
    // The rows are not content fields: let go of them with the HUD.
    scoreBoardItems.clear();
    // A HUD that goes while its end popup runs leaves the game at full speed.
    if (slowed_) engine::Clock::Current().SetScale(1);
    LevelUI::OnDestroyed();
}

void TeamLevelUI::SetupUI() {
    BindBackButton();
    BindSettingButton();
    BuildScoreBoard();
    FollowMatchClock();
    // A scale of -1 on x flips the bar left to right for team 1.
    if (scoreUIBG) scoreUIBG->GetTransform().SetLocalScale(glm::vec3(GameManager::MyTeamId != 0 ? -1.0f : 1.0f, 1, 1));
    UpdateUI();
}

void TeamLevelUI::BuildScoreBoard() {
    const MatchTeams teams = MatchTeams::FromRecords();
    const bool red = GameManager::MyTeamId != 0;
    if (SB_popupBG) SB_popupBG->GetTransform().SetLocalScale(glm::vec3(red ? -1.0f : 1.0f, 1, 1));
    if (SB_team1Score) SB_team1Score->SetColor(red ? kRed : kBlue);
    if (SB_team2Score) SB_team2Score->SetColor(red ? kBlue : kRed);
    // Templates go by team number, columns by own or other: a team 1 player gets the red template
    // in the first column.
    const engine::Ref<engine::SceneObject>& ownTemplate = red ? SB_prefabTeam2 : SB_prefabTeam1;
    const engine::Ref<engine::SceneObject>& otherTemplate = red ? SB_prefabTeam1 : SB_prefabTeam2;
    scoreBoardItems.clear();
    const auto add = [this](const std::vector<const base::Json*>& records, const engine::Ref<engine::SceneObject>& prototype,
                            const engine::Ref<engine::SceneObject>& parent) {
        if (!prototype || !parent) return;
        for (const base::Json* record : records) {
            const engine::Ref<engine::SceneObject> row = engine::Clone(prototype, parent);
            row->SetActive(true);
            const auto item = row->FindInChildren<ScoreBoardItem>(true);
            // A clone without a ScoreBoardItem stays in the column but is never filled or
            // refreshed.
            if (!item) continue;
            item->SetupUI(*record, GameManager::currentGameMode());
            scoreBoardItems.push_back(item);
        }
    };
    add(teams.own, ownTemplate, SB_team1Content);
    add(teams.others, otherTemplate, SB_team2Content);
}

void TeamLevelUI::updateGameTime(double t) { LevelUI::updateGameTime(t); }

void TeamLevelUI::ShowTeamScores(std::int64_t team0, std::int64_t team1) {
    // For a team 1 player, scores of 5 and 12 give "12" as the own score and "05" as the other.
    const bool own0 = GameManager::MyTeamId == 0;
    const std::string own = ScoreBoardItem::CountText(own0 ? team0 : team1);
    const std::string other = ScoreBoardItem::CountText(own0 ? team1 : team0);
    for (const auto& label : {team1Score, SB_team1Score}) {
        if (label) label->SetText(own);
    }
    for (const auto& label : {team2Score, SB_team2Score}) {
        if (label) label->SetText(other);
    }
}

void TeamLevelUI::RefreshRows(bool withMinerals) {
    if (!LevelManager::instance) return;
    for (const auto& player : LevelManager::instance->playerControllers) {
        if (!player) continue;
        for (const auto& row : scoreBoardItems) {
            // Players and rows are matched by user id, not by order, and the search stops at the
            // first match.
            if (!row || row->userId != player->userId) continue;
            // Without minerals the row's mineral count is written as zero rather than left alone.
            row->UpdateCount(player->enemyKill, player->deathCount, withMinerals ? player->mineralPointCount() : 0);
            break;
        }
    }
}

engine::Routine TeamLevelUI::ShowCompletePopup() {
    engine::Clock::Current().SetScale(0.5);
    // Stays set as long as the clock is slowed, so a HUD destroyed during either wait still
    // restores full speed.
    slowed_ = true;
    co_await engine::Seconds(0.3);
    // Being on winTeam is not enough: a win type other than these two or a draw gets the lost
    // presentation.
    const bool won = GameManager::MyTeamId == GameManager::winTeam &&
                     (GameManager::winType == WinType::HighestKillWin || GameManager::winType == WinType::TechnicalWin);
    const bool draw = !won && GameManager::winType == WinType::Draw;
    engine::Ref<AnimPopup> popup = MissonFailedPopup;
    engine::Ref<engine::AudioClipAsset> music = levelFailedMusic;
    engine::Ref<engine::AudioClipAsset> clip = levelFailedClip;
    // A draw shares the completed popup, music and clip with a win and differs only in its sprite.
    if (won || draw) {
        if (GameOverText) GameOverText->SetSprite(engine::SpriteOf(won ? winSprite : drawSprite));
        popup = MissonCompletedPopup;
        music = levelCompletedMusic;
        clip = levelCompletedClip;
    }
    if (popup) {
        popup->Owner()->SetActive(true);
        popup->Open();
    }
    // The sounds play even when no popup is set.
    GameManager::PlaySFXSound(engine::ClipOf(music), 0.7f);
    GameManager::PlaySFXSound(engine::ClipOf(clip), 1);
    co_await engine::Seconds(3);
    engine::Clock::Current().SetScale(1);
    slowed_ = false;
}

}  // namespace game
