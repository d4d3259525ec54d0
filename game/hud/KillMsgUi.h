#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <string>

namespace engine {
class Archive;
}
namespace ui {
class Group;
class Label;
}  // namespace ui

namespace game {

/// One entry of a kill feed, or a rising XP or item text: shown, held, faded out, destroyed.
class KillMsgUi : public engine::Component {
public:
    engine::Ref<ui::Label> KillMsgtext;
    /// The count beside the message; optional.
    engine::Ref<ui::Label> totalKillText;
    engine::Ref<ui::Group> canvasGroup;

    void ShowMsg(const std::string& killMsg, const std::string& totalKill);
    void ShowMsgMoveUp(const std::string& msg);
    void DestroyMsg();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
