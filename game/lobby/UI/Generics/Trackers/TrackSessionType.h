#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

#include <string>
#include <vector>

namespace game {

/// Shows the room's type ("PUBLIC" or "PRIVATE"); "" outside a room.
class TrackSessionType : public engine::Component {
public:
    std::vector<engine::Ref<ui::Label>> texts;

    virtual void SetText(std::string text);
    void Serialize(engine::Archive& a);

protected:
    void OnFixedStep() override;
};

}  // namespace game
