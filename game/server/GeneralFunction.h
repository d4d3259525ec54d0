#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// The session singleton, as far as the game state calls it. Its session logic (socket
/// requests and their replies) comes with the server link; until then these calls are
/// recorded so callers can be checked.
class GeneralFunction final {
public:
    GeneralFunction() = delete;

    /// Uploads the local player look ("UPDATE_USER_DATA" with the look as "PlayerData").
    static void UpdatePlayerData();
    /// Asks the server to grant assets and coins for `reason`; `onDone` runs on success.
    static void GiveRewards(std::string_view reason, std::function<void()> onDone, std::vector<std::string> assetIds,
                            std::int64_t spaceCoins, std::int64_t goldCoins);

    /// What was asked so far on this client (until the session logic replaces these).
    struct Requests {
        int updatePlayerData = 0;
        struct Reward {
            std::string reason;
            std::vector<std::string> assetIds;
            std::int64_t spaceCoins = 0;
            std::int64_t goldCoins = 0;
        };
        std::vector<Reward> rewards;
    };
    [[nodiscard]] static Requests& RecordedRequests();
};

}  // namespace game
