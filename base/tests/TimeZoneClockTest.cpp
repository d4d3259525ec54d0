/*
 * Checks conversion between UTC and local time, how the zone and the wall clock in force are
 * chosen, and the texts made from both. Local and UTC times are separate types, so going from one
 * to the other always takes a zone. Zone, clock and culture can each be set for a scope on the
 * current thread; a thread without its own falls back to the process default, then to the system.
 * Tests that change a process default or the TZ variable put it back, because later tests share
 * the same process.
 */
#include <base/Clock.h>
#include <base/Culture.h>
#include <base/DateTime.h>
#include <base/Format.h>
#include <base/Log.h>
#include <base/TimeZone.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using base::LocalTime;
using base::TimeZone;
using base::UtcTime;
using namespace std::chrono_literals;

// An impossible date fails the test but still returns a value, so the remaining checks can run.
LocalTime Lt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    std::optional<LocalTime> t = base::MakeLocalTime(y, mo, d, h, mi, s, ms);
    EXPECT_TRUE(t.has_value());
    return t.value_or(base::kMinLocalTime);
}

// Reuses the date check of Lt and relabels the same tick count as UTC; no offset is applied.
UtcTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return UtcTime{Lt(y, mo, d, h, mi, s, ms).time_since_epoch()};
}

TimeZone Zone(std::string_view name) {
    std::optional<TimeZone> zone = TimeZone::Find(name);
    EXPECT_TRUE(zone.has_value()) << name;
    return zone.value_or(TimeZone::Utc());
}

// Restores TZ after a test changes it.
class ScopedTzVariable final {
public:
    // The old value is copied before the change, because the pointer from getenv may no longer be
    // good after setenv. A null value removes the variable. Changing the environment while another
    // thread reads it is not allowed, so no thread may be running here.
    explicit ScopedTzVariable(const char* value) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        if (value != nullptr) {
            ::setenv("TZ", value, 1);
        } else {
            ::unsetenv("TZ");
        }
    }
    ~ScopedTzVariable() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }

private:
    // Empty when TZ was not set at all, which differs from being set to empty text: that selects
    // UTC, while no variable leaves the choice to the machine.
    std::optional<std::string> previous_;
};

