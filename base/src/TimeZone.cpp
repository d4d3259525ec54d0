#include <base/TimeZone.h>

#include <base/Log.h>

#include <date/tz.h>

#include <cstdlib>
#include <exception>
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

date::local_time<Ticks> ToDateLocal(LocalTime reading) noexcept {
    return date::local_time<Ticks>{reading.time_since_epoch()};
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
    return LocalTime{time.time_since_epoch() + Ticks{OffsetAt(time)}};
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
    return UtcTime{reading.time_since_epoch() - Ticks{offset}};
}

std::chrono::seconds TimeZone::OffsetAt(UtcTime time) const noexcept {
    if (zone_ == nullptr) return std::chrono::seconds{0};
    try {
        return zone_->get_info(std::chrono::floor<std::chrono::seconds>(time)).offset;
    } catch (...) {
        return std::chrono::seconds{0};
    }
}

ScopedTimeZone::ScopedTimeZone(TimeZone zone) : previous_(threadZone) { threadZone = zone; }

ScopedTimeZone::~ScopedTimeZone() { threadZone = previous_; }

}  // namespace base
