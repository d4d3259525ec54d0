/*
 * Puts a JSON payload under one key of an envelope object and takes it out again, the payload
 * being stored as encrypted JSON text, as plain JSON text or as a nested value. A given cipher
 * decides before the form does, so both sides must agree on its use. Unwrap answers a payload it
 * cannot reach with a fallback value, while UnwrapChecked pairs null with an error that
 * EnvelopeErrorText puts into words.
 */
#include <base/Envelope.h>

#include <base/Log.h>
#include <base/TextCipher.h>

namespace base {
namespace {

constexpr std::string_view kContext = "base.envelope";

}  // namespace

std::string_view EnvelopeErrorText(EnvelopeError error) noexcept {
    switch (error) {
        case EnvelopeError::None:
            return "none";
        case EnvelopeError::NotAnObject:
            return "the envelope is not a JSON object";
        case EnvelopeError::NoData:
            return "the envelope has no \"Data\"";
        case EnvelopeError::NotText:
            return "\"Data\" is not a text";
        case EnvelopeError::NotDecipherable:
            return "\"Data\" does not decrypt";
        case EnvelopeError::NotJson:
            return "\"Data\" does not hold JSON text";
    }
    return "unknown";
}

Json Envelope::Wrap(const Json& payload, EnvelopeForm form, const TextCipher* cipher,
                    JsonAscii ascii) {
    Json envelope = Json::object();
    if (cipher != nullptr) {
        envelope[kDataKey] = cipher->Encrypt(json::Dump(payload, ascii));
    } else if (form == EnvelopeForm::Web) {
        envelope[kDataKey] = json::Dump(payload, ascii);
    } else {
        envelope[kDataKey] = payload;
    }
    return envelope;
}

// The form only chooses what is logged when the key is missing; the envelope itself then comes
// back as the payload.
Json Envelope::Unwrap(const Json& envelope, EnvelopeForm form, const TextCipher* cipher) {
    const Json* data = json::Find(envelope, kDataKey);
    if (data == nullptr) {
        if (form == EnvelopeForm::Web) {
            Log::Info(kContext, "Data Not Found " + RedactSecrets(json::Dump(envelope)));
        } else {
            Log::Info(kContext, "Data Not Found");
        }
        return envelope;
    }
    // Without a cipher the value comes back as it is; text is not parsed here, as it is in
    // UnwrapChecked.
    if (cipher == nullptr) return *data;
    if (!data->is_string()) {
        // Read as the empty text, which holds no JSON; said once so the null is explained.
        Log::Warning(kContext, "\"Data\" is not a text; read as null");
        return nullptr;
    }
    return json::Parse(cipher->DecryptOr(data->get_ref<const std::string&>(), ""));
}

EnvelopeContent Envelope::UnwrapChecked(const Json& envelope, const TextCipher* cipher) {
    if (!envelope.is_object()) return {nullptr, EnvelopeError::NotAnObject};
    const Json* data = json::Find(envelope, kDataKey);
    if (data == nullptr) return {nullptr, EnvelopeError::NoData};
    // Without a cipher, a value that is not text already is the payload; text goes on to be
    // parsed.
    if (cipher == nullptr && !data->is_string()) return {*data, EnvelopeError::None};
    if (!data->is_string()) return {nullptr, EnvelopeError::NotText};

    const auto& text = data->get_ref<const std::string&>();
    std::optional<std::string> plain;
    if (cipher != nullptr) {
        plain = cipher->Decrypt(text);
        if (!plain) return {nullptr, EnvelopeError::NotDecipherable};
    }
    // plain is empty only when no cipher was given, since a failed decryption has returned by now.
    auto content = json::TryParse(plain ? *plain : text);
    if (!content) return {nullptr, EnvelopeError::NotJson};
    return {std::move(*content), EnvelopeError::None};
}

}  // namespace base
