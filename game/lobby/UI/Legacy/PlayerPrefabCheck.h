#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace game {

class ExampleUI;

/// Hides its object when the example lobby screen offers fewer player characters than needed.
class PlayerPrefabCheck : public engine::Component {
public:
    engine::Ref<ExampleUI> exampleUI;
    int mustHavePlayers = 1;

    void Serialize(engine::Archive& a);

protected:
    void OnCreate() override;
};

}  // namespace game
