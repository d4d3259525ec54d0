#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>

#include <vector>

namespace game {

/// Enables its buttons and objects once the room's chat data channel is connected, and
/// disables them when it is lost (the other way round with `invertActions`). Until the first
/// connection nothing is switched.
class EnableIfChatConnected : public engine::Component {
public:
    std::vector<engine::Ref<ui::Button>> buttons;
    std::vector<engine::Ref<engine::SceneObject>> gameObjects;
    bool invertActions = false;
    bool _isenabled = false;

    virtual void EnableTargets(bool on);
    void Serialize(engine::Archive& a);

protected:
    void OnFrame() override;
};

}  // namespace game
