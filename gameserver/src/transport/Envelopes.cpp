#include "transport/Envelopes.h"

#include <base/Json.h>

#include <algorithm>

namespace gameserver::transport {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string FormDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> FormField(std::string_view body, std::string_view name) {
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        const std::size_t equals = pair.find('=');
        if (FormDecode(pair.substr(0, equals)) == name) {
            return equals == std::string_view::npos ? std::string() : FormDecode(pair.substr(equals + 1));
        }
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::string RestorePlus(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '+');
    return text;
}

std::optional<Json> OpenEnvelope(const Json& envelope, const base::TextCipher& cipher, std::string& why) {
    base::EnvelopeContent opened = base::Envelope::UnwrapChecked(envelope, &cipher);
    if (!opened.Ok()) {
        why = std::string(base::EnvelopeErrorText(opened.error));
        return std::nullopt;
    }
    return std::move(opened.content);
}

Json SealEnvelope(const Json& value, const base::TextCipher& cipher) {
    return base::Envelope::Wrap(value, base::EnvelopeForm::Socket, &cipher, base::JsonAscii::Escape);
}

std::string SealEnvelopeText(const Json& value, const base::TextCipher& cipher) {
    return base::json::Dump(SealEnvelope(value, cipher), base::JsonAscii::Escape);
}

}  // namespace gameserver::transport
