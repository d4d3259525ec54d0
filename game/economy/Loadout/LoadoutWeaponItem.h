#pragma once

#include <game/core/LevelScript/WeaponInfo.h>

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/render/Color.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <memory>

namespace engine {
class Archive;
}

namespace game {

/// One row of the loadout lists, a weapon or a skin: picture, name, lock mark and the toggle
/// that chooses it; the name takes the selected colour while the toggle is on.
class LoadoutWeaponItem final : public engine::Component {
public:
    std::shared_ptr<WeaponInfo> weaponInfo;
    engine::Ref<ui::Label> nameLbl;
    engine::Ref<ui::Image> weaponImage;
    engine::Ref<engine::SceneObject> lockObject;
    engine::Ref<ui::Image> patentImage;
    engine::Ref<ui::Toggle> toggle;
    engine::Color normalTextColor{1, 1, 1, 1};
    engine::Color selectedTextColor{1, 0.92156863F, 0.015686275F, 1};
    engine::Color normalPatentColor{1, 1, 1, 1};
    engine::Color selectedPatentColor{1, 1, 1, 1};

    /// Shows `name` and the picture at `spritePath` ("" for none).
    void Show(const std::string& name, const std::string& spritePath);

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::ListenerId toggleListener_{};
};

}  // namespace game
