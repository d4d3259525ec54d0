#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <vector>

namespace game {

/// Shows its targets while in a room and this client's master status equals `isOwner`.
class EnableIfOwner : public engine::Component {
public:
    bool isOwner = true;
    std::vector<engine::Ref<engine::SceneObject>> targets;

    virtual void SetIsActive(bool on);
    void Serialize(engine::Archive& a);

protected:
    void OnFixedStep() override;
};

}  // namespace game
