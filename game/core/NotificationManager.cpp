/*
 * Starts the cloud services for the app and keeps its local reminders scheduled. OnCreate begins
 * two independent paths: the dependency check, which then replays the held-back actions and
 * registers for push messages, and InitLocalNotification, which waits for the permission answer
 * before it schedules anything. Both reminder methods read their texts from the same JSON resource
 * and go through ScheduleLocalNotification, which refuses to work until isLocalNotificaitonInit is
 * set. Service callbacks hold a Ref to the component and check it, since they can arrive after it
 * is gone.
 */
#include <game/core/NotificationManager.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>

#include <base/Log.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>
#include <services/Services.h>

namespace game {
namespace {

constexpr std::string_view kContext = "game.notifications";
constexpr std::string_view kSmallIcon = "ic_notification";

using std::chrono::days;
using std::chrono::hours;

// Copies the object entries of the array and skips the rest, so the callers can read title and
// body fields from what they pick.
std::vector<base::Json> Entries(const base::Json& texts, std::string_view key) {
    std::vector<base::Json> entries;
    for (const base::Json& entry : base::json::GetArray(texts, key)) {
        if (entry.is_object()) entries.push_back(entry);
    }
    return entries;
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty search text matches at every position and the
// loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

void NotificationManager::OnCreate() {
    // A second instance switches itself off before it starts anything, so the check and the
    // reminders are not run twice.
    if (instance) {
        SetEnabled(false);
        return;
    }
    instance = engine::Ref<NotificationManager>(this);
    CheckAndFixServiceDependencies();
    StartRoutine(InitLocalNotification());
}

void NotificationManager::OnDestroyed() {
    // A disabled second instance must not clear the reference to the first one.
    if (instance.Get() == this) instance = {};
}

void NotificationManager::CheckAndFixServiceDependencies() {
    // Set before the check begins; it stays true until EmitPendingServiceActions finds the queue
    // empty.
    GameManager::IsServiceDependenciesChecking = true;
    services::Services::Dependencies().CheckAndFixDependencies(
        [self = engine::Ref<NotificationManager>(this)](services::DependencyStatus status) {
            if (!self) return;  // the component went away before the check ended
            // Runs whatever the status is, since the replay is what clears the checking flag;
            // after a failed check the flag would otherwise stay set and the queue undrained.
            self->StartRoutine(self->EmitPendingServiceActions());
            self->InitializePushMessaging();
            if (status == services::DependencyStatus::Available) {
                base::Log::Info(kContext, "[NM] Cloud service dependencies are available");
            } else {
                base::Log::Error(kContext, "[NM] Could not resolve all cloud service dependencies: " +
                                               std::string(services::DependencyStatusName(status)));
            }
        });
}

engine::Routine NotificationManager::EmitPendingServiceActions() {
    while (true) {
        if (GameManager::PendingServiceActions.empty()) {
            GameManager::IsServiceDependenciesChecking = false;
            co_return;
        }
        // The action is taken off the queue before it runs, so it may append further actions
        // itself; those are replayed in the same drain. Three queued actions run in three
        // successive frames, and the flag is cleared in the frame after the third.
        std::function<void()> action = std::move(GameManager::PendingServiceActions.front());
        GameManager::PendingServiceActions.pop_front();
        // Calling an empty std::function throws, so such an entry is skipped, though it still uses
        // up a frame.
        if (action) action();
        co_await engine::NextFrame{};
    }
}

void NotificationManager::InitializePushMessaging() {
    const engine::Ref<NotificationManager> self(this);
    services::Services::Push().Register(
        [self](const std::string& token) {
            if (self) self->OnTokenReceived(token);
        },
        [self](const services::PushMessage& message) {
            if (self) self->OnMessageReceived(message);
        });
}

void NotificationManager::OnTokenReceived(const std::string& token) {
    // The token is a secret of this device: its arrival is logged, never its text.
    base::Log::Info(kContext, "[NM] Received Registration Token (" + std::to_string(token.size()) + " characters)");
    GameManager::NotificationToken(token);
    services::Services::Push().SubscribeToTopic(defalutTopic, [](const std::string& error) {
        if (error.empty()) {
            base::Log::Info(kContext, "[NM] Subscribed to topic:" + std::string(defalutTopic));
        } else {
            base::Log::Error(kContext, "[NM] Failed to subscribe to topic: " + error);
        }
    });
}

void NotificationManager::OnMessageReceived(const services::PushMessage& message) {
    base::Log::Info(kContext, "[NM] Received a new message from: " + message.from + " id: " + message.messageId);
    std::string data;
    for (const auto& [key, value] : message.data) data += key + " : " + value;
    base::Log::Info(kContext, data);
}

// Order matters here: the channel is initialised, the permission is awaited, old reminders are
// cancelled, and then the new ones are scheduled. Scheduling goes on whatever the answer is; the
// result is just logged.
engine::Routine NotificationManager::InitLocalNotification() {
    services::LocalNotifications& notifications = services::Services::Notifications();
    notifications.Initialize({std::string(AndoridChannelId), "Notifications", "Main notifications"});
    // Shared between the callback and this routine, so a late answer still has somewhere to be
    // stored if the routine has been stopped meanwhile.
    auto answer = std::make_shared<std::optional<services::NotificationPermission>>();
    notifications.RequestPermission([answer](services::NotificationPermission permission) { *answer = permission; });
    // A named condition, not a temporary inside co_await: gcc 12 mishandles the lifetime of
    // temporaries with captures in a co_await operand.
    engine::Until answered([answer] { return answer->has_value(); });
    co_await std::move(answered);
    base::Log::Info(kContext, "[NM] Notification Permission result: " +
                                  std::string(services::NotificationPermissionName(**answer)));
    // Reminders scheduled by an earlier run are dropped first; without this, each start of the app
    // would add another set on top of them.
    notifications.CancelAllScheduled();
    notifications.CancelAllDelivered();
    // Has to be set before the two scheduling calls below, which otherwise give up with -1 or a
    // log line.
    isLocalNotificaitonInit = true;
    if (const std::optional<services::LocalNotification> last = notifications.LastRespondedNotification()) {
        base::Log::Info(kContext, "[NM] Last Notification Title : " + last->title + "  --  Text : " + last->text +
                                      "  --  Data : " + last->data);
        if (last->data == DailyRewardNotificationData) {
            GameManager::ReportEvent("App_Open_From_Daily_Reward_Notification", "");
        }
    }
    ScheduleDailyRewardNotification();
    UpdateHighScoreNotification();
}

// A file that cannot be read, or that holds something other than an object, gives an empty object.
// The callers then find no entries and schedule nothing.
base::Json NotificationManager::LoadNotificationTexts() const {
    const std::filesystem::path path = engine::App::ContentFolder() / "Resources" / (localNotificaitonDataJSONPath + ".json");
    const engine::FileResult<std::string> text = engine::Files::ReadAllText(path);
    if (!text) {
        base::Log::Error(kContext, "[NM] cannot read the notification texts: " + text.error);
        return base::Json::object();
    }
    base::Json texts = base::json::Parse(text.value);
    if (!texts.is_object()) {
        base::Log::Error(kContext, "[NM] the notification texts are not a JSON object");
        return base::Json::object();
    }
    return texts;
}

void NotificationManager::ScheduleDailyRewardNotification() {
    // Today at 00:00 UTC: the reminders come at the same moment of every following day.
    const auto base = std::chrono::floor<days>(now());
    const std::vector<base::Json> entries = Entries(LoadNotificationTexts(), "notification");
    if (entries.empty()) {
        base::Log::Error(kContext, "[NM] no daily reward notification texts; nothing scheduled");
        return;
    }
    // Counting starts at 1 because today's midnight has already passed. At 15:30 UTC on 10 May the
    // reminders are set for 00:00 UTC on 11 May up to 24 May.
    for (int i = 1; i <= 14; ++i) {
        // Drawn anew for each day, so the texts vary over the two weeks.
        const base::Json entry = ExtentionMethods::GetRandom(entries);
        ScheduleLocalNotification(base::json::GetText(entry, "title"), base::json::GetText(entry, "body"),
                                  base + days(i), DailyRewardNotificationData);
    }
    base::Log::Info(kContext, "[NM] ScheduleDailyRewardNotification Completed");
}

int NotificationManager::ScheduleLocalNotification(std::string_view title, std::string_view text,
                                                   std::chrono::system_clock::time_point fireTime,
                                                   std::string_view data) {
    if (!isLocalNotificaitonInit) {
        base::Log::Info(kContext, "[NM] LocalNotification not init!");
        return -1;
    }
    services::LocalNotification notification;
    notification.title = std::string(title);
    notification.text = std::string(text);
    notification.data = std::string(data);
    notification.smallIcon = std::string(kSmallIcon);
    notification.channelId = std::string(AndoridChannelId);
    notification.fireTime = fireTime;
    return services::Services::Notifications().Schedule(notification);
}

// Replaces the high score reminders with ones that show the current best. It does nothing before
// local notifications are set up or while the best is 0, and can be called again whenever the best
// changes.
void NotificationManager::UpdateHighScoreNotification() {
    const std::int64_t best = GameManager::HighestEnemyKill();
    if (!isLocalNotificaitonInit || best <= 0) {
        base::Log::Info(kContext, std::string("[NM] UpdateHighScoreNotification Skiped isLocalNotificaitonInit: ") +
                                      (isLocalNotificaitonInit ? "True" : "False") +
                                      " HighestEnemyKill : " + std::to_string(best));
        return;
    }
    // The reminders still carrying the old score are cancelled by their stored ids, which leaves
    // the daily reward reminders alone. This happens before the texts are read, so with no texts
    // there are no high score reminders left.
    for (const int id : highScoreNotificationIds) services::Services::Notifications().Cancel(id);
    highScoreNotificationIds.clear();
    const std::vector<base::Json> entries = Entries(LoadNotificationTexts(), "highscoreNotification");
    if (entries.empty()) {
        base::Log::Error(kContext, "[NM] no high score notification texts; nothing scheduled");
        return;
    }
    auto t = now();
    for (int i = 0; i < 10; ++i) {
        // The steps add up: the ten reminders come 12 and 24 hours from now, then daily from 2
        // days up to 9 days.
        t += i < 2 ? std::chrono::system_clock::duration(hours(12)) : std::chrono::system_clock::duration(days(1));
        const base::Json entry = ExtentionMethods::GetRandom(entries);
        // With a best of 42, "{highest_kill_count}" in the body becomes "42". The number is fixed
        // at scheduling time, which is why a new best needs new reminders.
        const std::string body =
            ReplaceAll(base::json::GetText(entry, "body"), "{highest_kill_count}", std::to_string(best));
        highScoreNotificationIds.push_back(
            ScheduleLocalNotification(base::json::GetText(entry, "title"), body, t, DailyRewardNotificationData));
    }
    base::Log::Info(kContext, "[NM] UpdateHighScoreNotification Completed with HighestEnemyKill : " + std::to_string(best));
}

}  // namespace game
