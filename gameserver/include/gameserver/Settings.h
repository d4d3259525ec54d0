#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gameserver {

/// The source tree's content folder, found as the client finds it: the first folder upwards
/// from the executable that holds content/ beside a CMakeLists.txt, else the content folder of
/// the tree this server was built from.
[[nodiscard]] std::string DefaultContentDir();

/// Every setting of the server, with the built-in defaults a fresh checkout runs with.
/// Sources, later ones winning: these defaults, the JSON config file (`--config`), the
/// environment (`SQUADFALL_` + the key in upper case), then command-line flags
/// (`--key value` or `--key=value`, dashes or underscores). Keys are the snake_case names
/// shown by `--help`.
struct ServerSettings {
    // Network (used by the transport).
    std::string listenAddress = "127.0.0.1";
    int port = 8470;                        ///< 0 = any free port
    std::string relayPath = "/relay";       ///< WebSocket path of the room and chat relay
    // The shared texts the client's server entry carries (enciphered there).
    std::string apiKey = "SquadfallDevServerKey2026";         ///< K: "APIKEY" and cipher pass text
    std::string bundleApiKey = "SquadfallDevBundleKey2026";   ///< B: "X-Api-Key" of bundle downloads
    // Files.
    std::string dataDir = "squadfall-data";
    /// The content folder shared with the client: the catalogue (Resources/GameData.asset.json)
    /// and the seed documents (server/settings.json, server/assets.json).
    std::string contentDir = DefaultContentDir();
    std::string bundlesDir;                                   ///< empty: the build's bundle folder
    // Server-only rules.
    bool developerMode = false;
    bool socialLogin = false;
    std::string xpValidation = "clamp";      ///< "clamp" or "off"
    int mineralPoints = 11;
    int partialMatchAfterSeconds = 45;
    /// A JSON object of settings-document keys that replace the seed document's when the
    /// document is first stored (a test server's shorter matches); empty: none.
    std::string settingsOverrides;
    int survivalMaxSeconds = 1800;
    int maxDamagePerHit = 200;
    int storyGoldMaxPerLevel = 500;
    std::int64_t emailRewardGold = 1000;
    int adsUnlocksPerDay = 30;
    int roomAdsPerDay = 5;
    bool botLobbyRewards = false;
    int dayStartUtcOffsetMinutes = 0;
    std::vector<std::string> botNames = {"Raven", "Viper", "Ghost", "Blaze", "Falcon", "Storm",
                                         "Shadow", "Hunter", "Cobra", "Titan"};
    std::int64_t startGold = 0;
    std::int64_t startSpace = 0;
    /// The highest story level a new account may play (0: the first level, the tutorial).
    std::int64_t startUnlockedStoryLevel = 0;
    int passwordIterations = 120000;         ///< PBKDF2-SHA-256 rounds for new hashes
    std::string maintenanceMessage = "Server under maintenance.\\nPlease come back soon.";
    // Robustness.
    int socketRequestsPerSecond = 50;
    int signInRequestsPerMinute = 10;
    /// Custom-room code look-ups that found no room, per minute, per account and per address;
    /// past them a look-up is answered 429 (codes are short enough to guess otherwise).
    int roomCodeFailuresPerMinute = 10;
    int roomCodeFailuresPerMinutePerAddress = 30;
    /// Socket.IO handshakes one address may open: a burst of this many, refilled per second.
    int socketHandshakesPerSecond = 50;
    int socketHandshakeBurst = 100;
    // Threads.
    int ioThreads = 3;       ///< the listener's and the Socket.IO connections'
    int relayIoThreads = 2;  ///< the relay's connections' and rooms'; each room runs on one
};

/// The outcome of reading the settings at start.
struct SettingsResult {
    std::optional<ServerSettings> settings;  ///< set when every source was read and valid
    bool helpRequested = false;              ///< `--help`: print HelpText() and exit 0
    std::vector<std::string> errors;         ///< each names the bad parameter and its source
    std::vector<std::string> warnings;       ///< e.g. a secret that kept its default
    std::vector<std::string> rest;           ///< positional arguments left (sub-commands)
};

/// Reads defaults, file, environment (`env`, e.g. from `environ`) and `args` (argv without
/// the program name) in that order, then validates. Never throws.
[[nodiscard]] SettingsResult LoadSettings(const std::vector<std::string>& args,
                                          const std::map<std::string, std::string>& env);
/// Validates one settings value; returns one error text per bad parameter.
[[nodiscard]] std::vector<std::string> ValidateSettings(const ServerSettings& settings);
/// Warnings for secrets that kept their built-in defaults.
[[nodiscard]] std::vector<std::string> SettingsWarnings(const ServerSettings& settings);
/// The `--help` text: every key, its flag, variable, default and meaning.
[[nodiscard]] std::string HelpText();
/// The process environment as a map (for LoadSettings).
[[nodiscard]] std::map<std::string, std::string> ProcessEnvironment();

}  // namespace gameserver
