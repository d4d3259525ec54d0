/*
 * Fills the popup that introduces a match: the title and goal of the mode, the team colours and
 * one slot per player. All of it is done once in SetupPopup, called from OnStart, with the teams
 * taken from MatchTeams. The two sound methods are registered with the archive by name, so they
 * can be triggered from outside this class.
 */
#include <game/hud/GameStartPopup.h>

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/GameManager.h>
#include <game/hud/MatchTeams.h>
#include <game/server/UI/ProfileImagePanel.h>

#include <base/Json.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <string>

namespace game {

namespace {

/// Shows one slot per record, in order; slots past the records stay hidden.
void FillSlots(const std::vector<engine::Ref<engine::SceneObject>>& slots, const std::vector<const base::Json*>& records) {
    // Stops at the shorter list: with 6 records and 5 slots the sixth player is not shown. An
    // unassigned slot still uses up its index, so its record is skipped and not moved to the next
    // slot.
    for (std::size_t i = 0; i < records.size() && i < slots.size(); ++i) {
        const engine::Ref<engine::SceneObject>& slot = slots[i];
        if (!slot) continue;
        const base::Json& record = *records[i];
        slot->SetActive(true);
        if (const auto name = slot->FindInChildren<ui::Label>(true)) name->SetText(base::json::GetValueText(record, "Name"));
        if (const auto avatar = slot->FindInChildren<ProfileImagePanel>(true)) avatar->Setup(record);
    }
}

}  // namespace

void GameStartPopup::Serialize(engine::Archive& archive) {
    archive.Field("popup", popup);
    archive.Field("GameStartAnimator", GameStartAnimator);
    archive.Field("myTeamContent", myTeamContent);
    archive.Field("oppoTeamContent", oppoTeamContent);
    archive.Field("team1Objects", team1Objects);
    archive.Field("team2Objects", team2Objects);
    archive.Field("titleText", titleText);
    archive.Field("infoText", infoText);
    archive.Field("myTeamBg", myTeamBg);
    archive.Field("oppTeamBg", oppTeamBg);
    archive.Field("redTeamColor", redTeamColor);
    archive.Field("BlueTeamColor", BlueTeamColor);
    archive.Field("entrySound", entrySound);
    archive.Field("exitSound", exitSound);
    archive.Method("PlayEntrySound", &GameStartPopup::PlayEntrySound);
    archive.Method("PlayExitSound", &GameStartPopup::PlayExitSound);
}

void GameStartPopup::OnStart() { SetupPopup(); }

void GameStartPopup::SetupPopup() {
    // Any mode other than DeathMatch gets the mineral hunt texts.
    if (GameManager::currentGameMode() == GameMode::DeathMatch) {
        if (titleText) titleText->SetText("Team Death Match");
        if (infoText) {
            infoText->SetText("The first team to get " + std::to_string(GameManager::DeathMatchTargetKill) + " kills takes the win!");
        }
    } else {
        if (titleText) titleText->SetText("Mineral Hunt");
        if (infoText) infoText->SetText("The team with the most mineral at the end wins.");
    }
    const MatchTeams teams = MatchTeams::FromRecords();
    // Team 0 is blue, any other id red; the opponents take the opposite colour.
    const bool red = GameManager::MyTeamId != 0;
    if (myTeamBg) myTeamBg->SetColor(red ? redTeamColor : BlueTeamColor);
    if (oppTeamBg) oppTeamBg->SetColor(red ? BlueTeamColor : redTeamColor);
    // FillSlots only switches slots on, so all of them have to be hidden first, or a slot left
    // active in the scene would show without a player.
    for (const auto* slots : {&team1Objects, &team2Objects}) {
        for (const auto& slot : *slots) {
            if (slot) slot->SetActive(false);
        }
    }
    FillSlots(team1Objects, teams.own);
    FillSlots(team2Objects, teams.others);
}

void GameStartPopup::PlayEntrySound() { GameManager::PlaySFXSound(engine::ClipOf(entrySound), 1); }

void GameStartPopup::PlayExitSound() { GameManager::PlaySFXSound(engine::ClipOf(exitSound), 1); }

}  // namespace game
