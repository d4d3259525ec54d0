#include <base/TimeZone.h>

#include <base/Log.h>

#include <date/tz.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <string>

namespace base {
namespace {

constexpr std::string_view kContext = "base.time";

// The zone database is read on first use; a machine without it still runs, in UTC.
const date::time_zone* LocateZone(std::string_view name) noexcept {
    try {
        return date::locate_zone(name);
    } catch (const std::exception& e) {
        static std::once_flag reported;
        std::string what = e.what();
        // An unknown name throws as well; only a database that cannot be read is worth a line.
        if (what.find("not found") == std::string::npos) {
            std::call_once(reported, [&what] { Log::Warning(kContext, "time zone database unavailable: " + what); });
        }
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

std::mutex& ProcessMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<TimeZone>& ProcessZone() {
    static std::optional<TimeZone> zone;
    return zone;
}

thread_local std::optional<TimeZone> threadZone;

// The zone files list each change only up to 2037 and the library does not extend them by the
// zone's rule, so a later date would lose its summer time. Between 2038 and 2099 the calendar
// repeats every 28 years (10,227 days, whole weeks, no skipped leap year), so reading the same
// moment 28, 56 or 84 years earlier gives the offset the rule gives.
constexpr int kLastListedYear = 2037;
constexpr std::int64_t kCycleTicks = 10'227LL * 24 * 3600 * 10'000'000;

std::int64_t CycleShift(std::int64_t ticksSinceEpoch) noexcept {
    const auto day = std::chrono::floor<std::chrono::days>(std::chrono::sys_time<Ticks>{Ticks{ticksSinceEpoch}});
    const int year = static_cast<int>(std::chrono::year_month_day{day}.year());
    if (year <= kLastListedYear || year >= 2100) return 0;
    const int cycles = (year - kLastListedYear + 27) / 28;
    return cycles * kCycleTicks;
}

// Adds without overflowing: a reading near the ends of the range stays at the end.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return result;
}

// The database is asked only about years 1 to 9999; beyond them the first or last rule stands.
std::int64_t ClampToCalendar(std::int64_t ticks) noexcept {
    return std::clamp(ticks, kMinLocalTime.time_since_epoch().count(), kMaxLocalTime.time_since_epoch().count());
}

date::local_time<Ticks> ToDateLocal(LocalTime reading) noexcept {
    const std::int64_t ticks = ClampToCalendar(reading.time_since_epoch().count());
    return date::local_time<Ticks>{Ticks{ticks - CycleShift(ticks)}};
}

}  // namespace

std::optional<TimeZone> TimeZone::Find(std::string_view name) {
    if (name == "UTC") return TimeZone();
    const date::time_zone* zone = LocateZone(name);
    if (zone == nullptr) return std::nullopt;
    return TimeZone(zone);
}

TimeZone TimeZone::System() {
    if (const char* tz = std::getenv("TZ"); tz != nullptr) {
        std::string_view name = tz;
        if (!name.empty() && name.front() == ':') name.remove_prefix(1);
        if (name.empty()) return TimeZone();
        if (std::optional<TimeZone> zone = Find(name)) return *zone;
        Log::Warning(kContext, "TZ names no known time zone (" + std::string(name) + "); using the system zone");
    }
    try {
        if (const date::time_zone* zone = date::current_zone(); zone != nullptr) return TimeZone(zone);
    } catch (const std::exception& e) {
        Log::Warning(kContext, std::string("no system time zone, using UTC: ") + e.what());
    } catch (...) {
        Log::Warning(kContext, "no system time zone, using UTC");
    }
    return TimeZone();
}

TimeZone TimeZone::Current() {
    if (threadZone) return *threadZone;
    std::lock_guard lock(ProcessMutex());
    if (!ProcessZone()) ProcessZone() = System();
    return *ProcessZone();
}

void TimeZone::SetCurrent(std::optional<TimeZone> zone) { threadZone = zone; }

void TimeZone::SetProcessDefault(std::optional<TimeZone> zone) {
    std::lock_guard lock(ProcessMutex());
    ProcessZone() = zone;  // nullopt: looked up again from the system on next use
}

std::string_view TimeZone::Name() const noexcept {
    if (zone_ == nullptr) return "UTC";
    return zone_->name();
}

LocalTime TimeZone::ToLocal(UtcTime time) const noexcept {
    const std::int64_t offset = Ticks{OffsetAt(time)}.count();
    return LocalTime{Ticks{SaturatingAdd(time.time_since_epoch().count(), offset)}};
}

UtcTime TimeZone::ToUtc(LocalTime reading) const noexcept {
    if (zone_ == nullptr) return UtcTime{reading.time_since_epoch()};
    date::local_info info{};
    try {
        info = zone_->get_info(ToDateLocal(reading));
    } catch (...) {
        return UtcTime{reading.time_since_epoch()};
    }
    std::chrono::seconds offset = info.first.offset;
    if (info.result == date::local_info::ambiguous && info.second.save == std::chrono::minutes{0}) {
        offset = info.second.offset;  // standard time
    }
    // A skipped reading keeps info.first, the offset before the change.
    return UtcTime{Ticks{SaturatingAdd(reading.time_since_epoch().count(), -Ticks{offset}.count())}};
}

std::chrono::seconds TimeZone::OffsetAt(UtcTime time) const noexcept {
    if (zone_ == nullptr) return std::chrono::seconds{0};
    try {
        const std::int64_t ticks = ClampToCalendar(time.time_since_epoch().count());
        const UtcTime listed{Ticks{ticks - CycleShift(ticks)}};
        return zone_->get_info(std::chrono::floor<std::chrono::seconds>(listed)).offset;
    } catch (...) {
        return std::chrono::seconds{0};
    }
}

ScopedTimeZone::ScopedTimeZone(TimeZone zone) : previous_(threadZone) { threadZone = zone; }

ScopedTimeZone::~ScopedTimeZone() { threadZone = previous_; }

}  // namespace base
