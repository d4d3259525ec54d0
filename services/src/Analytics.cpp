/*
 * Stands in for the analytics, session recording and crash key services by turning calls into
 * records, written during the call. Text pairs become JSON objects on the way, and enum values
 * become fixed names. Little state is kept besides the files: flags that suppress repeated
 * recorder calls, an initialised flag and the latest crash keys. Event calls do not check whether
 * Initialize came first, so the records show the order in which the game really made its calls.
 */
#include <services/Analytics.h>

#include <services/Cloud.h>
#include <services/Records.h>

namespace services {

// Starts from an explicit object so that empty pairs are written as {} and not null. A key that
// comes twice keeps its last value.
base::Json ToJson(const TextPairs& pairs) {
    base::Json object = base::Json::object();
    for (const auto& [key, value] : pairs) object[key] = value;
    return object;
}

void LocalProductAnalytics::Track(std::string_view eventName, const TextPairs& properties) {
    Records::Append(kRecords, {{"call", "Track"}, {"event", eventName}, {"properties", ToJson(properties)}});
}

void LocalProductAnalytics::SetPeopleProperties(const TextPairs& properties) {
    Records::Append(kRecords, {{"call", "SetPeopleProperties"}, {"properties", ToJson(properties)}});
}

// The answer is Authorized in all cases and comes through the main loop, so callers must not
// expect it before this returns. An empty done is accepted; the request is still recorded.
void LocalGameAnalytics::RequestTrackingAuthorization(std::function<void(TrackingAuthorization)> done) {
    Records::Append(kRecords, {{"call", "RequestTrackingAuthorization"}});
    PostToMainLoop([done = std::move(done)] {
        if (done) done(TrackingAuthorization::Authorized);
    });
}

void LocalGameAnalytics::Initialize() {
    initialized_ = true;
    Records::Append(kRecords, {{"call", "Initialize"}});
}

void LocalGameAnalytics::DesignEvent(std::string_view eventName, const base::Json& customFields) {
    Records::Append(kRecords, {{"call", "DesignEvent"}, {"event", eventName}, {"fields", customFields}});
}

// The switch has no default, which lets a compiler warn when an enumerator is added without a
// name. A value outside the enum falls through to "Undefined".
std::string_view AdActionName(AdAction action) noexcept {
    switch (action) {
        case AdAction::Request: return "Request";
        case AdAction::Loaded: return "Loaded";
        case AdAction::Show: return "Show";
        case AdAction::FailedShow: return "FailedShow";
        case AdAction::Clicked: return "Clicked";
    }
    return "Undefined";
}

// Whatever is not RewardedVideo is named Interstitial, so a new ad type needs its own branch here.
std::string_view AdTypeName(AdType type) noexcept {
    return type == AdType::RewardedVideo ? "RewardedVideo" : "Interstitial";
}

void LocalGameAnalytics::AdEvent(AdAction action, AdType type, std::string_view network, std::string_view unit) {
    Records::Append(kRecords, {{"call", "AdEvent"},
                               {"action", AdActionName(action)},
                               {"type", AdTypeName(type)},
                               {"network", network},
                               {"unit", unit}});
}

void LocalGameAnalytics::SetCustomId(std::string_view userId) {
    Records::Append(kRecords, {{"call", "SetCustomId"}, {"id", userId}});
}

void LocalCloudAnalytics::LogEvent(std::string_view eventName, const TextPairs& parameters) {
    Records::Append(kRecords, {{"call", "LogEvent"}, {"event", eventName}, {"parameters", ToJson(parameters)}});
}

void LocalCloudAnalytics::SetUserProperty(std::string_view name, std::string_view value) {
    Records::Append(kRecords, {{"call", "SetUserProperty"}, {"name", name}, {"value", value}});
}

void LocalSessionRecorder::CustomEvent(std::string_view eventName, std::string_view properties) {
    Records::Append(kRecords, {{"call", "CustomEvent"}, {"event", eventName}, {"properties", properties}});
}

void LocalSessionRecorder::SetUserIdentifier(std::string_view identifier) {
    Records::Append(kRecords, {{"call", "SetUserIdentifier"}, {"identifier", identifier}});
}

// The first call wins: a later one, even with another key, changes nothing and leaves no record.
void LocalSessionRecorder::Initialize(std::string_view projectKey) {
    if (initialized_) return;
    initialized_ = true;
    // The key identifies the project to the recorder service; it is not written down here.
    Records::Append(kRecords, {{"call", "Initialize"}, {"hasKey", projectKey.empty() ? "no" : "yes"}});
}

// Records changes of state, not calls: start, start, stop gives two lines. It does not require
// Initialize.
void LocalSessionRecorder::StartRecording() {
    if (recording_) return;
    recording_ = true;
    Records::Append(kRecords, {{"call", "StartRecording"}});
}

// A stop without a running recording is ignored, so each StopRecording line follows a
// StartRecording made by the same recorder.
void LocalSessionRecorder::StopRecording() {
    if (!recording_) return;
    recording_ = false;
    Records::Append(kRecords, {{"call", "StopRecording"}});
}

// The map holds the latest value of each key, while the file gains a line for each call, including
// one that sets the same value again.
void LocalCrashReporter::SetCustomKey(std::string_view key, std::string_view value) {
    keys_[std::string(key)] = std::string(value);
    Records::Append(kRecords, {{"call", "SetCustomKey"}, {"key", key}, {"value", value}});
}

}  // namespace services