TEST(TimeZone, ConvertsAcrossTheSpringChange) {
    const TimeZone berlin = Zone("Europe/Berlin");
    EXPECT_EQ(berlin.Name(), "Europe/Berlin");
    struct Case {
        UtcTime utc;
        LocalTime local;
        std::chrono::seconds offset;
    };
    // 2026-03-29: at 01:00 UTC the clocks jump from 02:00 to 03:00.
    const Case cases[] = {
        {Utc(2026, 3, 29, 0, 59, 59), Lt(2026, 3, 29, 1, 59, 59), 1h},
        {Utc(2026, 3, 29, 1, 0, 0), Lt(2026, 3, 29, 3, 0, 0), 2h},
        {Utc(2026, 1, 15, 12), Lt(2026, 1, 15, 13), 1h},
        {Utc(2026, 7, 15, 12), Lt(2026, 7, 15, 14), 2h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(base::FormatDateTime(c.utc, "o", base::Culture::Invariant()));
        EXPECT_EQ(berlin.ToLocal(c.utc), c.local);
        EXPECT_EQ(berlin.OffsetAt(c.utc), c.offset);
        EXPECT_EQ(berlin.ToUtc(c.local), c.utc);
    }
    // 02:30 never happens that night: it is read with the winter offset and stands for 03:30.
    EXPECT_EQ(berlin.ToUtc(Lt(2026, 3, 29, 2, 30)), Utc(2026, 3, 29, 1, 30));
    // 02:30 less the winter hour is 01:30 UTC; the change came at 01:00 UTC, so reading it back
    // adds two hours.
    EXPECT_EQ(berlin.ToLocal(berlin.ToUtc(Lt(2026, 3, 29, 2, 30))), Lt(2026, 3, 29, 3, 30));
    // The whole local day is 23 hours long.
    EXPECT_EQ(berlin.ToUtc(Lt(2026, 3, 30)) - berlin.ToUtc(Lt(2026, 3, 29)), base::Ticks{23h});
}

TEST(TimeZone, ConvertsAcrossTheAutumnChange) {
    const TimeZone berlin = Zone("Europe/Berlin");
    // 2026-10-25: at 01:00 UTC the clocks go back from 03:00 to 02:00, so 02:30 happens twice.
    EXPECT_EQ(berlin.ToLocal(Utc(2026, 10, 25, 0, 30)), Lt(2026, 10, 25, 2, 30));
    // Two instants an hour apart share this local reading, so converting back has to pick one: it
    // takes the later, in standard time.
    EXPECT_EQ(berlin.ToLocal(Utc(2026, 10, 25, 1, 30)), Lt(2026, 10, 25, 2, 30));
    EXPECT_EQ(berlin.ToUtc(Lt(2026, 10, 25, 2, 30)), Utc(2026, 10, 25, 1, 30));  // standard time
    // Midnight on the 25th is 22:00 UTC the day before, at +2; midnight on the 26th is 23:00 UTC,
    // at +1. That makes 25 hours.
    EXPECT_EQ(berlin.ToUtc(Lt(2026, 10, 26)) - berlin.ToUtc(Lt(2026, 10, 25)), base::Ticks{25h});
    const TimeZone newYork = Zone("America/New_York");
    EXPECT_EQ(newYork.ToLocal(Utc(2026, 3, 8, 6, 59)), Lt(2026, 3, 8, 1, 59));
    // At 07:00 UTC New York reaches 02:00 and jumps to 03:00, one minute after the reading of
    // 01:59 above.
    EXPECT_EQ(newYork.ToLocal(Utc(2026, 3, 8, 7, 0)), Lt(2026, 3, 8, 3, 0));
}

TEST(TimeZone, KeepsTheZonesRulesAfter2037) {
    // Zone files often list single changes only up to 2037; later years have to be worked out from
    // the zone's repeating rule.
    const TimeZone berlin = Zone("Europe/Berlin");
    EXPECT_EQ(berlin.ToLocal(Utc(2040, 7, 1, 12)), Lt(2040, 7, 1, 14));
    EXPECT_EQ(berlin.ToLocal(Utc(2040, 12, 1, 12)), Lt(2040, 12, 1, 13));
    EXPECT_EQ(berlin.ToUtc(Lt(2099, 8, 1, 12)), Utc(2099, 8, 1, 10));
    // 2050-03-27 is the last Sunday of March: the change comes at 01:00 UTC as in every year.
    EXPECT_EQ(berlin.OffsetAt(Utc(2050, 3, 27, 0, 59)), 1h);
    EXPECT_EQ(berlin.OffsetAt(Utc(2050, 3, 27, 1, 0)), 2h);
    const TimeZone newYork = Zone("America/New_York");
    EXPECT_EQ(newYork.OffsetAt(Utc(2045, 7, 4, 12)), -4h);
    EXPECT_EQ(Zone("Asia/Kolkata").OffsetAt(Utc(2060, 7, 4, 12)), 5h + 30min);
}

TEST(TimeZone, ReadingsAtTheEndsOfTheRangeDoNotOverflow) {
    const TimeZone kolkata = Zone("Asia/Kolkata");
    // Adding five and a half hours to the largest tick count would overflow, so the result stays
    // at the limit. The next line does the same at the lower end, where the offset is subtracted.
    EXPECT_EQ(kolkata.ToLocal(UtcTime{base::Ticks::max()}), LocalTime{base::Ticks::max()});
    EXPECT_EQ(kolkata.ToUtc(LocalTime{base::Ticks::min()}), UtcTime{base::Ticks::min()});
}

TEST(TimeZone, UtcMidnightOnADeviceAtPlusFiveThirty) {
    const TimeZone kolkata = Zone("Asia/Kolkata");
    const UtcTime utcMidnight = Utc(2026, 12, 26);
    EXPECT_EQ(kolkata.ToLocal(utcMidnight), Lt(2026, 12, 26, 5, 30));
    EXPECT_EQ(kolkata.OffsetAt(utcMidnight), 5h + 30min);
    EXPECT_EQ(kolkata.ToUtc(Lt(2026, 12, 26, 5, 30)), utcMidnight);
}

TEST(TimeZone, UtcNeedsNoDatabaseAndUnknownNamesAreRefused) {
    const TimeZone utc = TimeZone::Utc();
    EXPECT_TRUE(utc.IsUtc());
    EXPECT_EQ(utc.Name(), "UTC");
    EXPECT_EQ(utc.ToLocal(Utc(2026, 3, 29, 1)), Lt(2026, 3, 29, 1));
    EXPECT_EQ(utc.ToUtc(Lt(2026, 3, 29, 1)), Utc(2026, 3, 29, 1));
    EXPECT_TRUE(TimeZone::Find("UTC")->IsUtc());
    EXPECT_FALSE(TimeZone::Find("Nowhere/Atlantis").has_value());
    EXPECT_FALSE(TimeZone::Find("").has_value());
    // With no offset to apply, even the earliest local time comes through unchanged.
    EXPECT_EQ(utc.ToLocal(UtcTime{base::kMinLocalTime.time_since_epoch()}), base::kMinLocalTime);
}

TEST(TimeZone, SystemZoneComesFromTz) {
    {
        ScopedTzVariable tz("Asia/Kolkata");
        EXPECT_EQ(TimeZone::System().Name(), "Asia/Kolkata");
    }
    {
        // The leading colon is allowed by POSIX and is not part of the zone's name.
        ScopedTzVariable tz(":Europe/Berlin");
        EXPECT_EQ(TimeZone::System().Name(), "Europe/Berlin");
    }
    {
        ScopedTzVariable tz("");
        EXPECT_TRUE(TimeZone::System().IsUtc());
    }
    {
        base::LogCapture capture;
        ScopedTzVariable tz("Bogus/Zone");
        (void)TimeZone::System();  // whatever the machine's own zone is
        // An unknown name is not fatal: it is logged as a warning and some other zone is used.
        EXPECT_TRUE(capture.Contains("Bogus/Zone", base::LogLevel::Warning));
    }
}

TEST(TimeZone, IsChosenPerThread) {
    // Fixes what a thread without its own zone will answer, whatever the machine is set to.
    TimeZone::SetProcessDefault(TimeZone::Utc());
    {
        base::ScopedTimeZone berlin(Zone("Europe/Berlin"));
        EXPECT_EQ(TimeZone::Current().Name(), "Europe/Berlin");
        std::string other;
        // The scoped zone belongs to the test's thread, so the new thread sees the process default
        // instead of Berlin.
        std::thread([&other] { other = std::string(TimeZone::Current().Name()); }).join();
        EXPECT_EQ(other, "UTC");
    }
    EXPECT_TRUE(TimeZone::Current().IsUtc());
    // Clears the process default so that later tests find the normal lookup again.
    TimeZone::SetProcessDefault(std::nullopt);
}

TEST(WallClock, ManualClockIsInstalledPerThread) {
    // The test keeps its own share of the clock, so it can move the time after the scope has
    // installed it.
    auto manual = std::make_shared<base::ManualWallClock>(Utc(2026, 12, 26, 9, 0));
    {
        base::ScopedWallClock scope(manual);
        EXPECT_EQ(base::UtcNow(), Utc(2026, 12, 26, 9, 0));
        manual->Advance(90s);
        EXPECT_EQ(base::UtcNow(), Utc(2026, 12, 26, 9, 1, 30));
        manual->Set(Utc(2030, 1, 1));
        EXPECT_EQ(base::CurrentWallClock()->Now(), Utc(2030, 1, 1));
        bool otherSeesManual = true;
        std::thread([&] { otherSeesManual = base::CurrentWallClock().get() == manual.get(); }).join();
        EXPECT_FALSE(otherSeesManual);
    }
    EXPECT_NE(base::CurrentWallClock().get(), manual.get());
    // The system clock is a sane present.
    EXPECT_GT(base::UtcNow(), Utc(2024, 1, 1));
}

TEST(WallClock, ProcessClockReachesThreadsWithoutTheirOwn) {
    auto shared = std::make_shared<base::ManualWallClock>(Utc(2026, 6, 1));
    base::SetProcessWallClock(shared);
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so no lock is needed; the joins make the results visible here.
    std::vector<UtcTime> seen(4);
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        clients.emplace_back([&seen, i] { seen[i] = base::UtcNow(); });
    }
    for (std::thread& t : clients) t.join();
    // Taken out before the checks, so the shared clock cannot leak into later tests.
    base::SetProcessWallClock(nullptr);
    for (UtcTime t : seen) EXPECT_EQ(t, Utc(2026, 6, 1));
    EXPECT_NE(base::CurrentWallClock().get(), shared.get());
}

