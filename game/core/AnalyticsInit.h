#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

namespace game {

/// Starts the game-analytics service; on an iPhone after the tracking-authorisation answer.
class AnalyticsInit final : public engine::Component {
public:
    /// Content declares no fields.
    void Serialize(engine::Archive&) {}

protected:
    void OnStart() override;
};

}  // namespace game
