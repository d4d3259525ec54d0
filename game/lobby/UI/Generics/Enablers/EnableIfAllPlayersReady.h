#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <vector>

namespace game {

class UICoreLogic;

/// Shows its targets while every player of the room is ready (on the master only, with
/// `mustBeOnwer`).
class EnableIfAllPlayersReady : public engine::Component {
public:
    bool mustBeOnwer = false;
    std::vector<engine::Ref<engine::SceneObject>> targets;
    engine::Ref<UICoreLogic> logic;

    virtual void EnableTargets(bool on);
    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
    void OnFixedStep() override;
};

}  // namespace game
