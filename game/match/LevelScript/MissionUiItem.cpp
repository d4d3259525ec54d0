/*
 * Shows one mission as name, description, state and progress, skipping whichever widgets are not
 * set. Binding writes the name and description and then refreshes; a refresh on its own touches
 * only the state and progress, asking the mission for both each time.
 */
#include <game/match/LevelScript/MissionUiItem.h>

#include <engine/content/Archive.h>
#include <engine/ui/Graphic.h>

#include <string>

namespace game {

void MissionUiItem::Serialize(engine::Archive& archive) {
    archive.Field("missionNameLbl", missionNameLbl);
    archive.Field("missionDescriptionLbl", missionDescriptionLbl);
    archive.Field("missionStatsLbl", missionStatsLbl);
    archive.Field("missionProgressLbl", missionProgressLbl);
    archive.Field("missionStatsBg", missionStatsBg);
    archive.Field("missionCompleted", missionCompleted);
    archive.Field("missionInProgress", missionInProgress);
}

void MissionUiItem::setupMission(const engine::Ref<Mission>& mission) {
    missionObj = mission;
    if (missionObj) {
        if (missionNameLbl) missionNameLbl->SetText(missionObj->GetMissionName());
        if (missionDescriptionLbl) missionDescriptionLbl->SetText(missionObj->GetMissionDescription());
    }
    UpdateUI();
}

void MissionUiItem::UpdateUI() {
    if (!missionObj) return;
    // Asked once and kept for both widgets, as the query may raise the mission's events. A failed
    // mission counts as not completed and shows "In Progress".
    const bool completed = missionObj->GetMissionStatus() == MissionStatus::Completed;
    if (missionStatsBg) missionStatsBg->SetColor(completed ? missionCompleted : missionInProgress);
    if (missionStatsLbl) missionStatsLbl->SetText(completed ? "Completed" : "In Progress");
    if (missionProgressLbl) {
        // A counting mission shows text like "3 / 10"; for others the empty text clears what a
        // previously bound mission left.
        missionProgressLbl->SetText(missionObj->isProgressBased() ? std::to_string(missionObj->GetCurrentProgress()) + " / " +
                                                                        std::to_string(missionObj->GetTotalProgress())
                                                                  : std::string());
    }
}

}  // namespace game
