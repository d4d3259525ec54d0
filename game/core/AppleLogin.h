#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace game {

/// The sign-in of the Apple account type, which the game keeps but never performs.
class AppleLogin final : public engine::Component {
public:
    static inline thread_local engine::Ref<AppleLogin> intance;
    void Login() {}

protected:
    void OnStart() override;
    void OnDestroyed() override;
};

}  // namespace game
