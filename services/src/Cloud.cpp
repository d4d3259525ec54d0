/*
 * Provides the main-loop posting that the local services use for their completions, and simulates
 * dependency checks and push messaging. Push state is one JSON document holding the token and the
 * topics; both writers read it, change their own part and write it back, so neither erases the
 * other's. Results are fixed when a call is made and handed to the callback from a posted job.
 */
#include <services/Cloud.h>

#include <services/Records.h>

#include <base/Log.h>
#include <engine/platform/Device.h>
#include <engine/core/MainLoopExecutor.h>

#include <algorithm>

namespace services {

std::string_view DependencyStatusName(DependencyStatus status) noexcept {
    switch (status) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case DependencyStatus::UnavilableMissing: return "UnavilableMissing";
        case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    return "UnavailableOther";
}

// The job must hold a callable: if there is no executor it is called right here, and an empty
// std::function would throw. In that case callbacks run inside the call that requested them, so
// callers should not hold half-updated state across it.
void PostToMainLoop(std::function<void()> job) {
    if (const std::shared_ptr<base::Executor> executor = engine::MainLoopExecutor()) {
        executor->Post(std::move(job));
        return;
    }
    // One flag per thread, so a thread without a loop logs this once and not for each completion.
    thread_local bool warned = false;
    if (!warned) {
        warned = true;
        base::Log::Warning("services", "no main-loop executor on this thread; service completions run at once");
    }
    job();
}

void LocalCloudDependencies::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
    // Copied so that the job does not need this object to be alive when it runs.
    const DependencyStatus status = result_;
    PostToMainLoop([done = std::move(done), status] {
        if (done) done(status);
    });
}

// A later Register replaces the message handler. The token is derived from the device id, so it
// stays the same as long as that id does.
void LocalPushMessaging::Register(TokenHandler onToken, MessageHandler onMessage) {
    onMessage_ = std::move(onMessage);
    // A device gets its token some time after registering; here it is made from the device id.
    std::string token = "local-" + engine::Device::UniqueId();
    base::Json state = Records::ReadDocument(kState);
    // A missing document reads as null; starting from an object makes the first registration work
    // like later ones.
    if (!state.is_object()) state = base::Json::object();
    state["token"] = token;
    Records::WriteDocument(kState, state);
    PostToMainLoop([onToken = std::move(onToken), token = std::move(token)] {
        if (onToken) onToken(token);
    });
}

void LocalPushMessaging::SubscribeToTopic(std::string_view topic, SubscribeDone done) {
    // An empty text means success. Otherwise the topic is not stored and done receives the error.
    std::string error = subscribeError_;
    if (error.empty()) {
        base::Json state = Records::ReadDocument(kState);
        if (!state.is_object()) state = base::Json::object();
        // operator[] adds a null entry when "topics" is absent, and the check below turns it into
        // an array.
        base::Json& topics = state["topics"];
        if (!topics.is_array()) topics = base::Json::array();
        // Subscribing again to a stored topic succeeds without adding it twice.
        if (std::find(topics.begin(), topics.end(), base::Json(topic)) == topics.end()) topics.push_back(topic);
        Records::WriteDocument(kState, state);
    }
    PostToMainLoop([done = std::move(done), error = std::move(error)] {
        if (done) done(error);
    });
}

std::vector<std::string> LocalPushMessaging::Topics() const {
    std::vector<std::string> topics;
    const base::Json state = Records::ReadDocument(kState);
    for (const base::Json& topic : base::json::GetArray(state, "topics")) {
        if (topic.is_string()) topics.push_back(topic.get<std::string>());
    }
    return topics;
}

// Runs the handler directly on the caller's stack, unlike the completions above. A message that
// arrives before Register, or after one with an empty handler, is dropped.
void LocalPushMessaging::Deliver(const PushMessage& message) const {
    if (onMessage_) onMessage_(message);
}

}  // namespace services
