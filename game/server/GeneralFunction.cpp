#include <game/server/GeneralFunction.h>

#include <base/Log.h>

namespace game {

GeneralFunction::Requests& GeneralFunction::RecordedRequests() {
    thread_local Requests requests;
    return requests;
}

void GeneralFunction::UpdatePlayerData() {
    ++RecordedRequests().updatePlayerData;
    base::Log::Info("game.server", "UpdatePlayerData requested (no session yet)");
}

void GeneralFunction::GiveRewards(std::string_view reason, std::function<void()> /*onDone*/,
                                  std::vector<std::string> assetIds, std::int64_t spaceCoins,
                                  std::int64_t goldCoins) {
    RecordedRequests().rewards.push_back({std::string(reason), std::move(assetIds), spaceCoins, goldCoins});
    base::Log::Info("game.server", "GiveRewards requested (no session yet): " + std::string(reason));
}

}  // namespace game
