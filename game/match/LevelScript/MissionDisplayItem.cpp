/*
 * Fills one line of the mission list with text and colour taken from the bound mission. Binding
 * writes the description and then refreshes; each refresh asks the mission again, and that status
 * query may itself raise the mission's events.
 */
#include <game/match/LevelScript/MissionDisplayItem.h>

#include <engine/content/Archive.h>
#include <engine/ui/Graphic.h>

#include <string>

namespace game {

void MissionDisplayItem::Serialize(engine::Archive& archive) {
    archive.Field("missionNameLbl", missionNameLbl);
    archive.Field("ArrowIcon", ArrowIcon);
    archive.Field("missionCompleted", missionCompleted);
    archive.Field("missionInProgress", missionInProgress);
}

void MissionDisplayItem::setupMission(const engine::Ref<Mission>& mission) {
    missionObj = mission;
    if (missionObj && missionNameLbl) missionNameLbl->SetText(missionObj->GetMissionDescription());
    UpdateUI(false);
}

void MissionDisplayItem::UpdateUI(bool shortText) {
    if (!missionObj) return;
    const std::string name = missionObj->GetMissionName();
    if (shortText && missionNameLbl) missionNameLbl->SetText(name);
    // Only completion is told apart, so a failed mission gets the in-progress colour.
    const engine::Color colour = missionObj->GetMissionStatus() == MissionStatus::Completed ? missionCompleted : missionInProgress;
    if (missionNameLbl) missionNameLbl->SetColor(colour);
    if (ArrowIcon) ArrowIcon->SetColor(colour);
    if (missionObj->isProgressBased() && missionNameLbl) {
        // Runs last and so replaces the name or description written before: a counting mission
        // reads like "Name (3/10)" in both modes.
        missionNameLbl->SetText(name + " (" + std::to_string(missionObj->GetCurrentProgress()) + "/" +
                                std::to_string(missionObj->GetTotalProgress()) + ")");
    }
}

}  // namespace game
