/*
 * Declares a component that polls the lobby logic for the saved scene's name and shows it on a set
 * of labels, with SetText open to overriding by subclasses.
 */
#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

#include <string>
#include <vector>

namespace game {

class UICoreLogic;

/// Shows the scene the room will load.
class TrackSavedSceneName : public engine::Component {
public:
    std::vector<engine::Ref<ui::Label>> texts;
    engine::Ref<UICoreLogic> logic;

    virtual void SetText(std::string text);
    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
    void OnFixedStep() override;
};

}  // namespace game
