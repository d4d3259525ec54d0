#pragma once

#include <catalogue/ItemTypes.h>

#include <base/Json.h>

namespace game {

using catalogue::WeaponIdName;

/// A loadout: a primary and a secondary weapon.
struct WeaponSelectionInfo {
    WeaponIdName primaryWeaponId = WeaponIdName::M416;
    WeaponIdName secondaryWeaponId = WeaponIdName::Pistol;

    /// {"primaryWeaponId":1,"secondaryWeaponId":0}: weapon ids as numbers.
    [[nodiscard]] base::Json ToJson() const;
    /// Reads that form; a missing or unknown id keeps its default (logged when unknown).
    [[nodiscard]] static WeaponSelectionInfo FromJson(const base::Json& value);
};

}  // namespace game
