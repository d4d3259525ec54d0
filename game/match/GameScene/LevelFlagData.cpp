#include <game/match/GameScene/LevelFlagData.h>

#include <base/Log.h>

namespace game {

void AddStaticMapFlags(std::vector<LevelFlagData>& flags) {
    for (const LevelFlagData& flag : flags) {
        if (!flag.flagTarget) base::Log::Info("game.match", "Level MapFlag Target null : " + flag.flagName);
    }
}

}  // namespace game
