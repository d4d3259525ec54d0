/*
 * Keeps the first started component as the instance until its destruction.
 */
#include <game/core/AppleLogin.h>

namespace game {

void AppleLogin::OnStart() {
    if (!intance) intance = engine::Ref<AppleLogin>(this);
}

void AppleLogin::OnDestroyed() {
    if (intance.Get() == this) intance = {};
}

}  // namespace game
