#pragma once

#include <base/Json.h>

#include <string_view>

namespace base {

class TextCipher;

/// Which peer an envelope travels to. They differ only when plain: a web body carries the
/// payload's JSON text as a string, a socket payload nests the payload object itself. A plain
/// reply or push is read by handing "Data" on unchanged, so a server writing one nests the
/// content (the Socket form) for both peers.
enum class EnvelopeForm { Web, Socket };

/// Why a checked read refused an envelope.
enum class EnvelopeError { None, NotAnObject, NoData, NotText, NotDecipherable, NotJson };
[[nodiscard]] std::string_view EnvelopeErrorText(EnvelopeError error) noexcept;

/// The content of a checked read; `content` is null unless Ok().
struct EnvelopeContent {
    Json content;
    EnvelopeError error = EnvelopeError::None;
    [[nodiscard]] bool Ok() const noexcept { return error == EnvelopeError::None; }
};

/// The "Data" envelope of every web body and socket payload: {"Data": ...}. A non-null
/// `cipher` means the server is marked encrypted; the pointer is used for the call only.
/// Stateless; callable from any thread (logging goes to the calling thread's sink).
class Envelope final {
public:
    static constexpr std::string_view kDataKey = "Data";

    /// Encrypted: "Data" = cipher Base64 of the payload's compact JSON text (both forms).
    /// Plain web: "Data" = that JSON text as a string. Plain socket: "Data" = the payload.
    /// `ascii` chooses how the JSON text that gets wrapped writes non-ASCII characters.
    [[nodiscard]] static Json Wrap(const Json& payload, EnvelopeForm form, const TextCipher* cipher,
                                   JsonAscii ascii = JsonAscii::Keep);

    /// Reads a reply or push as the client does; never fails towards the caller.
    /// No "Data" (or not an object): logs "Data Not Found " + the envelope's JSON text, with
    /// secrets redacted (web), or "Data Not Found" (socket), and answers the envelope itself.
    /// Plain: the value of "Data" unchanged. Encrypted: the JSON parsed from the decrypted
    /// text of "Data"; a text that does not decrypt (logged), a "Data" that is not a string, or
    /// a decrypted text that is not JSON answers null.
    [[nodiscard]] static Json Unwrap(const Json& envelope, EnvelopeForm form,
                                     const TextCipher* cipher);

    /// Reads what a peer sent where bad input must be refused (the server reading requests).
    /// Encrypted: "Data" must be a string that decrypts to JSON text. Plain: a string "Data" is
    /// parsed as JSON text (the web form, or a socket payload flattened to text); any other
    /// value is the content itself. Logs nothing: the caller reports with its own context.
    [[nodiscard]] static EnvelopeContent UnwrapChecked(const Json& envelope,
                                                       const TextCipher* cipher);
};

}  // namespace base
