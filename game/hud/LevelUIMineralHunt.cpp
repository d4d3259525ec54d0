/*
 * Redraws the mineral hunt figures from the local player and the death match level, then hands the
 * same pair of scores to the lead check, which remembers the last leader between refreshes.
 */
#include <game/hud/LevelUIMineralHunt.h>

#include <game/core/GameManager.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>

#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>
#include <engine/render/ParticleSystem.h>
#include <engine/ui/Graphic.h>

namespace game {

void LevelUIMineralHunt::Serialize(engine::Archive& archive) {
    TeamLevelUI::Serialize(archive);
    archive.Field("totalMineralOnfloor", totalMineralOnfloor);
    archive.Field("myPlayerMineralCountLbl", myPlayerMineralCountLbl);
    archive.Field("collectSfx", collectSfx);
    archive.Field("splatSfx", splatSfx);
    archive.Field("myTeamLeadingSfx", myTeamLeadingSfx);
    archive.Field("oppTeamLeadingSfx", oppTeamLeadingSfx);
    archive.Field("myTeamLeadingVfx", myTeamLeadingVfx);
    archive.Field("oppTeamLeadingVfx", oppTeamLeadingVfx);
}

void LevelUIMineralHunt::UpdateUI() {
    const auto local = LocalPlayer();
    // A bare number stands here in place of the base's "Killed : " text, so the base version is
    // not called; without a local player both counters show 0.
    if (killedLbl) killedLbl->SetText(std::to_string(local ? local->enemyKill : 0));
    if (myPlayerMineralCountLbl) myPlayerMineralCountLbl->SetText(std::to_string(local ? local->mineralPointCount() : 0));
    const auto level = LevelManager::instanceDeathMatch();
    const std::int64_t team0 = level ? level->team0Score : 0;
    const std::int64_t team1 = level ? level->team1Score : 0;
    ShowTeamScores(team0, team1);
    RefreshRows(true);
    UpdateLead(team0, team1);
}

void LevelUIMineralHunt::UpdateLead(std::int64_t team0, std::int64_t team1) {
    if (team0 == team1) return;
    const std::int64_t leading = team1 > team0 ? 1 : 0;
    // A tie leaves the stored leader alone: 3:2 plays the effect for team 0, 3:3 returns above,
    // 4:3 is silent and 4:5 plays it for team 1.
    if (leading == lastLeadingTeamId) return;
    const bool ownLead = GameManager::MyTeamId == leading;
    // team1Score serves as the local team's label whatever that team's id is.
    const engine::Ref<ui::Label>& label = ownLead ? team1Score : team2Score;
    if (label) {
        const engine::Ref<engine::SceneObject> object = label->Owner();
        // Back to normal size first, so a lead change during a running pulse does not grow from a
        // half-scaled label.
        object->GetTransform().SetLocalScale(glm::vec3(1));
        engine::Tweens::Start(engine::Tweens::Scale(object, glm::vec3(1.5f), 0.3f).Loops(engine::TweenLoop::PingPong, 2));
    }
    GameManager::PlaySFXSound(engine::ClipOf(ownLead ? myTeamLeadingSfx : oppTeamLeadingSfx), 0.5f);
    if (const auto& vfx = ownLead ? myTeamLeadingVfx : oppTeamLeadingVfx) vfx->Play();
    lastLeadingTeamId = leading;
}

}  // namespace game
