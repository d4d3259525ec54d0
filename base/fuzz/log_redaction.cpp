// The log redactor: whatever the rest of a line holds, no planted secret survives. The input
// picks the line's shape (JSON, JSON held in a JSON string, a form body, header lines), the
// secret's field name and how it is held (text, object, array); the rest of it is the other
// fields' text, as hostile as it likes.
#include <base/Json.h>
#include <base/Log.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::string_view kSecret = "Q7plantedZ9";

std::string FormEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string Dump(const base::Json& value) { return value.dump(-1, ' ', false, base::Json::error_handler_t::replace); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t shape = data[0];
    const std::uint8_t pick = data[1];
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (text.find(kSecret) != std::string::npos) return 0;  // the secret is only where it is planted
    static constexpr const char* kNames[] = {"Password", "LoginToken", "authorization", "APIKEY",
                                             "RelayTicket", "NotificationId", "api_key", "pwd"};
    const std::string name = kNames[pick % std::size(kNames)];
    base::Json held;
    switch ((pick >> 3) % 3) {
    case 0: held = std::string(kSecret); break;
    case 1: held = base::Json{{"scheme", text}, {"value", std::string(kSecret)}}; break;
    default: held = base::Json::array({text, std::string(kSecret), base::Json{{"t", text}}}); break;
    }
    base::Json object = base::Json::object();
    if ((pick >> 5) & 1) object[name] = held;
    object["nickName"] = text;
    object[text.empty() ? std::string("k") : text] = "v";
    object[name] = held;
    object["tail"] = text;

    std::string line;
    switch (shape % 4) {
    case 0: line = Dump(object); break;
    case 1: line = Dump(base::Json{{"Data", Dump(object)}, {"Note", text}}); break;
    case 2: line = "UserId=" + FormEncode(text) + "&" + name + "=" + std::string(kSecret) + "&Name=" + FormEncode(text); break;
    default: line = "POST /api/x " + FormEncode(text) + "\r\n" + name + ": " + std::string(kSecret) + "\r\nHost: " + FormEncode(text); break;
    }
    const std::string redacted = base::RedactSecrets(line);
    if (redacted.find(kSecret) != std::string::npos) {
        std::fprintf(stderr, "a planted secret survived redaction:\n%s\n->\n%s\n", line.c_str(), redacted.c_str());
        std::abort();
    }
    return 0;
}
