#pragma once

#include <gameserver/Reply.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gameserver::wire {

/// Lenient readers of request fields: the client writes enums as numbers (names accepted),
/// ids as strings; numbers sent as text are accepted too. Missing or ill-typed gives nullopt.
[[nodiscard]] std::optional<std::string> Text(const Json& payload, std::string_view key);
[[nodiscard]] std::optional<std::int64_t> Integer(const Json& payload, std::string_view key);
[[nodiscard]] std::optional<bool> Bool(const Json& payload, std::string_view key);
/// A text value of any JSON scalar (ids that arrive as numbers keep their digits).
[[nodiscard]] std::string TextOf(const Json& value);

/// Characters (UTF-8 code points) of a text.
[[nodiscard]] std::size_t CodePoints(std::string_view text);
/// Lower-cased, trimmed e-mail address.
[[nodiscard]] std::string NormaliseEmail(std::string_view email);
/// A plausible address: one "@", a non-empty local part, a dotted domain, no blanks.
[[nodiscard]] bool IsValidEmail(std::string_view email);

/// Makes room for `keys` members of a JSON object before they are added one by one: growing
/// it copies every member already in it (its members cannot be moved), the profile's look too.
void ReserveKeys(Json& object, std::size_t keys);

/// True when both values would be written as the same text: the same kinds (an integer is not
/// a float, 0.0 is not -0.0), members in the same order, the same values.
[[nodiscard]] bool SameJson(const Json& a, const Json& b);

/// Unix seconds and the ISO 8601 UTC text "yyyy-MM-ddTHH:mm:ssZ".
[[nodiscard]] std::string IsoUtc(std::int64_t unixSeconds);
[[nodiscard]] std::optional<std::int64_t> ParseIsoUtc(std::string_view text);

}  // namespace gameserver::wire
