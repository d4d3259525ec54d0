#pragma once

#include <game/multiplayer/Player/PlayerData.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kit {
class CharacterController;
}  // namespace kit

namespace game {

/// Keeps a character's `PlayerData` in the file "player." + its object's name (without
/// "(Clone)" and "Instance") in the app's data folder. Every write replaces the whole file.
/// The last snapshot saved on this client is also kept in memory. Main loop only.
class SaveLogic {
public:
    /// Snapshots `controller`, writes the file (a failed write is logged) and returns the snapshot.
    static PlayerData SavePlayerData(const kit::CharacterController& controller);
    /// The snapshot in the file "player." + `playerName`; none (logged) when the file is missing
    /// or holds anything but a `PlayerData`.
    [[nodiscard]] static std::optional<PlayerData> LoadPlayerData(const std::string& playerName);
    /// The last snapshot `SavePlayerData` took on this client, if any.
    [[nodiscard]] static const std::optional<PlayerData>& Cached() noexcept { return cached_; }
    static void ClearCache() noexcept { cached_.reset(); }
    [[nodiscard]] static std::filesystem::path FilePath(const std::string& playerName);

private:
    static inline thread_local std::optional<PlayerData> cached_;
};

}  // namespace game
