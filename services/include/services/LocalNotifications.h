#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

enum class NotificationPermission { RequestPending, Granted, Denied };
[[nodiscard]] std::string_view NotificationPermissionName(NotificationPermission status) noexcept;

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
};

/// One notification to show at `fireTime` (a point in time; the device shows it in local time).
struct LocalNotification {
    int id = 0;
    std::string title;
    std::string text;
    std::string data;
    std::string smallIcon;
    std::string channelId;
    std::chrono::system_clock::time_point fireTime{};
};

/// Local notifications with channels and schedules.
class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;
    virtual void Initialize(const NotificationChannel& channel) = 0;
    /// Asks to notify; `done` runs on the main loop with the answer.
    virtual void RequestPermission(std::function<void(NotificationPermission)> done) = 0;
    virtual void CancelAllScheduled() = 0;
    virtual void CancelAllDelivered() = 0;
    virtual void Cancel(int id) = 0;
    /// Schedules `notification` (its id is ignored) and answers the id given to it.
    virtual int Schedule(const LocalNotification& notification) = 0;
    /// The notification the app was opened from, if any.
    [[nodiscard]] virtual std::optional<LocalNotification> LastRespondedNotification() const = 0;
    [[nodiscard]] virtual std::vector<LocalNotification> Scheduled() const = 0;
    [[nodiscard]] virtual std::vector<NotificationChannel> Channels() const = 0;
};

/// Keeps channels, the schedule and the next id in <data>/services/local-notifications.json,
/// so a later run sees what an earlier one scheduled, as a device would. A damaged file is
/// logged and read as empty.
class LocalDeviceNotifications final : public LocalNotifications {
public:
    static constexpr std::string_view kState = "local-notifications.json";
    void Initialize(const NotificationChannel& channel) override;
    void RequestPermission(std::function<void(NotificationPermission)> done) override;
    void CancelAllScheduled() override;
    void CancelAllDelivered() override;
    void Cancel(int id) override;
    int Schedule(const LocalNotification& notification) override;
    [[nodiscard]] std::optional<LocalNotification> LastRespondedNotification() const override { return lastResponded_; }
    [[nodiscard]] std::vector<LocalNotification> Scheduled() const override;
    [[nodiscard]] std::vector<NotificationChannel> Channels() const override;

    void SetPermissionAnswer(NotificationPermission answer) noexcept { permission_ = answer; }
    /// As when the user opened the app from `notification`.
    void SetLastResponded(std::optional<LocalNotification> notification) { lastResponded_ = std::move(notification); }

private:
    NotificationPermission permission_ = NotificationPermission::Granted;
    std::optional<LocalNotification> lastResponded_;
};

}  // namespace services
