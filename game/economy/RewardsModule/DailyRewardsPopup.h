#pragma once

#include <engine/core/Component.h>

#include <base/Json.h>

namespace game {

/// The hub's daily-rewards popup, as far as the login reply calls it.
class DailyRewardsPopup : public engine::Component {
public:
    /// Sets the seven tiles from the settings and the account's listed days.
    virtual void setupRewardsPopup(const base::Json& days);

protected:
    ~DailyRewardsPopup() override = default;
};

}  // namespace game
