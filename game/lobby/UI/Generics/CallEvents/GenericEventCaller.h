#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

namespace game {

/// Fires `EventsToCall` at the moments of its life whose flag is set.
class GenericEventCaller : public engine::Component {
public:
    bool onAwake = false, onStart = false, onEnable = false, onDisable = false;
    engine::ContentEvent<> EventsToCall;

    void Serialize(engine::Archive& a);

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void OnCreate() override;
    void OnStart() override;
};

}  // namespace game
