#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

namespace game {

/// The custom-room manager, as far as the socket session and the settings fetch call it.
class CustomRoomManager : public engine::Component {
public:
    static inline thread_local engine::Ref<CustomRoomManager> instance;
    virtual void UpdateUI(const base::Json& details);
    virtual void OnKickPlayer(const base::Json& data);
    /// Rebuilds the create popup's team-size options from the settings.
    virtual void SetupCreateRoomMaxPlayerOption();

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~CustomRoomManager() override = default;
};

}  // namespace game
