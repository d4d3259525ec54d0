#pragma once

#include <game/home/HomeScene/News/NewsPopup.h>

#include <base/Json.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <functional>
#include <string>

namespace engine {
class Archive;
}

namespace game {

/// A news item of text: its title, body and, when the item asks, a close button.
class NewsPopupNormal final : public NewsPopup {
public:
    engine::Ref<ui::Label> titleLbl;
    engine::Ref<ui::Label> bodyLbl;
    engine::Ref<engine::SceneObject> closeBtn;

    void SetupPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix) override;
    void Serialize(engine::Archive& archive);
};

}  // namespace game
