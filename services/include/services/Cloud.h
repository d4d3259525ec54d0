#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace services {

/// What the cloud services' dependency check found.
enum class DependencyStatus {
    Available = 0,
    UnavailableDisabled = 1,
    UnavailableInvalid = 2,
    UnavilableMissing = 3,
    UnavailablePermission = 4,
    UnavailableUpdaterequired = 5,
    UnavailableUpdating = 6,
    UnavailableOther = 7,
};
[[nodiscard]] std::string_view DependencyStatusName(DependencyStatus status) noexcept;

/// The cloud services' start-up check. Its completion runs on this thread's main loop.
class CloudDependencies {
public:
    virtual ~CloudDependencies() = default;
    virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
};

/// One push message as the service hands it over.
struct PushMessage {
    std::string from;
    std::string messageId;
    std::vector<std::pair<std::string, std::string>> data;
};

/// Push messaging: the device's token, received messages, and topic subscriptions.
class PushMessaging {
public:
    using TokenHandler = std::function<void(const std::string& token)>;
    using MessageHandler = std::function<void(const PushMessage& message)>;
    /// Empty on success, else why the subscription failed.
    using SubscribeDone = std::function<void(const std::string& error)>;

    virtual ~PushMessaging() = default;
    /// Registers the handlers; the token comes later, on the main loop.
    virtual void Register(TokenHandler onToken, MessageHandler onMessage) = 0;
    /// Subscribes to `topic`; `done` runs on the main loop.
    virtual void SubscribeToTopic(std::string_view topic, SubscribeDone done) = 0;
    [[nodiscard]] virtual std::vector<std::string> Topics() const = 0;
};

/// Local layers. The check answers the status it is given (Available unless set); push
/// messaging hands out a token made from the device id and keeps the subscribed topics in
/// <data>/services/push-messaging.json. Completions are posted to the main-loop executor;
/// without one they run at once (logged once per thread).
class LocalCloudDependencies final : public CloudDependencies {
public:
    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override;
    void SetResult(DependencyStatus status) noexcept { result_ = status; }

private:
    DependencyStatus result_ = DependencyStatus::Available;
};

class LocalPushMessaging final : public PushMessaging {
public:
    static constexpr std::string_view kState = "push-messaging.json";
    void Register(TokenHandler onToken, MessageHandler onMessage) override;
    void SubscribeToTopic(std::string_view topic, SubscribeDone done) override;
    [[nodiscard]] std::vector<std::string> Topics() const override;
    /// Hands a message to the registered handler, as the service would on arrival.
    void Deliver(const PushMessage& message) const;
    /// Makes the next subscriptions fail with `error` (empty: succeed).
    void SetSubscribeError(std::string error) { subscribeError_ = std::move(error); }

private:
    MessageHandler onMessage_;
    std::string subscribeError_;
};

/// Runs `job` on this thread's main loop, or at once when the thread has none.
void PostToMainLoop(std::function<void()> job);

}  // namespace services
