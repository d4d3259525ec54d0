#pragma once

#include <game/core/AnimPopup/AnimPopup.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

namespace game {

/// The chat popup, as far as relayed messages reach it.
class ChatPopup : public engine::Component {
public:
    static inline thread_local engine::Ref<ChatPopup> intance;
    engine::Ref<AnimPopup> popup;
    virtual void OnReceivePartyMessage(const base::Json& data);
    virtual void OnReceiveGlobalMessage(const base::Json& data);
    virtual void OnReceiveCustomRoomGlobalMessage(const base::Json& data);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~ChatPopup() override = default;
};

}  // namespace game
