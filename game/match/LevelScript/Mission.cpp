/*
 * Gives the defaults that the mission kinds override and the helpers they share. A counting kind
 * works out its status on each query and passes it through Report, which turns the first final
 * status of a play into one event.
 */
#include <game/match/LevelScript/Mission.h>

namespace game {

void Mission::Serialize(engine::Archive& a) {
    a.Field("missionName", missionName);
    a.Field("missionDescription", missionDescription);
}

MissionStatus Mission::GetMissionStatus() { return MissionStatus::Completed; }

engine::Routine Mission::SetupMissionData() { co_await engine::EndOfFrame{}; }

std::string Mission::GetMissionName() { return missionName; }

std::string Mission::GetMissionDescription() { return missionDescription; }

bool Mission::isProgressBased() { return false; }

int Mission::GetCurrentProgress() { return 1; }

int Mission::GetTotalProgress() { return 1; }

MissionStatus Mission::Report(MissionStatus status) {
    if (status == MissionStatus::InProgress || isMissionCallbackCalled) return status;
    // Set before raising, so a handler that asks for the status again cannot raise a second event.
    isMissionCallbackCalled = true;
    if (status == MissionStatus::Completed) {
        OnMissionCompleted.Raise();
    } else {
        OnMissionFailed.Raise();
    }
    return status;
}

}  // namespace game

namespace game {

std::string Mission::WithTarget(int target) const {
    static constexpr std::string_view kToken = "#TARGET#";
    const std::string value = std::to_string(target);
    std::string text = missionDescription;
    // The search resumes behind the inserted number: in "Kill #TARGET#" with 12, the token at 5
    // becomes two characters and the search goes on at 7.
    for (std::size_t at = text.find(kToken); at != std::string::npos; at = text.find(kToken, at + value.size())) {
        text.replace(at, kToken.size(), value);
    }
    return text;
}

}  // namespace game
