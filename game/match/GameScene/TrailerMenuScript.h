#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>

#include <string>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The trailer menu: stores the typed values in `TrailerData` and loads the chosen scene.
class TrailerMenuScript final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> loading;
    engine::Ref<engine::SceneObject> mainObject;
    engine::Ref<ui::TextField> HumanTxt, ManukaTxt, FogTxt, smoothDampTxt, MovementText;

    /// A field that does not hold a number stores 0 and is logged.
    void LoadScene(std::string levelName);

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
};

}  // namespace game
