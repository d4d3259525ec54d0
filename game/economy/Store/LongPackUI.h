#pragma once

#include <game/economy/Store/ShortPackUI.h>

namespace game {

/// A featured pack: a slide of the store's slide show with its own count-down.
class LongPackUI final : public ShortPackUI {
public:
    engine::Ref<ui::Label> packFetureTimeLbl;

    void UpdateUI() override;

    void Serialize(engine::Archive& archive);
};

}  // namespace game
