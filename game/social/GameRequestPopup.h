#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <string_view>

namespace game {

struct SocketEvent;

/// The matchmaking wait popup, as far as the socket session calls it.
class GameRequestPopup : public engine::Component {
public:
    static inline thread_local engine::Ref<GameRequestPopup> instance;
    virtual void SetRequestGamePopup(bool show, std::string_view text = {}, bool showCancel = false,
                                     bool cancelEnabled = false);
    virtual void OnUpdateGameRequestGroup(SocketEvent& event);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~GameRequestPopup() override = default;
};

}  // namespace game
