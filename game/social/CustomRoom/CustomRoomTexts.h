#pragma once

// Texts and look-ups the custom room screens share.
#include <game/core/GameManager.h>

#include <base/Json.h>

#include <string>

namespace game {

struct DeathMatchMap;

namespace customroom {

/// "Mineral Hunt", "DeathMatch", or `other` for any other mode.
[[nodiscard]] std::string ModeLabel(GameMode mode, const std::string& other);
/// The team map at the record's "Level", clamped into the list; null without maps.
[[nodiscard]] const DeathMatchMap* MapOf(const base::Json& record);
/// The record's players whose "TeamId" is `team`, in the server's order.
[[nodiscard]] std::vector<base::Json> PlayersOf(const base::Json& record, int team);
/// A count with two digits ("07").
[[nodiscard]] std::string TwoDigits(std::int64_t value);

}  // namespace customroom
}  // namespace game
