#pragma once

#include <gameserver/Reply.h>

#include <base/Envelope.h>
#include <base/TextCipher.h>

#include <optional>
#include <string>
#include <string_view>

/// The wire forms the transport reads and writes around the core: form bodies, enciphered
/// envelopes in, pure-ASCII enciphered envelopes out.
namespace gameserver::transport {

/// The value of one field of a URL-encoded form body ("+" and %XX decoded), or nullopt when
/// the field is missing. The first occurrence wins.
[[nodiscard]] std::optional<std::string> FormField(std::string_view body, std::string_view name);

/// The "Data" text of a web form as an envelope text: Base64 never holds blanks, so a blank is
/// a "+" that an encoder left unescaped and the form decoding turned into a space.
[[nodiscard]] std::string RestorePlus(std::string text);

/// What the JSON of one request may hold, checked on its text before anything is built:
/// building an object is quadratic in its keys, so a hostile body must never reach the parser.
inline constexpr std::size_t kMaxRequestDepth = 32;
inline constexpr std::size_t kMaxRequestKeysPerObject = 256;
inline constexpr std::size_t kMaxRequestValues = 50000;

/// Whether JSON text stays inside the request limits above. Linear in the text, builds nothing.
[[nodiscard]] bool FitsRequestLimits(std::string_view text) noexcept;

/// Opens a request envelope ({"Data": "<Base64>"}) with the server's cipher. nullopt (with
/// `why` set) when it is not an object with a "Data" text that deciphers to JSON within the
/// request limits.
[[nodiscard]] std::optional<Json> OpenEnvelope(const Json& envelope, const base::TextCipher& cipher, std::string& why);
/// The same for the "Data" text itself.
[[nodiscard]] std::optional<Json> OpenEnvelopeData(std::string_view data, const base::TextCipher& cipher,
                                                   std::string& why);

/// The reply as the object the envelope carries, the same keys in the same order as
/// `Reply::ToJson`, its content moved rather than copied.
[[nodiscard]] Json TakeReplyJson(Reply reply);

/// {"Data": "<Base64 of the cipher of value's JSON text>"}, the JSON text written with every
/// non-ASCII character as a \u escape.
[[nodiscard]] Json SealEnvelope(const Json& value, const base::TextCipher& cipher);
/// The same, as the JSON text of an HTTP body.
[[nodiscard]] std::string SealEnvelopeText(const Json& value, const base::TextCipher& cipher);

}  // namespace gameserver::transport
