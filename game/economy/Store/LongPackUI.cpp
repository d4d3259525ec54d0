/*
 * Adds a count-down label to the pack, rewritten whenever UpdateUI runs, which includes the end of
 * the inherited SetupUI.
 */
#include <game/economy/Store/LongPackUI.h>

#include <engine/content/Archive.h>

namespace game {

void LongPackUI::Serialize(engine::Archive& a) {
    ShortPackUI::Serialize(a);
    a.Field("packFetureTimeLbl", packFetureTimeLbl);
}

void LongPackUI::UpdateUI() {
    if (packFetureTimeLbl) packFetureTimeLbl->SetText("Featured | " + TimeLeft());
}

}  // namespace game
