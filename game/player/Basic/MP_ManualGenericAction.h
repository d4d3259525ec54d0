#pragma once

#include <character/GenericAction.h>
#include <character/ThirdPersonInput.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

#include <string>

namespace game {

/// A one-off full-body action (a health kit, a drink, a mineral being collected) played on every
/// client: the action state and the cross-fade go to all, the caller included; the caller's
/// code hears when it starts and, after the delay it asks for, when it ended. Main loop only.
class MP_ManualGenericAction : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::ContentEvent<> OnStartAction;
    engine::ContentEvent<> OnEndAction;
    bool playingAnimation = false;
    engine::Ref<kit::ThirdPersonInput> tpInput;
    engine::Ref<kit::GenericAction> genericAction;

    /// False, sending nothing, while one runs or when the action conditions do not hold.
    bool StartAction(const std::string& animationName);
    void EndAction(float endActionDelay);
    void InvokeEndAction();

protected:
    void OnStart() override;
};

}  // namespace game
