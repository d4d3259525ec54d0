#pragma once

#include <game/core/LevelScript/WorldRecords.h>
#include <game/match/LevelScript/GeneratorInfo.h>

#include <engine/content/Archive.h>

#include <optional>
#include <string>
#include <vector>

namespace game {

/// One catalogue creature id of a generator.
struct CreatureGeneratorId {
    std::string creatureId;
    void Serialize(engine::Archive& a) { a.Field("creatureId", creatureId); }
};

/// A generator of creatures.
struct CreatureGeneratorInfo : GeneratorInfo {
    std::vector<CreatureGeneratorId> creatureIds;

    /// The catalogue creature of a random id of `creatureIds`; none when nothing matches.
    [[nodiscard]] std::optional<CreatureInfo> creatureInfo() const;

    void Serialize(engine::Archive& a) {
        GeneratorInfo::Serialize(a);
        a.Field("creatureIds", creatureIds);
    }
};

}  // namespace game
