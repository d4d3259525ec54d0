#pragma once

#include <engine/core/Component.h>

#include <string>

namespace engine {
class Archive;
}

namespace game {

/// Reports `eventName` with `eventValue` whenever the button of its object is clicked.
class ReportAnalyticEventButton final : public engine::Component {
public:
    std::string eventName = "Event";
    std::string eventValue;

    /// Sends the event (the click listener).
    void Report();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
