/*
 * Holds the built-in cultures and decides which one applies to the calling thread. The built-ins
 * are created once, on first use, and are immutable afterwards, so they can be shared between
 * threads without locks. Current() looks at the thread's own culture, then at the process default,
 * then falls back to en-US. ScopedCulture swaps the thread's culture for the length of a scope,
 * and replaced process defaults are kept alive because callers hold plain references to them.
 */
#include <base/Culture.h>

#include <atomic>
#include <mutex>

namespace base {
namespace {

// Built-in cultures follow the common locale data of each place. Separators and designators that
// are not plain ASCII are written as UTF-8 escapes so the tables stay readable in any editor.
constexpr const char* kNarrowNoBreakSpace = "\xE2\x80\xAF";
// Needed in two bytes because U+00A0 lies outside ASCII; the date parser recognises the same two
// bytes as a blank.
constexpr const char* kNoBreakSpace = "\xC2\xA0";
constexpr const char* kInfinity = "\xE2\x88\x9E";

Culture MakeInvariant() { return Culture{}; }

Culture MakeEnUs() {
    Culture c;
    c.name = "en-US";
    c.positiveInfinitySymbol = kInfinity;
    c.negativeInfinitySymbol = std::string("-") + kInfinity;
    c.shortDatePattern = "M/d/yyyy";
    c.longDatePattern = "dddd, MMMM d, yyyy";
    c.shortTimePattern = "h:mm tt";
    c.longTimePattern = "h:mm:ss tt";
    return c;
}

Culture MakeEnIn() {
    // Starts from en-US, so whatever is not overwritten below, such as the infinity symbols and
    // the time patterns, is inherited; a change to en-US shows up here too.
    Culture c = MakeEnUs();
    c.name = "en-IN";
    c.groupSizes = {3, 2};  // lakh and crore grouping: 12,34,567
    c.amDesignator = "am";
    c.pmDesignator = "pm";
    c.shortDatePattern = "dd/MM/yyyy";
    c.longDatePattern = "dddd, d MMMM, yyyy";
    return c;
}

Culture MakeDeDe() {
    Culture c;
    c.name = "de-DE";
    c.decimalSeparator = ",";
    c.groupSeparator = ".";
    c.positiveInfinitySymbol = kInfinity;
    c.negativeInfinitySymbol = std::string("-") + kInfinity;
    c.dateSeparator = ".";
    c.shortDatePattern = "dd.MM.yyyy";
    // The dot after d is no format specifier, so it is copied as text without quotes.
    c.longDatePattern = "dddd, d. MMMM yyyy";
    c.monthNames = {"Januar", "Februar", "M\xC3\xA4rz",  "April",   "Mai",      "Juni",
                    "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    c.abbreviatedMonthNames = {"Jan.", "Feb.", "M\xC3\xA4rz", "Apr.", "Mai", "Juni",
                               "Juli", "Aug.", "Sept.",       "Okt.", "Nov.", "Dez."};
    c.dayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    c.abbreviatedDayNames = {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
    return c;
}

Culture MakeFrFr() {
    Culture c;
    c.name = "fr-FR";
    c.decimalSeparator = ",";
    c.groupSeparator = kNarrowNoBreakSpace;
    c.positiveInfinitySymbol = kInfinity;
    c.negativeInfinitySymbol = std::string("-") + kInfinity;
    c.shortDatePattern = "dd/MM/yyyy";
    c.longDatePattern = "dddd d MMMM yyyy";
    // The literal for December is split after \xA9 because a hex escape takes in every hex digit
    // that follows, and the c and e of "cembre" are hex digits.
    c.monthNames = {"janvier", "f\xC3\xA9vrier", "mars",      "avril",   "mai",      "juin",
                    "juillet", "ao\xC3\xBBt",    "septembre", "octobre", "novembre", "d\xC3\xA9" "cembre"};
    c.abbreviatedMonthNames = {"janv.", "f\xC3\xA9vr.", "mars",  "avr.", "mai",  "juin",
                               "juil.", "ao\xC3\xBBt",  "sept.", "oct.", "nov.", "d\xC3\xA9" "c."};
    c.dayNames = {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
    c.abbreviatedDayNames = {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};
    return c;
}

Culture MakeEsEs() {
    Culture c;
    c.name = "es-ES";
    // The entry must be lower case, since collation lowers a letter before looking it up. Letter
    // weights are two apart: n has offset 26 and o has 28, so this letter gets 27 and sorts
    // between them.
    c.separateLetters.push_back(U'\u00F1');  // n with tilde is a letter of its own after n
    c.decimalSeparator = ",";
    c.groupSeparator = ".";
    c.positiveInfinitySymbol = kInfinity;
    c.negativeInfinitySymbol = std::string("-") + kInfinity;
    c.amDesignator = std::string("a.") + kNoBreakSpace + "m.";
    c.pmDesignator = std::string("p.") + kNoBreakSpace + "m.";
    c.shortDatePattern = "dd/MM/yyyy";
    // The word de is quoted because a bare d would be replaced by the day number.
    c.longDatePattern = "dddd, d 'de' MMMM 'de' yyyy";
    c.shortTimePattern = "H:mm";
    c.longTimePattern = "H:mm:ss";
    c.monthNames = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                    "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
    c.abbreviatedMonthNames = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sept", "oct", "nov", "dic"};
    // Split for the same reason as the French December: b, a and d are hex digits.
    c.dayNames = {"domingo", "lunes", "martes", "mi\xC3\xA9rcoles", "jueves", "viernes", "s\xC3\xA1" "bado"};
    c.abbreviatedDayNames = {"dom", "lun", "mar", "mi\xC3\xA9", "jue", "vie", "s\xC3\xA1" "b"};
    return c;
}

struct BuiltIns {
    std::vector<std::shared_ptr<const Culture>> all;
    BuiltIns() {
        // The order is fixed: Invariant() reads index 0 and EnUs() reads index 1, so new cultures
        // belong at the end.
        for (Culture (*make)() : {MakeInvariant, MakeEnUs, MakeEnIn, MakeDeDe, MakeFrFr, MakeEsEs}) {
            all.push_back(std::make_shared<const Culture>(make()));
        }
    }
};

const BuiltIns& BuiltInCultures() {
    // A function-local static is initialised exactly once even when several threads arrive
    // together, and it works during the start-up of other static objects.
    static const BuiltIns builtIns;
    return builtIns;
}

const Culture& EnUs() { return *BuiltInCultures().all[1]; }

char AsciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares tags without regard to ASCII case and treats '_' like '-', so "en_us" matches "en-US".
// Lengths must agree, so "en" does not match "en-US".
bool SameTag(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == '_' ? '-' : AsciiLower(a[i]);
        char y = b[i] == '_' ? '-' : AsciiLower(b[i]);
        if (x != y) return false;
    }
    return true;
}

std::mutex& ProcessMutex() {
    static std::mutex mutex;
    return mutex;
}

// Every culture ever made the process default stays here, so a reference handed out by Current()
// outlives any later change of the default.
std::vector<std::shared_ptr<const Culture>>& RetainedDefaults() {
    static std::vector<std::shared_ptr<const Culture>> retained;
    return retained;
}

// Atomic so that Current() can read the default without taking the mutex; null means that none is
// set.
std::atomic<const Culture*> processDefault{nullptr};

thread_local std::shared_ptr<const Culture> threadCulture;

}  // namespace

const Culture& Culture::Invariant() noexcept { return *BuiltInCultures().all[0]; }

// An unknown name gives null rather than a fallback, so the caller decides what to use instead.
std::shared_ptr<const Culture> Culture::Find(std::string_view name) {
    if (SameTag(name, "invariant")) return BuiltInCultures().all[0];
    for (const auto& culture : BuiltInCultures().all) {
        if (SameTag(name, culture->name)) return culture;
    }
    return nullptr;
}

// The views point into the static built-ins and stay valid until those are destroyed at exit.
std::vector<std::string_view> Culture::BuiltInNames() {
    std::vector<std::string_view> names;
    for (const auto& culture : BuiltInCultures().all) names.emplace_back(culture->name);
    return names;
}

// A reference to the thread's own culture lasts only while someone owns that culture, so do not
// keep it across a SetCurrent or the end of a ScopedCulture.
const Culture& Culture::Current() noexcept {
    if (threadCulture) return *threadCulture;
    // Acquire pairs with the release store in SetProcessDefault, so a thread that sees the pointer
    // also sees the finished culture behind it.
    const Culture* fallback = processDefault.load(std::memory_order_acquire);
    return fallback != nullptr ? *fallback : EnUs();
}

void Culture::SetCurrent(std::shared_ptr<const Culture> culture) { threadCulture = std::move(culture); }

void Culture::SetProcessDefault(std::shared_ptr<const Culture> culture) {
    // Guards the retained list and keeps two setters from interleaving; readers never take this
    // lock.
    std::lock_guard lock(ProcessMutex());
    if (!culture) {
        processDefault.store(nullptr, std::memory_order_release);
        return;
    }
    // Retained before it is published, so no reader can get a pointer that nobody owns. Passing
    // null clears the default but releases nothing from the list.
    RetainedDefaults().push_back(culture);
    processDefault.store(culture.get(), std::memory_order_release);
}

// The thread's earlier culture, possibly null, is parked in previous_ and put back by the
// destructor, so scopes must end in reverse order on the thread that opened them.
ScopedCulture::ScopedCulture(std::shared_ptr<const Culture> culture) : previous_(std::move(threadCulture)) {
    threadCulture = std::move(culture);
}

ScopedCulture::ScopedCulture(Culture culture) : ScopedCulture(std::make_shared<const Culture>(std::move(culture))) {}

ScopedCulture::~ScopedCulture() { threadCulture = std::move(previous_); }

}  // namespace base
