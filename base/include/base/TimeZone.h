#pragma once

#include <base/DateTime.h>

#include <chrono>
#include <optional>
#include <string_view>

namespace date {
class time_zone;
}  // namespace date

namespace base {

/// A time zone of the system's zone database (/usr/share/zoneinfo), or UTC. A small value: copy it
/// freely. Conversions never throw.
class TimeZone final {
public:
    /// UTC, which needs no zone database.
    TimeZone() noexcept = default;

    [[nodiscard]] static TimeZone Utc() noexcept { return TimeZone(); }

    /// The zone of a database name ("Europe/Berlin", "Asia/Kolkata", "UTC"); nullopt when the name
    /// is unknown or the database cannot be read (that is logged once).
    [[nodiscard]] static std::optional<TimeZone> Find(std::string_view name);

    /// The system's local zone: the TZ environment variable when it names a zone (a leading ":" is
    /// ignored, an empty TZ means UTC), else the zone /etc/localtime points at, else UTC (logged).
    [[nodiscard]] static TimeZone System();

    /// This thread's zone, else the process default (the system zone, looked up once).
    [[nodiscard]] static TimeZone Current();
    /// Sets this thread's zone; nullopt returns the thread to the process default.
    static void SetCurrent(std::optional<TimeZone> zone);
    /// Sets the zone of every thread that has none of its own; nullopt restores the system zone.
    static void SetProcessDefault(std::optional<TimeZone> zone);

    /// The database name; "UTC" for UTC.
    [[nodiscard]] std::string_view Name() const noexcept;
    [[nodiscard]] bool IsUtc() const noexcept { return zone_ == nullptr; }

    /// The wall-clock reading of `time` in this zone.
    [[nodiscard]] LocalTime ToLocal(UtcTime time) const noexcept;
    /// The point in time a reading of this zone stands for. A reading that occurs twice (the hour
    /// the clocks go back) is taken as standard time, the later of the two; a reading that never
    /// occurs (the hour the clocks skip) is read with the offset before the change, so 02:30 on a
    /// night that jumps from 02:00 to 03:00 stands for 03:30.
    [[nodiscard]] UtcTime ToUtc(LocalTime reading) const noexcept;
    /// The offset from UTC in force at `time` (daylight saving included).
    [[nodiscard]] std::chrono::seconds OffsetAt(UtcTime time) const noexcept;

    friend bool operator==(const TimeZone& a, const TimeZone& b) noexcept { return a.zone_ == b.zone_; }

private:
    explicit TimeZone(const date::time_zone* zone) noexcept : zone_(zone) {}
    const date::time_zone* zone_ = nullptr;  // owned by the zone database for the life of the process
};

/// Sets this thread's time zone for its lifetime and restores the previous one after.
class ScopedTimeZone final {
public:
    explicit ScopedTimeZone(TimeZone zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<TimeZone> previous_;
};

}  // namespace base
