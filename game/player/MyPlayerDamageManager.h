#pragma once

#include <engine/core/Component.h>

#include <base/Json.h>

namespace game {

/// A player's damage component, as far as the health push calls it.
class MyPlayerDamageManager : public engine::Component {
public:
    virtual void SetLastHelathCatch(float health);
    virtual void ReceiveDamageOverNetwork(const base::Json& damage);
    virtual void ReceiveHealthChangeNetwork(float health);

protected:
    ~MyPlayerDamageManager() override = default;
};

}  // namespace game
