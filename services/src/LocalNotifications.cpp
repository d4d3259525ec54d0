/*
 * Keeps a notification schedule and its channels in one JSON document without showing anything.
 * Operations load the document, repair its shape, and write it back if they change it, so no copy
 * is held in memory and the schedule survives a restart. Ids come from a counter stored beside the
 * entries. The permission answer is the exception: it comes from a member and is delivered through
 * the main loop.
 */
#include <services/LocalNotifications.h>

#include <services/Cloud.h>
#include <services/Records.h>

#include <base/Json.h>
#include <base/Log.h>

#include <algorithm>

namespace services {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// Returns a state the other functions can index without checks: an object with two arrays and a
// nextId of at least 1. Wrong parts are replaced one by one, so a damaged channel list does not
// cost the schedule.
base::Json LoadState() {
    base::Json state = Records::ReadDocument(LocalDeviceNotifications::kState);
    if (state.is_null()) return base::Json{{"nextId", 1}, {"channels", base::Json::array()}, {"scheduled", base::Json::array()}};
    if (!state.is_object()) {
        base::Log::Error("services", "the local notification schedule is damaged; starting empty");
        return base::Json{{"nextId", 1}, {"channels", base::Json::array()}, {"scheduled", base::Json::array()}};
    }
    if (!state["channels"].is_array()) state["channels"] = base::Json::array();
    if (!state["scheduled"].is_array()) state["scheduled"] = base::Json::array();
    // A missing counter reads as 0 and becomes 1, which keeps 0 and negative numbers from being
    // given out as ids.
    if (base::json::GetInt(state, "nextId", 0) < 1) state["nextId"] = 1;
    return state;
}

// Builds a new array of the kept items instead of erasing while iterating; order is preserved.
void EraseIf(base::Json& array, const std::function<bool(const base::Json&)>& drop) {
    base::Json kept = base::Json::array();
    for (const base::Json& item : array) {
        if (!drop(item)) kept.push_back(item);
    }
    array = std::move(kept);
}

void SaveState(const base::Json& state) { Records::WriteDocument(LocalDeviceNotifications::kState, state); }

LocalNotification FromJson(const base::Json& entry) {
    LocalNotification notification;
    notification.id = base::json::GetInt(entry, "id");
    notification.title = base::json::GetText(entry, "title");
    notification.text = base::json::GetText(entry, "text");
    notification.data = base::json::GetText(entry, "data");
    notification.smallIcon = base::json::GetText(entry, "smallIcon");
    notification.channelId = base::json::GetText(entry, "channel");
    // Read as 64 bits because milliseconds since the epoch do not fit in 32: 500000 hours is
    // 1800000000000 ms.
    notification.fireTime = system_clock::time_point(milliseconds(base::json::GetInt64(entry, "fireTimeUnixMs")));
    return notification;
}

}  // namespace

std::string_view NotificationPermissionName(NotificationPermission status) noexcept {
    switch (status) {
        case NotificationPermission::RequestPending: return "RequestPending";
        case NotificationPermission::Granted: return "Granted";
        case NotificationPermission::Denied: return "Denied";
    }
    return "Denied";
}

// Replaces a channel with the same id, so calling this at each start updates the name and
// description without piling up duplicates. The replaced channel moves to the end of the list.
void LocalDeviceNotifications::Initialize(const NotificationChannel& channel) {
    base::Json state = LoadState();
    base::Json& channels = state["channels"];
    EraseIf(channels, [&](const base::Json& c) { return base::json::GetText(c, "id") == channel.id; });
    channels.push_back({{"id", channel.id}, {"name", channel.name}, {"description", channel.description}});
    SaveState(state);
}

void LocalDeviceNotifications::RequestPermission(std::function<void(NotificationPermission)> done) {
    // The answer is taken at the time of the call; a change to permission_ before the loop runs
    // does not affect it.
    const NotificationPermission answer = permission_;
    PostToMainLoop([done = std::move(done), answer] {
        if (done) done(answer);
    });
}

// Empties the schedule but leaves nextId alone, so ids handed out earlier do not come back for new
// notifications.
void LocalDeviceNotifications::CancelAllScheduled() {
    base::Json state = LoadState();
    state["scheduled"] = base::Json::array();
    SaveState(state);
}

void LocalDeviceNotifications::CancelAllDelivered() {
    // Nothing is ever shown on this machine, so nothing has been delivered.
}

// An unknown id removes nothing and is not an error.
void LocalDeviceNotifications::Cancel(int id) {
    base::Json state = LoadState();
    EraseIf(state["scheduled"], [id](const base::Json& n) { return base::json::GetInt(n, "id") == id; });
    SaveState(state);
}

// The id field of the argument is ignored; the stored counter decides. From an empty state two
// calls return 1 and 2, and after cancelling 2 the next call returns 3. The fire time is stored as
// given, with no check that it lies ahead.
int LocalDeviceNotifications::Schedule(const LocalNotification& notification) {
    base::Json state = LoadState();
    const int id = base::json::GetInt(state, "nextId", 1);
    state["nextId"] = id + 1;
    // Anything finer than a millisecond is cut off here, so a time read back can differ slightly
    // from the one passed in.
    const auto fireMs = std::chrono::duration_cast<milliseconds>(notification.fireTime.time_since_epoch()).count();
    state["scheduled"].push_back({{"id", id},
                                  {"title", notification.title},
                                  {"text", notification.text},
                                  {"data", notification.data},
                                  {"smallIcon", notification.smallIcon},
                                  {"channel", notification.channelId},
                                  {"fireTimeUnixMs", fireMs}});
    SaveState(state);
    return id;
}

std::vector<LocalNotification> LocalDeviceNotifications::Scheduled() const {
    std::vector<LocalNotification> scheduled;
    const base::Json state = LoadState();
    for (const base::Json& entry : base::json::GetArray(state, "scheduled")) scheduled.push_back(FromJson(entry));
    return scheduled;
}

std::vector<NotificationChannel> LocalDeviceNotifications::Channels() const {
    std::vector<NotificationChannel> channels;
    const base::Json state = LoadState();
    for (const base::Json& entry : base::json::GetArray(state, "channels")) {
        channels.push_back({base::json::GetText(entry, "id"), base::json::GetText(entry, "name"),
                            base::json::GetText(entry, "description")});
    }
    return channels;
}

}  // namespace services
