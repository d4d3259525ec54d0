#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace base {

/// The text conventions of one culture: number signs, date and time patterns, designators and
/// names. Plain data, so a test can copy a built-in culture and change what it needs. The default
/// values are those of the invariant culture.
struct Culture final {
    std::string name;  ///< "" for the invariant culture, else a tag such as "en-US"

    // Numbers.
    std::string decimalSeparator = ".";
    std::string groupSeparator = ",";
    /// Digits per group from the decimal point leftwards; the last size repeats, a 0 ends grouping.
    std::vector<int> groupSizes{3};
    std::string negativeSign = "-";
    std::string percentSymbol = "%";
    std::string nanSymbol = "NaN";
    std::string positiveInfinitySymbol = "Infinity";
    std::string negativeInfinitySymbol = "-Infinity";

    // Dates and times.
    std::string amDesignator = "AM";
    std::string pmDesignator = "PM";
    std::string dateSeparator = "/";  ///< what "/" writes in a date-time pattern
    std::string timeSeparator = ":";  ///< what ":" writes in a date-time pattern
    std::string shortDatePattern = "MM/dd/yyyy";
    std::string longDatePattern = "dddd, dd MMMM yyyy";
    std::string shortTimePattern = "HH:mm";
    std::string longTimePattern = "HH:mm:ss";
    std::array<std::string, 12> monthNames{"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
    std::array<std::string, 12> abbreviatedMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    /// Sunday first.
    std::array<std::string, 7> dayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    std::array<std::string, 7> abbreviatedDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

    // Text order (`CompareText`).
    /// Accented letters that sort as letters of their own, right after their base letter
    /// (lower case; the upper case follows), instead of as accented forms of it.
    std::u32string separateLetters;

    /// The invariant culture: stable texts for files, logs of the server and wire formats.
    [[nodiscard]] static const Culture& Invariant() noexcept;

    /// A built-in culture by tag, case-insensitive, "_" accepted for "-" ("" or "invariant" for the
    /// invariant culture); null when there is none of that name. Built-ins live for the process.
    [[nodiscard]] static std::shared_ptr<const Culture> Find(std::string_view name);

    /// The tags of the built-in cultures: "", "en-US", "en-IN", "de-DE", "fr-FR", "es-ES".
    [[nodiscard]] static std::vector<std::string_view> BuiltInNames();

    /// This thread's culture, else the process default ("en-US" unless changed). The reference stays
    /// valid until this thread changes its culture.
    [[nodiscard]] static const Culture& Current() noexcept;

    /// Sets this thread's culture; null returns the thread to the process default.
    static void SetCurrent(std::shared_ptr<const Culture> culture);

    /// Sets the culture of every thread that has none of its own; null restores "en-US". Thread-safe.
    /// Cultures set here are kept for the life of the process, so references to them never dangle.
    static void SetProcessDefault(std::shared_ptr<const Culture> culture);
};

/// Sets this thread's culture for its lifetime and restores the previous one after.
class ScopedCulture final {
public:
    explicit ScopedCulture(std::shared_ptr<const Culture> culture);
    explicit ScopedCulture(Culture culture);
    ~ScopedCulture();
    ScopedCulture(const ScopedCulture&) = delete;
    ScopedCulture& operator=(const ScopedCulture&) = delete;

private:
    std::shared_ptr<const Culture> previous_;
};

}  // namespace base
