#pragma once

#include <game/core/LevelScript/WorldRecords.h>

#include <game/core/ArchiveEnums.h>

#include <engine/content/Archive.h>

#include <optional>

namespace game {

/// An amount of one mineral: a mineral mission's target and a placed mineral's worth.
struct MineralData {
    MineralType mineralType = MineralType::Uranium;
    int amount = 0;

    /// The catalogue row of the type, or none.
    [[nodiscard]] std::optional<MineralInfo> mineralInfo() const;

    void Serialize(engine::Archive& a) {
        a.Field("mineralType", mineralType);
        a.Field("amount", amount);
    }
};

}  // namespace game
