#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <string>
#include <vector>

namespace game {

class ExampleUI;
class UICoreLogic;

/// The pictures, title and tips of one level change's loading page, handed to the lobby
/// controller's page (preferred) or the example lobby screen's, which it then shows.
class SetLoadingScreen : public engine::Component {
public:
    std::vector<engine::Ref<engine::SpriteAsset>> LoadingImages;
    std::string LoadingTitle;
    std::vector<std::string> LoadingDescriptions;
    engine::Ref<ExampleUI> ui;
    engine::Ref<UICoreLogic> logic;

    virtual void SetLoadingScreenItems();
    virtual void EnableLoadingScreen();

    void Serialize(engine::Archive& a);
};

}  // namespace game
