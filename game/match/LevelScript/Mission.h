#pragma once

#include <game/core/GameManager.h>

#include <engine/content/Archive.h>
#include <engine/content/ContentError.h>
#include <engine/content/Asset.h>
#include <engine/core/Event.h>
#include <engine/core/Routine.h>

#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

namespace game {

/// Where a mission stands in the current play of its level; neither sent nor stored.
enum class MissionStatus : std::uint8_t { InProgress = 0, Completed = 1, Failed = 2 };

/// One mission of a story level: a content asset shared by every play of the level during the
/// run. The kinds set themselves up against the scene's managers and read their counters; this
/// base counts as completed from the start and raises nothing. Main loop only.
class Mission : public engine::DataAsset {
public:
    Mission() = default;
    void Serialize(engine::Archive& a);

    std::string missionName;
    /// The kinds put the current target number in place of "#TARGET#".
    std::string missionDescription;
    /// Set once this play's completion or failure was raised; the level manager clears it after
    /// the mission's set-up, so nothing is raised before that.
    bool isMissionCallbackCalled = true;
    engine::Event<> OnMissionCompleted;
    engine::Event<> OnMissionFailed;

    /// May raise the completion or failure event, the first time it finds either.
    [[nodiscard]] virtual MissionStatus GetMissionStatus();
    /// Hands the mission's data to the scene's managers; the base waits for the frame's end.
    [[nodiscard]] virtual engine::Routine SetupMissionData();
    [[nodiscard]] virtual std::string GetMissionName();
    [[nodiscard]] virtual std::string GetMissionDescription();
    [[nodiscard]] virtual bool isProgressBased();
    [[nodiscard]] virtual int GetCurrentProgress();
    [[nodiscard]] virtual int GetTotalProgress();

protected:
    /// Raises the event that `status` calls for, once per play, and answers `status`.
    MissionStatus Report(MissionStatus status);
    /// `missionDescription` with every "#TARGET#" replaced by `target`.
    [[nodiscard]] std::string WithTarget(int target) const;

    /// The entry for the current number of real players (index count - 1, clamped); content
    /// gives every list an entry, an empty one answers a default entry.
    template <class T>
    [[nodiscard]] static const T& CurrentEntry(const std::vector<T>& list) {
        static const T empty{};
        if (list.empty()) return empty;
        const int last = static_cast<int>(list.size()) - 1;
        const int index = std::clamp(GameManager::TotalActualPlayerCount - 1, 0, last);
        return list[static_cast<std::size_t>(index)];
    }
    template <class T>
    [[nodiscard]] static engine::FieldProblems NeedsEntries(const std::vector<T>& list, const std::string& field) {
        if (!list.empty()) return {};
        return {{field, "a mission needs an entry for at least one number of players"}};
    }
};

}  // namespace game
