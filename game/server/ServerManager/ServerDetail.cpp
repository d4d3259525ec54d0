/*
 * Turns a server entry of the settings document into a ServerDetail and opens its two stored keys
 * on request. FromJson copies the fields and keeps the keys as enciphered bytes; the salt plays no
 * part until a getter is called. A getter takes the salt from encryptionSalt(), hashes it to a
 * cipher key and deciphers the bytes, so a wrong salt shows up there and not while the entry is
 * read. The salt is cached per thread and content folder.
 */
#include <game/server/ServerManager/ServerDetail.h>

#include <base/Base64.h>
#include <base/Crypto.h>
#include <base/Log.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace game {
namespace {

constexpr std::string_view kContext = "game.server";
constexpr std::size_t kSaltLength = 50;

// The environment wins over the file, which is then not opened at all. A variable that is set but
// empty counts as unset.
std::string ReadSalt() {
    if (const char* fromEnvironment = std::getenv(std::string(ServerDetail::kSaltEnvironment).c_str());
        fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return fromEnvironment;
    }
    const std::filesystem::path path =
        engine::App::ContentFolder() / "Resources" / std::string(ServerDetail::kBuildSettingsFile);
    const engine::FileResult<std::string> text = engine::Files::ReadAllText(path);
    if (!text) {
        base::Log::Error(kContext, "no encryption salt: set " + std::string(ServerDetail::kSaltEnvironment) +
                                       " or \"encryptionSalt\" in " + path.string() + " (" + text.error + ")");
        return {};
    }
    const base::Json settings = base::json::Parse(text.value);
    std::string salt = base::json::GetText(settings, "encryptionSalt");
    if (salt.empty()) base::Log::Error(kContext, "no \"encryptionSalt\" in " + path.string());
    return salt;
}

// Warns without rejecting: the salt is used as it stands. An empty one passes silently because
// ReadSalt has already logged it. 50 hex digits pass; 49 digits, or 50 characters with a 'g' among
// them, warn.
void WarnOnOddSalt(std::string_view salt) {
    // std::isxdigit is undefined for negative values, hence the unsigned char parameter.
    const bool hex = std::all_of(salt.begin(), salt.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!salt.empty() && (salt.size() != kSaltLength || !hex)) {
        base::Log::Warning(kContext, "the encryption salt is not 50 hexadecimal characters; stored keys may not open");
    }
}

// A missing field, a wrong type and bad Base64 all give empty bytes; the missing field is the one
// case that is not logged.
base::Bytes ReadKeyBytes(const base::Json& entry, std::string_view field) {
    const base::Json* value = base::json::Find(entry, field);
    if (value == nullptr) return {};
    if (!value->is_string()) {
        base::Log::Error(kContext, "server entry field \"" + std::string(field) + "\" is not Base64 text; ignored");
        return {};
    }
    std::optional<base::Bytes> bytes = base::Base64Decode(value->get_ref<const std::string&>(), base::Base64Spaces::Skip);
    if (!bytes) {
        base::Log::Error(kContext, "server entry field \"" + std::string(field) + "\" is not Base64; ignored");
        return {};
    }
    return std::move(*bytes);
}

// No conversion is tried: a 1 or a quoted "true" gives the fallback and a warning.
bool ReadBool(const base::Json& entry, std::string_view field, bool fallback) {
    const base::Json* value = base::json::Find(entry, field);
    if (value == nullptr) return fallback;
    if (!value->is_boolean()) {
        base::Log::Warning(kContext, "server entry field \"" + std::string(field) + "\" is not a boolean; default kept");
        return fallback;
    }
    return value->get<bool>();
}

}  // namespace

const std::string& ServerDetail::encryptionSalt() {
    struct Cache {
        std::filesystem::path contentFolder;
        std::string salt;
        bool loaded = false;
    };
    // One cache per thread, so no lock is needed. Callers get a reference into it, and its text
    // changes if this thread later asks under another content folder.
    thread_local Cache cache;
    const std::filesystem::path& folder = engine::App::ContentFolder();
    if (!cache.loaded || cache.contentFolder != folder) {
        cache.contentFolder = folder;
        cache.salt = ReadSalt();
        // Set even when the salt came back empty, so a failed read is logged once and not on every
        // key access. A variable or file changed later under the same folder goes unnoticed.
        cache.loaded = true;
        WarnOnOddSalt(cache.salt);
    }
    return cache.salt;
}

std::string ServerDetail::GetEncryptionKey() const {
    return DecryptStringFromBytes(encryptionKeyData, encryptionSalt());
}

std::string ServerDetail::GetAssetBundleAPIKey() const {
    return DecryptStringFromBytes(assetBundleAPIKeyData, encryptionSalt());
}

base::TextCipher::Key ServerDetail::GenerateKeyFromSalt(std::string_view salt) {
    base::TextCipher::Key key{};
    const base::Bytes digest = base::Sha256(salt);
    // The digest is 32 bytes whatever the salt's length, so it fills the key exactly. The min
    // keeps the copy inside both buffers should the key size ever change.
    std::copy_n(digest.begin(), std::min(digest.size(), key.size()), key.begin());
    return key;
}

std::string ServerDetail::DecryptStringFromBytes(base::ByteView encryptedBytes, std::string_view salt) {
    const base::TextCipher cipher = base::TextCipher::FromKey(GenerateKeyFromSalt(salt));
    std::optional<base::Bytes> plain = cipher.DecryptBytes(encryptedBytes);
    // A key that deciphers to empty text also gives "", but without this log line.
    if (!plain) {
        base::Log::Error(kContext, "a stored server key does not open with the encryption salt (wrong salt or damaged "
                                   "bytes); answering an empty key");
        return {};
    }
    return base::ToText(*plain);
}

// Shares GenerateKeyFromSalt with decryption; a changed derivation would leave bytes already
// stored unreadable.
base::Bytes ServerDetail::EncryptStringToBytes(std::string_view plainText, std::string_view salt) {
    return base::TextCipher::FromKey(GenerateKeyFromSalt(salt)).EncryptBytes(base::AsBytes(plainText));
}

ServerDetail ServerDetail::FromJson(const base::Json& entry) {
    ServerDetail detail;
    if (!entry.is_object()) {
        base::Log::Error(kContext, "a server entry is not an object; using an empty entry");
        return detail;
    }
    detail.serverName = base::json::GetText(entry, "serverName");
    detail.serverBaseUrl = base::json::GetText(entry, "serverBaseUrl");
    detail.socketServerURL = base::json::GetText(entry, "socketServerURL");
    // The fallbacks repeat the member initialisers in the class, so change both together: an entry
    // without the switches counts as enciphered, with analytics off.
    detail.isEncrepted = ReadBool(entry, "isEncrepted", true);
    detail.assetBundleUploadBaseURL = base::json::GetText(entry, "assetBundleUploadBaseURL");
    detail.enableAnalytics = ReadBool(entry, "enableAnalytics", false);
    detail.encryptionKeyData = ReadKeyBytes(entry, "encryptionKeyData");
    detail.assetBundleAPIKeyData = ReadKeyBytes(entry, "assetBundleAPIKeyData");
    return detail;
}

}  // namespace game
