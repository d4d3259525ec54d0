#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <services/Cloud.h>

#include <base/Json.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// The app-lifetime component that starts the cloud services: it runs their dependency check
/// (holding back cloud analytics and crash keys meanwhile, then replaying them one per
/// frame), registers for push messages and the news topic, and schedules the daily-reward
/// and high-score reminders as local notifications.
class NotificationManager final : public engine::Component {
public:
    /// The first instance on this client.
    static inline thread_local engine::Ref<NotificationManager> instance;

    std::string localNotificaitonDataJSONPath = "LocalNotificationData";
    static constexpr std::string_view defalutTopic = "News and Updates";
    static constexpr std::string_view AndoridChannelId = "default";
    static constexpr std::string_view DailyRewardNotificationData = "DailyRewardNotification";
    bool isLocalNotificaitonInit = false;
    std::vector<int> highScoreNotificationIds;

    /// Where "now" comes from (the device clock unless a test sets another).
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

    void CheckAndFixServiceDependencies();
    /// Drains GameManager.PendingServiceActions, one per frame, then clears the checking flag.
    engine::Routine EmitPendingServiceActions();
    void InitializePushMessaging();
    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const services::PushMessage& message);
    engine::Routine InitLocalNotification();
    void ScheduleDailyRewardNotification();
    /// The platform's id, or -1 before local notifications are set up.
    int ScheduleLocalNotification(std::string_view title, std::string_view text,
                                  std::chrono::system_clock::time_point fireTime, std::string_view data);
    void UpdateHighScoreNotification();
    /// Content may set `localNotificaitonDataJSONPath`.
    void Serialize(engine::Archive& archive) { archive.Field("localNotificaitonDataJSONPath", localNotificaitonDataJSONPath); }

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    /// The resource's two arrays, read from the content folder; empty (logged) when missing.
    [[nodiscard]] base::Json LoadNotificationTexts() const;
};

}  // namespace game
