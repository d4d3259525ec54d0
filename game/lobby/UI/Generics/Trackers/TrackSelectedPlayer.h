#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

#include <string>
#include <vector>

namespace game {

class UICoreLogic;

/// Shows the name of the player template the lobby controller will spawn.
class TrackSelectedPlayer : public engine::Component {
public:
    std::vector<engine::Ref<ui::Label>> texts;
    engine::Ref<UICoreLogic> logic;
    std::string playerName;

    /// `playerTemplate` is a template path ("res:Templates/Soldier"); its last part is the name.
    virtual void SetText(std::string playerTemplate);
    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
    void OnFixedStep() override;
};

}  // namespace game
