#pragma once

#include <base/Json.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace game {

/// Shared helpers of the game: the "Data" envelope of web and socket messages, Base64 forms
/// of JSON, and text helpers. Stateless; main loop only (the envelope reads the current
/// server's switch and the app-wide cipher of this client thread).
class ExtentionMethods final {
public:
    ExtentionMethods() = delete;

    /// The envelope of a web request body: "Data" is the cipher text of the payload's JSON
    /// text when the current server is encrypted, else that JSON text as a string.
    [[nodiscard]] static base::Json EncryptAPISendJson(const base::Json& payload);
    /// The envelope of a socket emit: the cipher text as above, else the payload nested.
    [[nodiscard]] static base::Json EncryptEventSendJson(const base::Json& payload);
    /// The content of a web reply. No "Data": logs "Data Not Found " + the reply's JSON and
    /// answers the reply itself. Plain server: "Data" unchanged. Encrypted: the JSON of the
    /// decrypted text; a text that does not decrypt (logged) or is not JSON answers null.
    [[nodiscard]] static base::Json DecryptAPIResponceJson(const base::Json& reply);
    /// The same for a socket acknowledgement item or push; the missing field logs "Data Not Found".
    [[nodiscard]] static base::Json DecryptEventResponceJson(const base::Json& reply);

    /// Base64 of the UTF-8 bytes of the value's compact JSON text.
    [[nodiscard]] static std::string JsonObjectToBase64(const base::Json& value);
    /// The JSON parsed from Base64 of JSON text; null (logged) when it is not Base64.
    [[nodiscard]] static base::Json Base64ToJsonObject(std::string_view base64);

    /// Amounts in lakh and crore: "99,999", "2.5 L", "3 L", "1.2 Cr".
    [[nodiscard]] static std::string ToShortAmount(std::int64_t amount);
    /// "1d 1h 1m 1s": each part a plain integer; every part but the seconds ends in a blank.
    [[nodiscard]] static std::string TimeString(std::int64_t sec, bool isSecondsInclude);
    [[nodiscard]] static std::string TimeString(double sec, bool isSecondsInclude);
    /// Minutes and seconds as "mm:ss"; hours are dropped.
    [[nodiscard]] static std::string TimeOnlyString(double t, bool ignoreNagetive);
    /// How long ago `time` was, from the clock's now ("about 3 hours ago").
    [[nodiscard]] static std::string TimeAgo(std::chrono::system_clock::time_point time);
    /// As above from a given now.
    [[nodiscard]] static std::string TimeAgo(std::chrono::system_clock::time_point time,
                                             std::chrono::system_clock::time_point now);
    /// Greedy word wrap at single blanks; every line keeps the blank after its last word.
    /// Widths count characters (code points), not bytes.
    [[nodiscard]] static std::string WrapText(std::string_view sentence, int columnWidth);
    /// The text with its first character upper-cased (ASCII letters only).
    [[nodiscard]] static std::string ToFirstUpper(std::string_view s);
    /// Upper-case words with an enlarged first letter: "<size=150%>H</size>ELLO".
    [[nodiscard]] static std::string ToTitleCase(std::string_view text, int sizePercent);
    /// The English ordinal suffix only: "st", "nd", "rd" or "th".
    [[nodiscard]] static std::string ToOrdinal(std::int64_t value);
    /// The text before the first white space.
    [[nodiscard]] static std::string getShortName(std::string_view name);
    /// True when every character is of [A-Za-z0-9 .,-=+(){}[]\] (",-=" is the range from the
    /// comma to the equals sign); true for the empty text.
    [[nodiscard]] static bool IsEnglish(std::string_view text);
    [[nodiscard]] static std::string GetEnglish(std::string_view text);
    /// Whether the whole text is an e-mail address (word characters are ASCII). Texts longer
    /// than an address can be (254) are refused without running the pattern.
    [[nodiscard]] static bool IsValidEmail(std::string_view email);
    [[nodiscard]] static bool IsNullOrEmpty(std::string_view text) noexcept { return text.empty(); }
    /// "0" + every digit of the text and its first point, read as a float: "1.10.3" is 1.103.
    /// 0 when that does not read (logged "Convert To Num Failed : " + text).
    [[nodiscard]] static float ConvertToNum(std::string_view text);
};

}  // namespace game
