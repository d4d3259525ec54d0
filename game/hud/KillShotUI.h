#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <string>

namespace engine {
class Archive;
}
namespace ui {
class Label;
}

namespace game {

/// The kill-shot banner: a phrase that grows in, stays and shrinks away.
class KillShotUI : public engine::Component {
public:
    engine::Ref<ui::Label> KillMsgtext;

    void ShowMsg(const std::string& killMsg);
    void DestroyMsg();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
