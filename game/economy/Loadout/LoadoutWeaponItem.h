#pragma once

#include <game/core/LevelScript/WeaponInfo.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/render/Color.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <memory>

namespace game {

/// One weapon (or skin) row of the loadout lists: its picture, name, lock mark and toggle. The
/// name takes the selected colour while the toggle is on. Main loop only.
class LoadoutWeaponItem : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    std::shared_ptr<WeaponInfo> weaponInfo;
    engine::Ref<ui::Label> nameLbl;
    engine::Ref<ui::Image> weaponImage;
    engine::Ref<engine::SceneObject> lockObject;
    engine::Ref<ui::Image> patentImage;
    engine::Ref<ui::Toggle> toggle;
    engine::Color normalTextColor = engine::Color::White();
    engine::Color selectedTextColor = engine::Color::White();
    engine::Color normalPatentColor = engine::Color::White();
    engine::Color selectedPatentColor = engine::Color::White();

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::ListenerId toggleListener_{};
};

}  // namespace game
