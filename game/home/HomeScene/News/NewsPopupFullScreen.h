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

/// A news item that is one picture over the screen, downloaded from its "ImageUrl".
class NewsPopupFullScreen final : public NewsPopup {
public:
    engine::Ref<ui::Image> image;
    engine::Ref<engine::SceneObject> closeBtn;

    void SetupPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix) override;
    void Serialize(engine::Archive& archive);
};

}  // namespace game
