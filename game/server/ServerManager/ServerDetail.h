#pragma once

#include <base/Bytes.h>
#include <base/Json.h>
#include <base/TextCipher.h>

#include <string>
#include <string_view>

namespace game {

/// One server the build knows: its three base addresses, its switches and its two keys,
/// stored enciphered and opened on every call.
class ServerDetail final {
public:
    std::string serverName;
    /// Base of the web service; a request's URL is this text followed directly by the path.
    std::string serverBaseUrl;
    std::string socketServerURL;
    /// Web bodies and socket payloads of this server are enciphered inside their envelope.
    bool isEncrepted = true;
    /// Base of the bundle store; the download path is appended directly.
    std::string assetBundleUploadBaseURL;
    bool enableAnalytics = false;
    base::Bytes encryptionKeyData;
    base::Bytes assetBundleAPIKeyData;

    /// The salt that opens the stored keys: the setting "encryptionSalt" (environment
    /// SQUADFALL_ENCRYPTION_SALT, else the field of Resources/BuildSettings.json in the content
    /// folder). Read once per content folder on this thread; "" when neither gives one (logged).
    [[nodiscard]] static const std::string& encryptionSalt();
    static constexpr std::string_view kSaltEnvironment = "SQUADFALL_ENCRYPTION_SALT";
    static constexpr std::string_view kBuildSettingsFile = "BuildSettings.json";

    /// The server key text: the "APIKEY" header and the pass text of the app-wide cipher.
    /// "" (logged) when the stored bytes do not open with the salt.
    [[nodiscard]] std::string GetEncryptionKey() const;
    /// The bundle-store key text ("X-Api-Key"); "" (logged) when it does not open.
    [[nodiscard]] std::string GetAssetBundleAPIKey() const;

    /// AES-256-CBC-PKCS7 with the salt's key and a zero vector, UTF-8 text. Answers "" and
    /// logs an error when the bytes do not open (a wrong salt or damaged bytes).
    [[nodiscard]] static std::string DecryptStringFromBytes(base::ByteView encryptedBytes,
                                                            std::string_view salt);
    /// The exact inverse, for authoring the stored bytes.
    [[nodiscard]] static base::Bytes EncryptStringToBytes(std::string_view plainText,
                                                          std::string_view salt);
    /// SHA-256 of the salt's UTF-8 bytes: the 32-byte AES key.
    [[nodiscard]] static base::TextCipher::Key GenerateKeyFromSalt(std::string_view salt);

    /// Reads one entry of the settings document: the fields by name, the key bytes as
    /// Base64 texts. Missing fields keep their defaults; bad ones are logged.
    [[nodiscard]] static ServerDetail FromJson(const base::Json& entry);
};

}  // namespace game
