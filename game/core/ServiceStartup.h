#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <services/Analytics.h>

#include <base/Json.h>

#include <string>
#include <string_view>

namespace game {

/// Starts the social network's SDK once per run: the first instance initialises it (or
/// reports an app activation when it already runs); later copies do nothing.
class FBManger final : public engine::Component {
public:
    static inline thread_local engine::Ref<FBManger> intance;
    /// Appended to social profile-picture addresses; nothing assigns it.
    static inline thread_local std::string AppAccessToken;
    /// The social network's picture service, ending in a slash; social profile pictures are
    /// fetched from it. Empty (the default: the local social layer signs nobody in) fetches none.
    static inline thread_local std::string GraphServiceUrl;
    static inline thread_local base::Json friendList = base::Json::object();

    void InitFB();
    void InitCallback();
    /// Content declares no fields.
    void Serialize(engine::Archive&) {}

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

/// Starts the game-analytics service; on an iPhone after the tracking-authorisation answer.
class AnalyticsInit final : public engine::Component {
public:
    /// Content declares no fields.
    void Serialize(engine::Archive&) {}

protected:
    void OnStart() override;
};

/// The session recorder's listener: once the visitor is known, and only with analytics on,
/// it sets the analytics user ids and records the dashboard address as a property and a key.
class SessionRecordingListener final : public services::SessionRecorder::Listener {
public:
    void OnSessionReady(std::string_view sessionUrl) override;
    void OnVisitorReady(std::string_view visitorUrl) override;
};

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
