/*
 * Translates between wire text and the Json values the server works with. Inbound, a form field or
 * a JSON envelope yields the "Data" text, which is deciphered, measured against the request limits
 * and only then parsed. Outbound, a reply becomes a Json object that is wrapped and enciphered.
 * The functions keep no state between calls, and the opening ones report failure through nullopt
 * plus a reason in `why`.
 */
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
        // Names are decoded before the comparison, so an escaped spelling of a name matches too.
        // In "a=1&b" the field b has no "=" and gives an empty string, not nullopt.
        if (base::FormDecode(pair.substr(0, equals)) == name) {
            return equals == std::string_view::npos ? std::string() : base::FormDecode(pair.substr(equals + 1));
        }
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// Replaces every blank, so use it on Base64 text only: "ab cd" becomes "ab+cd".
std::string RestorePlus(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '+');
    return text;
}

bool FitsRequestLimits(std::string_view text) noexcept {
    // Indexed by depth from 1 to kMaxRequestDepth; slot 0 stands for text outside any container,
    // hence the extra element.
    std::size_t keys[kMaxRequestDepth + 1] = {};
    bool isObject[kMaxRequestDepth + 1] = {};
    std::size_t depth = 0;
    std::size_t values = 1;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // An escaped character never ends the string: in "a\\" the second backslash is
            // consumed as escaped, so the quote after it closes.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '{':
        case '[':
            if (++depth > kMaxRequestDepth) return false;
            // A sibling container at the same depth may have left its count here.
            keys[depth] = 0;
            isObject[depth] = c == '{';
            break;
        case '}':
        case ']':
            // Keeps the unsigned depth from wrapping on a stray closer; matching brackets is left
            // to the parser.
            if (depth > 0) --depth;
            break;
        case ':':
            if (depth > 0 && isObject[depth] && ++keys[depth] > kMaxRequestKeysPerObject) return false;
            break;
        case ',':
            // Commas over the whole text plus one: [1,2,3] counts as 3, and the 50000th comma is
            // refused.
            if (++values > kMaxRequestValues) return false;
            break;
        default: break;
        }
    }
    return true;
}

std::optional<Json> OpenEnvelopeData(std::string_view data, const base::TextCipher& cipher, std::string& why) {
    std::optional<std::string> plain = cipher.Decrypt(data);
    if (!plain) {
        why = std::string(base::EnvelopeErrorText(base::EnvelopeError::NotDecipherable));
        return std::nullopt;
    }
    if (!FitsRequestLimits(*plain)) {
        why = "more keys, values or nesting than a request may hold";
        return std::nullopt;
    }
    std::optional<Json> content = base::json::TryParse(*plain);
    if (!content) why = std::string(base::EnvelopeErrorText(base::EnvelopeError::NotJson));
    return content;
}

std::optional<Json> OpenEnvelope(const Json& envelope, const base::TextCipher& cipher, std::string& why) {
    const Json* data = envelope.is_object() ? base::json::Find(envelope, "Data") : nullptr;
    if (data == nullptr || !data->is_string()) {
        why = std::string(base::EnvelopeErrorText(!envelope.is_object() ? base::EnvelopeError::NotAnObject
                                                  : data == nullptr      ? base::EnvelopeError::NoData
                                                                         : base::EnvelopeError::NotText));
        return std::nullopt;
    }
    return OpenEnvelopeData(data->get_ref<const std::string&>(), cipher, why);
}

// Takes the reply by value so its strings and content can be moved out; pass a temporary or a
// moved reply to avoid a copy.
Json TakeReplyJson(Reply reply) {
    Json out = Json::object();
    out["StatusCode"] = reply.statusCode;
    out["Message"] = std::move(reply.message);
    out["Content"] = std::move(reply.content);
    return out;
}

Json SealEnvelope(const Json& value, const base::TextCipher& cipher) {
    return base::Envelope::Wrap(value, base::EnvelopeForm::Socket, &cipher, base::JsonAscii::Escape);
}

std::string SealEnvelopeText(const Json& value, const base::TextCipher& cipher) {
    return base::json::Dump(SealEnvelope(value, cipher), base::JsonAscii::Escape);
}

}  // namespace gameserver::transport
