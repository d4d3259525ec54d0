#pragma once

#include <services/Analytics.h>

#include <string_view>

namespace game {

/// The session recorder's listener: once the visitor is known, and only with analytics on,
/// it sets the analytics user ids and records the dashboard address as a property and a key.
class SessionRecordingListener final : public services::SessionRecorder::Listener {
public:
    void OnSessionReady(std::string_view sessionUrl) override;
    void OnVisitorReady(std::string_view visitorUrl) override;
};

}  // namespace game
