/*
 * Matches a clothing record's allowed type against an agent's gender.
 */
#include <game/core/LevelScript/ClothInfo.h>


namespace game {

bool ClothInfo::canFitWithPlayer(const DBPlayerInfo& player) const {
    switch (clothAllowedType) {
        case ClothAllowedType::Both: return true;
        case ClothAllowedType::Female: return player.gender == DBPlayerInfoGender::Female;
        case ClothAllowedType::Male: return player.gender == DBPlayerInfoGender::Male;
    }
    // A value outside the three cases fits nobody.
    return false;
}

}  // namespace game
