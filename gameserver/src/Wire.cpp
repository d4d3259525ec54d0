/*
 * Turns loosely typed JSON request fields into C++ values, and holds the text helpers for e-mail
 * addresses, UTC times and JSON comparison. The field readers share one pattern: a payload that is
 * not an object, a missing key or an unusable value gives nullopt, so a caller tests one result
 * instead of catching exceptions. The functions keep no state between calls.
 */
#include "Wire.h"

#include <base/Text.h>
#include <base/Utf8.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <cstdio>
#include <ctime>

namespace gameserver::wire {

void ReserveKeys(Json& object, std::size_t keys) {
    // A value of another kind is left alone, because get_ref would throw on it.
    if (object.is_object()) object.get_ref<Json::object_t&>().reserve(keys);
}

bool SameJson(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::object: {
            const auto& left = a.get_ref<const Json::object_t&>();
            const auto& right = b.get_ref<const Json::object_t&>();
            if (left.size() != right.size()) return false;
            // One size check bounds both iterators. Members are compared by position, so
            // {"a":1,"b":2} and {"b":2,"a":1} differ.
            for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
                if (l->first != r->first || !SameJson(l->second, r->second)) return false;
            }
            return true;
        }
        case Json::value_t::array: {
            const auto& left = a.get_ref<const Json::array_t&>();
            const auto& right = b.get_ref<const Json::array_t&>();
            if (left.size() != right.size()) return false;
            for (std::size_t i = 0; i < left.size(); ++i) {
                if (!SameJson(left[i], right[i])) return false;
            }
            return true;
        }
        case Json::value_t::number_float: {
            const double l = a.get<double>();
            const double r = b.get<double>();
            // 0.0 == -0.0 holds in C++, yet they print differently, hence the sign test. NaN
            // equals nothing, itself included.
            return l == r && std::signbit(l) == std::signbit(r);
        }
        default: return a == b;
    }
}

std::string TextOf(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // A whole float loses its fraction, so 42.0 gives "42" where dump() would give "42.0". The
        // bound stays below 2^53 (about 9.007e15), up to which a double holds each integer
        // exactly.
        if (std::floor(d) == d && std::fabs(d) < 9.0e15) return std::to_string(static_cast<std::int64_t>(d));
        return value.dump();
    }
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_null()) return {};
    return value.dump();
}

std::optional<std::string> Text(const Json& payload, std::string_view key) {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find(key);
    // Booleans and null are refused here although TextOf could render them. An empty string is
    // present and comes back as "", not nullopt.
    if (it == payload.end() || !(it->is_string() || it->is_number())) return std::nullopt;
    return TextOf(*it);
}

std::optional<std::int64_t> Integer(const Json& payload, std::string_view key) {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find(key);
    if (it == payload.end()) return std::nullopt;
    // This must come before the is_number_integer test, which is also true for unsigned values;
    // 2^63 would then turn negative instead of being refused.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // 7.0 gives 7 and 7.5 gives nullopt. The bound lies under 2^63 (about 9.22e18), beyond
        // which the cast is undefined.
        if (std::floor(d) == d && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
        return std::nullopt;
    }
    if (it->is_string()) {
        const std::string text(base::Trim(it->get<std::string>()));
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole trimmed text must be a number: " 12 " gives 12, while "12abc" stops early and
        // is refused. Overflow shows up in ec.
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return value;
    }
    return std::nullopt;
}

std::optional<bool> Bool(const Json& payload, std::string_view key) {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find(key);
    if (it == payload.end()) return std::nullopt;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        if (text == "true" || text == "True") return true;
        if (text == "false" || text == "False") return false;
    }
    return std::nullopt;
}

std::size_t CodePoints(std::string_view text) { return base::CountCodePoints(text); }

std::string NormaliseEmail(std::string_view email) {
    std::string out(base::Trim(email));
    for (char& c : out) {
        // Changes ASCII letters only, independent of the locale; UTF-8 bytes pass through
        // unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool IsValidEmail(std::string_view email) {
    const std::string text(base::Trim(email));
    if (text.empty() || text.size() > 254) return false;
    const auto at = text.find('@');
    if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos) return false;
    const std::string domain = text.substr(at + 1);
    const auto dot = domain.find('.');
    // Finding a dot proves the domain non-empty, which back() relies on.
    if (dot == std::string::npos || dot == 0 || domain.back() == '.') return false;
    // As unsigned char, bytes from 0x80 up stay above the blank; as signed ones they would be
    // negative and refused.
    for (unsigned char c : text) {
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

std::string IsoUtc(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

std::optional<std::int64_t> ParseIsoUtc(std::string_view text) {
    std::tm tm{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const std::string copy(text);
    // sscanf needs a terminated string, which a string_view does not promise. Whatever follows the
    // seconds, such as "Z" or a fraction, is not examined.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6) {
        return std::nullopt;
    }
    // Second 60 is let through for leap seconds; timegm carries it over, so 23:59:60 becomes
    // 00:00:00 of the next day.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    // tm counts years from 1900 and months from 0, so 2024-03 is stored as 124 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC; mktime would apply the server's time zone.
    return static_cast<std::int64_t>(timegm(&tm));
}

}  // namespace gameserver::wire
