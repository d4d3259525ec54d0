#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

namespace game {

/// One row of a kill scoreboard: the player's name, kills and kills-to-deaths.
class PlayerKillPrefab final : public engine::Component {
public:
    void Serialize(engine::Archive& a) {
        a.Field("playerName", playerName);
        a.Field("playerKills", playerKills);
        a.Field("PlayerKd", PlayerKd);
    }

    engine::Ref<ui::Label> playerName;
    engine::Ref<ui::Label> playerKills;
    engine::Ref<ui::Label> PlayerKd;
};

}  // namespace game
