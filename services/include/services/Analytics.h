#pragma once

#include <base/Json.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace services {

/// Text parameters in the order they were given.
using TextPairs = std::vector<std::pair<std::string, std::string>>;

/// The product-analytics service: events with text properties, and profile properties.
class ProductAnalytics {
public:
    virtual ~ProductAnalytics() = default;
    virtual void Track(std::string_view eventName, const TextPairs& properties) = 0;
    virtual void SetPeopleProperties(const TextPairs& properties) = 0;
};

/// The answers of the platform's tracking-authorisation request.
enum class TrackingAuthorization { NotDetermined, Restricted, Denied, Authorized };

/// Ad steps as the game-analytics service counts them.
enum class AdAction { Request, Loaded, Show, FailedShow, Clicked };
enum class AdType { RewardedVideo, Interstitial };
[[nodiscard]] std::string_view AdActionName(AdAction action) noexcept;
[[nodiscard]] std::string_view AdTypeName(AdType type) noexcept;

/// The game-analytics service: design events with custom fields, and a custom user id.
class GameAnalytics {
public:
    virtual ~GameAnalytics() = default;
    /// Asks the platform whether tracking is allowed; `done` runs on the main loop.
    virtual void RequestTrackingAuthorization(std::function<void(TrackingAuthorization)> done) = 0;
    virtual void Initialize() = 0;
    [[nodiscard]] virtual bool IsInitialized() const = 0;
    /// `customFields` is a JSON object; it is not merged with any global fields.
    virtual void DesignEvent(std::string_view eventName, const base::Json& customFields) = 0;
    virtual void SetCustomId(std::string_view userId) = 0;
    /// One ad step of a network ("Google", "Applovin") and ad unit.
    virtual void AdEvent(AdAction action, AdType type, std::string_view network, std::string_view unit) = 0;
};

/// The cloud analytics service: events with text parameters, and user properties.
class CloudAnalytics {
public:
    virtual ~CloudAnalytics() = default;
    virtual void LogEvent(std::string_view eventName, const TextPairs& parameters) = 0;
    virtual void SetUserProperty(std::string_view name, std::string_view value) = 0;
};

/// The session recorder: custom events, the user identifier and its listener.
class SessionRecorder {
public:
    /// Told by the recorder when its session and visitor are known (dashboard addresses).
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void OnSessionReady(std::string_view sessionUrl) = 0;
        virtual void OnVisitorReady(std::string_view visitorUrl) = 0;
    };

    virtual ~SessionRecorder() = default;
    virtual void CustomEvent(std::string_view eventName, std::string_view properties) = 0;
    virtual void SetUserIdentifier(std::string_view identifier) = 0;
    /// Held until replaced; the local recorder never calls it by itself.
    virtual void SetListener(std::shared_ptr<Listener> listener) = 0;
    /// Starts recording with the project key, once; later calls do nothing.
    virtual void Initialize(std::string_view projectKey) = 0;
    virtual void StartRecording() = 0;
    virtual void StopRecording() = 0;
    [[nodiscard]] virtual bool IsRecording() const = 0;
};

/// The crash reporter's custom keys.
class CrashReporter {
public:
    virtual ~CrashReporter() = default;
    virtual void SetCustomKey(std::string_view key, std::string_view value) = 0;
    /// The keys set so far in this run, by name.
    [[nodiscard]] virtual const std::map<std::string, std::string>& CustomKeys() const = 0;
};

/// Local layers: each call becomes one JSON line in the data folder's services/ folder
/// ({"call": ..., and the call's arguments}), nothing is sent anywhere.
class LocalProductAnalytics final : public ProductAnalytics {
public:
    static constexpr std::string_view kRecords = "product-analytics.jsonl";
    void Track(std::string_view eventName, const TextPairs& properties) override;
    void SetPeopleProperties(const TextPairs& properties) override;
};

class LocalGameAnalytics final : public GameAnalytics {
public:
    static constexpr std::string_view kRecords = "game-analytics.jsonl";
    /// Answers Authorized.
    void RequestTrackingAuthorization(std::function<void(TrackingAuthorization)> done) override;
    void Initialize() override;
    [[nodiscard]] bool IsInitialized() const override { return initialized_; }
    void DesignEvent(std::string_view eventName, const base::Json& customFields) override;
    void SetCustomId(std::string_view userId) override;
    void AdEvent(AdAction action, AdType type, std::string_view network, std::string_view unit) override;

private:
    bool initialized_ = false;
};

class LocalCloudAnalytics final : public CloudAnalytics {
public:
    static constexpr std::string_view kRecords = "cloud-analytics.jsonl";
    void LogEvent(std::string_view eventName, const TextPairs& parameters) override;
    void SetUserProperty(std::string_view name, std::string_view value) override;
};

class LocalSessionRecorder final : public SessionRecorder {
public:
    static constexpr std::string_view kRecords = "session-recorder.jsonl";
    void CustomEvent(std::string_view eventName, std::string_view properties) override;
    void SetUserIdentifier(std::string_view identifier) override;
    void SetListener(std::shared_ptr<Listener> listener) override { listener_ = std::move(listener); }
    /// The registered listener (tests call it as the recorder would).
    [[nodiscard]] const std::shared_ptr<Listener>& RegisteredListener() const noexcept { return listener_; }
    void Initialize(std::string_view projectKey) override;
    void StartRecording() override;
    void StopRecording() override;
    [[nodiscard]] bool IsRecording() const override { return recording_; }

private:
    std::shared_ptr<Listener> listener_;
    bool initialized_ = false;
    bool recording_ = false;
};

/// Keeps the keys in memory and records every set; the file is the crash-report view.
class LocalCrashReporter final : public CrashReporter {
public:
    static constexpr std::string_view kRecords = "crash-keys.jsonl";
    void SetCustomKey(std::string_view key, std::string_view value) override;
    [[nodiscard]] const std::map<std::string, std::string>& CustomKeys() const override { return keys_; }

private:
    std::map<std::string, std::string> keys_;
};

/// Text pairs as a JSON object, in order (a repeated key keeps its last value).
[[nodiscard]] base::Json ToJson(const TextPairs& pairs);

}  // namespace services