TEST(WallClock, ManualClockReadsConsistentlyWhileAdvanced) {
    base::ManualWallClock clock(Utc(2026, 1, 1));
    std::vector<std::thread> readers;
    // Four readers race one writer. Each compares a reading only with its own previous one, so a
    // torn or stale value would show up as time going back.
    std::atomic<bool> backwards{false};
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            UtcTime last = clock.Now();
            for (int k = 0; k < 2000; ++k) {
                const UtcTime now = clock.Now();
                if (now < last) backwards = true;
                last = now;
            }
        });
    }
    for (int k = 0; k < 2000; ++k) clock.Advance(1ms);
    for (std::thread& t : readers) t.join();
    EXPECT_FALSE(backwards.load());
    // 2000 steps of 1 ms make exactly 2 s; a lost step would show here.
    EXPECT_EQ(clock.Now(), Utc(2026, 1, 1) + 2s);
}

TEST(WallClock, LogStampsAtAFixedClockCultureAndZone) {
    // 12:05:09.042 UTC is past that morning's change, so Berlin is at +2 and reads 14:05:09.042,
    // or 02 PM on a twelve-hour clock.
    base::ScopedWallClock clock(std::make_shared<base::ManualWallClock>(Utc(2026, 3, 29, 12, 5, 9, 42)));
    base::ScopedTimeZone zone(Zone("Europe/Berlin"));
    base::ScopedCulture culture(base::Culture::Find("en-US"));
    EXPECT_EQ(base::LocalNow(), Lt(2026, 3, 29, 14, 5, 9, 42));
    EXPECT_EQ(base::FormatText("\n{0:hh_mm_ss_fff tt} : {1}\n", base::LocalNow(), "Socket closed"),
              "\n02_05_09_042 PM : Socket closed\n");
    EXPECT_EQ(base::FormatText("\n{0:MM_dd_yyyy hh_mm_ss_fff tt}\n{1}", base::LocalNow(), "started"),
              "\n03_29_2026 02_05_09_042 PM\nstarted");
    EXPECT_EQ(base::LocalToday(), Lt(2026, 3, 29));
    {
        base::ScopedCulture german(base::Culture::Find("de-DE"));
        // A spelled-out pattern gives the same text as in English, PM included; only the default
        // format on the next line follows the German order and 24-hour time.
        EXPECT_EQ(base::FormatText("{0:hh_mm_ss_fff tt}", base::LocalNow()), "02_05_09_042 PM");
        EXPECT_EQ(base::FormatText("{0}", base::LocalNow()), "29.03.2026 14:05:09");
    }
    {
        // The innermost zone wins: 12:05 UTC plus 5:30 is 17:35, so the hour reads 05 PM.
        base::ScopedTimeZone kolkata(Zone("Asia/Kolkata"));
        EXPECT_EQ(base::FormatText("{0:hh_mm_ss_fff tt}", base::LocalNow()), "05_35_09_042 PM");
    }
}

TEST(WallClock, LocalTodayFollowsTheZonesCalendarDay) {
    auto manual = std::make_shared<base::ManualWallClock>(Utc(2026, 12, 26, 20, 0));
    base::ScopedWallClock clock(manual);
    base::ScopedTimeZone kolkata(Zone("Asia/Kolkata"));
    EXPECT_EQ(base::LocalToday(), Lt(2026, 12, 27));  // 01:30 the next day at +05:30
    // This scope covers the one above for the rest of the test: 20:00 UTC is 15:00 in New York,
    // still the 26th.
    base::ScopedTimeZone newYork(Zone("America/New_York"));
    EXPECT_EQ(base::LocalToday(), Lt(2026, 12, 26));
    // A reset stamped "today plus five hours" and read back from its default text.
    const std::string stored = base::FormatDateTime(base::LocalToday() + 5h, "G");
    EXPECT_EQ(stored, "12/26/2026 5:00:00 AM");
    // The stored text carries no zone and is read as local time; with 26 in second place, only a
    // month-first reading is possible.
    EXPECT_EQ(base::ParseDateTime(stored), Lt(2026, 12, 26, 5));
}

}  // namespace
