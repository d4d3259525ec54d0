/*
 * Writes a loadout as two numeric weapon ids and reads it back. Reading starts from the default
 * loadout and replaces a weapon when its id names a known one, so a damaged value still gives a
 * complete loadout.
 */
#include <game/core/LevelScript/WeaponSelectionInfo.h>

#include <game/core/ExtentionMethods.h>

#include <base/Log.h>

#include <optional>
#include <string>
#include <string_view>

namespace game {
namespace {

constexpr std::string_view kContext = "game.catalogue";

}  // namespace

base::Json WeaponSelectionInfo::ToJson() const {
    return {{"primaryWeaponId", static_cast<int>(primaryWeaponId)},
            {"secondaryWeaponId", static_cast<int>(secondaryWeaponId)}};
}

WeaponSelectionInfo WeaponSelectionInfo::FromJson(const base::Json& value) {
    WeaponSelectionInfo selection;
    // Handles one key on its own: with an unknown primary id and a valid secondary id, the primary
    // stays at M416 and the secondary is taken over.
    const auto read = [&](std::string_view key, WeaponIdName& field) {
        const base::Json* id = base::json::Find(value, key);
        if (id == nullptr) return;  // a missing key keeps its default weapon
        const std::optional<WeaponIdName> weapon = EnumFromText<WeaponIdName>(base::json::ValueText(*id));
        if (!weapon) {
            base::Log::Warning(kContext, "loadout " + std::string(key) + " names no weapon; default kept");
            return;
        }
        field = *weapon;
    };
    read("primaryWeaponId", selection.primaryWeaponId);
    read("secondaryWeaponId", selection.secondaryWeaponId);
    return selection;
}

}  // namespace game
