#pragma once

#include <catalogue/ItemTypes.h>

#include <base/Json.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <string>

namespace game {

using catalogue::WeaponIdName;

/// The visible body of one weapon model: its own default model, or a copy of a skin's model in
/// its place. Owns at most one skin copy; the default model is only shown or hidden.
class WeaponSkinManager : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    WeaponIdName weaponIdName = WeaponIdName::M416;
    engine::Ref<engine::SceneObject> defultSkinObject;
    engine::Ref<engine::SceneObject> currentSkinObject;

    /// Shows that skin, or the default model when the id names no skin with a model ("" is
    /// the default skin).
    virtual void setSkin(const std::string& skinId);
    /// Shows this weapon's entry of a "WeaponSkinData" object (weapon number as decimal text ->
    /// skin id); without the entry (or without an object) nothing changes and it is logged.
    virtual void setSkinData(const base::Json& skinData);
};

}  // namespace game
