#pragma once

#include <game/economy/ClothSelection/Weapon3dPreview.h>

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>

#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// An authoring switch for clean screenshots of a preview: while on, the menus stay away and the
/// previewed model keeps the angle it is turned to.
class ScreenshotManager final : public engine::Component {
public:
    std::vector<engine::Ref<engine::SceneObject>> disableOnStartObject;
    engine::Ref<ui::Canvas> mainCanvas;
    engine::Ref<Weapon3dPreview> playerPreview;
    engine::Ref<ui::Toggle> toggle;

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroyed() override;

private:
    /// The menus show with the toggle on and go with it off.
    void ShowMenus(bool on);

    engine::ListenerId toggleListener_{};
};

}  // namespace game
