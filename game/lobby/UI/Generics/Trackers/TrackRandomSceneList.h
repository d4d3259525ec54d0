#pragma once

#include <game/lobby/UI/Core/SceneOption.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

#include <string>
#include <vector>

namespace game {

class UICoreLogic;

/// Shows one entry of the room's random scene list: its name and picture.
class TrackRandomSceneList : public engine::Component {
public:
    int indexNumberToTrack = 0;
    std::vector<engine::Ref<ui::Image>> images;
    std::vector<engine::Ref<ui::Label>> texts;
    engine::Ref<UICoreLogic> logic;
    SceneOption option;

    virtual void SetText(std::string text);
    virtual void SetSprite(engine::Ref<engine::SpriteAsset> sprite);
    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
    void OnFixedStep() override;
};

}  // namespace game
