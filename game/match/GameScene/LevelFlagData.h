#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec4.hpp>

#include <string>
#include <vector>

namespace game {

/// One fixed place a level shows on its maps. The colours are carried with the record; the
/// team and story maps do not apply them.
struct LevelFlagData {
    std::string flagName;
    /// None keeps the flag template's icon.
    engine::Ref<engine::SpriteAsset> flagIcon;
    /// None skips the flag.
    engine::Ref<engine::SceneObject> flagTarget;
    glm::vec4 flagIconColor{1.0f};
    glm::vec4 flagTextColor{1.0f};
    /// The flag objects made at set-up (mini map first, full map second).
    std::vector<engine::Ref<engine::SceneObject>> flagObjects;

    void Serialize(engine::Archive& a) {
        a.Field("flagName", flagName);
        a.Field("flagIcon", flagIcon);
        a.Field("flagTarget", flagTarget);
        a.Field("flagIconColor", flagIconColor);
        a.Field("flagTextColor", flagTextColor);
    }
};

/// Adds a level's fixed place flags to its maps (each gets its entry's icon and name, and with
/// `withColours` the entry's colours); an entry without a target is skipped and logged.
void AddStaticMapFlags(std::vector<LevelFlagData>& flags, bool withColours);

}  // namespace game
