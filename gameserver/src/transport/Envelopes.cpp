#include "transport/Envelopes.h"

#include <base/FormDecode.h>
#include <base/Json.h>

#include <algorithm>

namespace gameserver::transport {

std::optional<std::string> FormField(std::string_view body, std::string_view name) {
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        const std::size_t equals = pair.find('=');
        if (base::FormDecode(pair.substr(0, equals)) == name) {
            return equals == std::string_view::npos ? std::string() : base::FormDecode(pair.substr(equals + 1));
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
