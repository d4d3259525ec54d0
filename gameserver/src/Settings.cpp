/*
 * Builds the server's settings from four layers: built-in defaults, a JSON config file,
 * environment variables and command-line flags, each overriding the one before. A single table of
 * fields ties a key to its settings member, and the flag names, variable names, file keys and help
 * text are all derived from it. Values from the three outer layers are converted according to the
 * member's type, and the merged result is then checked as a whole. Problems are gathered as texts
 * instead of stopping at the first, and settings are handed out only when there are none.
 */
#include <gameserver/Settings.h>

#include <base/Files.h>
#include <base/Json.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace gameserver {
namespace {

using Member = std::variant<std::string ServerSettings::*, int ServerSettings::*,
                            std::int64_t ServerSettings::*, bool ServerSettings::*,
                            std::vector<std::string> ServerSettings::*>;

// One row of the option table. The type of the member pointer decides how a text is parsed and how
// the default is printed; a secret row keeps its default out of the help text.
struct Field {
    const char* key;
    Member member;
    const char* help;
    bool secret = false;
};

/// The listener's own routes, which the relay path must stay apart from.
constexpr std::string_view kOtherRoutes[] = {"/api/", "/socket.io/", "/asset-bundle-versions/", "/health"};

// Built on the first call and constant from then on, so pointers to its rows stay valid while
// settings are loaded. Keys must be written in lower case with underscores, because look-ups
// compare them with a normalised name. A new row is enough to give a setting its flag, variable,
// file key and help entry; limits on its value belong in ValidateSettings.
const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = {
        {"listen_address", &ServerSettings::listenAddress, "address the listener binds"},
        {"port", &ServerSettings::port, "listening port; 0 picks any free port"},
        {"relay_path", &ServerSettings::relayPath, "WebSocket path of the room and chat relay on the listener (ws://HOST:PORT/relay)"},
        {"api_key", &ServerSettings::apiKey, "key text K: the APIKEY header and the envelope cipher's pass text (ASCII)", true},
        {"bundle_api_key", &ServerSettings::bundleApiKey, "key text B: the X-Api-Key header of bundle downloads", true},
        {"data_dir", &ServerSettings::dataDir, "folder of the SQLite database (created when missing)"},
        {"content_dir", &ServerSettings::contentDir, "the content folder shared with the client: catalogue Resources/GameData.asset.json, seeds server/*.json"},
        {"bundles_dir", &ServerSettings::bundlesDir, "folder of the packed bundles (<id>.zip) the bundle store serves; empty: the build's bundle folder"},
        {"developer_mode", &ServerSettings::developerMode, "allow developer grants for every account"},
        {"social_login", &ServerSettings::socialLogin, "accept Facebook and Apple sign-ins (their ids cannot be verified)"},
        {"xp_validation", &ServerSettings::xpValidation, "XP uploads: clamp (to what play allows) or off"},
        {"mineral_points", &ServerSettings::mineralPoints, "mineral points of a mineral hunt match"},
        {"partial_match_after", &ServerSettings::partialMatchAfterSeconds, "seconds before a match may form with fewer players"},
        {"settings_overrides", &ServerSettings::settingsOverrides, "settings document keys (a JSON object) that replace the seed's when the document is first stored"},
        {"survival_max_seconds", &ServerSettings::survivalMaxSeconds, "longest survival match in seconds"},
        {"max_damage_per_hit", &ServerSettings::maxDamagePerHit, "largest accepted damage of one hit"},
        {"story_gold_max_per_level", &ServerSettings::storyGoldMaxPerLevel, "most gold one story mission pays"},
        {"email_reward_gold", &ServerSettings::emailRewardGold, "gold of the one-time connect-with-e-mail reward"},
        {"ads_unlocks_per_day", &ServerSettings::adsUnlocksPerDay, "item unlocks by ads per user and day"},
        {"room_ads_per_day", &ServerSettings::roomAdsPerDay, "custom rooms created by ads per user and day"},
        {"bot_lobby_rewards", &ServerSettings::botLobbyRewards, "bot matches pay lobby fees and winnings"},
        {"day_start_utc_offset", &ServerSettings::dayStartUtcOffsetMinutes, "minutes after 00:00 UTC at which the server day starts"},
        {"bot_names", &ServerSettings::botNames, "bot display names (comma-separated, or a JSON array in the file)"},
        {"start_gold", &ServerSettings::startGold, "gold of a new account before the welcome reward"},
        {"start_space", &ServerSettings::startSpace, "space coins of a new account"},
        {"start_unlocked_story_level", &ServerSettings::startUnlockedStoryLevel,
         "highest story level index a new account may play (capped at the last level)"},
        {"password_iterations", &ServerSettings::passwordIterations, "PBKDF2-SHA-256 rounds of new password hashes"},
        {"maintenance_message", &ServerSettings::maintenanceMessage, "text shown while maintenance is on (\\n = line break)"},
        {"socket_requests_per_second", &ServerSettings::socketRequestsPerSecond, "requests per second one connection may send"},
        {"sign_in_requests_per_minute", &ServerSettings::signInRequestsPerMinute, "sign-in web requests per minute from one address"},
        {"room_code_failures_per_minute", &ServerSettings::roomCodeFailuresPerMinute,
         "custom-room code look-ups that find no room, per minute and account"},
        {"room_code_failures_per_minute_per_address", &ServerSettings::roomCodeFailuresPerMinutePerAddress,
         "custom-room code look-ups that find no room, per minute and address"},
        {"socket_handshakes_per_second", &ServerSettings::socketHandshakesPerSecond, "Socket.IO connections one address may open per second"},
        {"socket_handshake_burst", &ServerSettings::socketHandshakeBurst, "Socket.IO connections one address may open at once before the per-second rate applies"},
        {"io_threads", &ServerSettings::ioThreads, "I/O threads of the listener and the Socket.IO connections (1-64)"},
        {"relay_io_threads", &ServerSettings::relayIoThreads, "I/O threads of the relay's connections and rooms (1-64); each room runs on one of them, its members' connections with it"},
    };
    return fields;
}

// Brings the spellings of a name to the table's form: "Relay-Path" becomes "relay_path". The
// unsigned char parameter matters, since tolower is undefined for negative values other than EOF.
std::string Normalise(std::string_view key) {
    std::string out(key);
    std::replace(out.begin(), out.end(), '-', '_');
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Accepts any spelling that Normalise maps to a key, and returns null for an unknown name, which
// LoadSettings reports as an error.
const Field* FindField(std::string_view key) {
    const std::string wanted = Normalise(key);
    for (const Field& field : Fields()) {
        if (wanted == field.key) return &field;
    }
    return nullptr;
}

// Turns a table key into its flag, so "relay_path" becomes "--relay-path"; Normalise undoes the
// dashes when the flag is read back.
std::string FlagName(std::string_view key) {
    std::string out = "--" + std::string(key);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

// Gives the variable that LoadSettings looks up and HelpText prints: "data_dir" becomes
// "SQUADFALL_DATA_DIR".
std::string EnvName(std::string_view key) {
    std::string out = "SQUADFALL_" + std::string(key);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// Accepts a text only when all of it is one decimal number that fits T. "80" passes, while "80x",
// " 80", "+80" and an empty text are refused, and `out` keeps its former value on failure.
template <typename T>
bool ParseInteger(std::string_view text, T& out) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    out = value;
    return true;
}

/// Applies a text value to a field; false when it does not parse.
bool Apply(ServerSettings& settings, const Field& field, std::string_view text) {
    // The lambda is compiled once per member type, and the `if constexpr` chain picks the parser
    // for that type, so a new alternative in Member needs a branch here unless it is an integer.
    return std::visit(
        [&](auto member) -> bool {
            using T = std::remove_reference_t<decltype(settings.*member)>;
            T& target = settings.*member;
            if constexpr (std::is_same_v<T, std::string>) {
                target = std::string(text);
                return true;
            } else if constexpr (std::is_same_v<T, bool>) {
                // Normalise is borrowed for its lower-casing, so "Yes" and "ON" are understood.
                // Any other word leaves the member unchanged and reports failure.
                const std::string lower = Normalise(text);
                if (lower == "true" || lower == "1" || lower == "yes" || lower == "on") target = true;
                else if (lower == "false" || lower == "0" || lower == "no" || lower == "off") target = false;
                else return false;
                return true;
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                // The list is replaced, not extended, so a later layer wins outright. Empty items
                // are dropped but spaces are kept: "Ann,, Bob" gives "Ann" and " Bob", and an
                // empty text gives an empty list.
                target.clear();
                std::stringstream stream{std::string(text)};
                std::string item;
                while (std::getline(stream, item, ',')) {
                    if (!item.empty()) target.push_back(item);
                }
                return true;
            } else {
                // T carries the width, so a number too large for an int member is refused instead
                // of being cut down.
                return ParseInteger(text, target);
            }
        },
        field.member);
}

// Turns most JSON values into text and passes them to Apply, so the file follows the same parsing
// rules as flags and variables. Null, fractional numbers, and objects or arrays given to a field
// that does not take them end in false.
bool ApplyJson(ServerSettings& settings, const Field& field, const base::Json& value) {
    // A string may feed a field of another type: "port": "8080" works just like the bare number.
    if (value.is_string()) return Apply(settings, field, value.get<std::string>());
    // The document overrides are written as an object in the file.
    if (value.is_object() && field.member == Member(&ServerSettings::settingsOverrides)) {
        // The member holds JSON text, so the object is written back to text here and parsed again
        // when the settings are validated.
        return Apply(settings, field, value.dump());
    }
    // The word form suits a boolean member; an integer member refuses it, because "true" is not a
    // number.
    if (value.is_boolean()) return Apply(settings, field, value.get<bool>() ? "true" : "false");
    // An integer can also set a boolean member, as 1 and 0 are among the accepted words; 2 is
    // refused there.
    if (value.is_number_integer()) return Apply(settings, field, value.dump());
    // Items are copied one by one, without the comma splitting of the text form, so a name given
    // in an array may itself contain a comma.
    if (value.is_array() && std::holds_alternative<std::vector<std::string> ServerSettings::*>(field.member)) {
        auto& target = settings.*std::get<std::vector<std::string> ServerSettings::*>(field.member);
        target.clear();
        for (const auto& item : value) {
            // The list may be partly filled at this point. That does no harm, as the caller
            // records an error and the settings are then withheld.
            if (!item.is_string()) return false;
            target.push_back(item.get<std::string>());
        }
        return true;
    }
    return false;
}

// Prints the value of a default-constructed ServerSettings, so the help text follows the defaults
// in the struct without repeating them. Lists are joined with commas, the form in which a flag
// takes them.
std::string DefaultText(const Field& field) {
    static const ServerSettings defaults;
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = defaults.*member;
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) return value;
            else if constexpr (std::is_same_v<T, bool>) return value ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                std::string out;
                for (const auto& item : value) out += (out.empty() ? "" : ",") + item;
                return out;
            } else return std::to_string(value);
        },
        field.member);
}

}  // namespace

// Searches upwards from the executable, so a program started inside a source or build tree finds
// that tree's content whatever the working directory is.
std::string DefaultContentDir() {
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overload reports failure without throwing; where the link cannot be read, the
    // search is skipped and the compiled-in folder is used.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // For /w/build/bin/server the folders tried are /w/build/bin, /w/build, /w and finally the
        // root; the nearest match wins.
        for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
            // Both names are required, so a folder that merely happens to be called "content" does
            // not end the search.
            if (fs::is_directory(folder / "content", error) && fs::exists(folder / "CMakeLists.txt", error)) {
                return (folder / "content").string();
            }
            // The parent of the root is the root itself, so without this stop the loop would not
            // end.
            if (folder == folder.root_path()) break;
        }
    }
    return SF_DEFAULT_CONTENT_DIR;
}

// Copies the environment into a map, the form LoadSettings takes, which lets a caller pass other
// variables instead of the real ones.
std::map<std::string, std::string> ProcessEnvironment() {
    std::map<std::string, std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        // The split is at the first equals sign, so "A=b=c" yields "b=c" for A. If a name occurs
        // twice, emplace keeps the first.
        env.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return env;
}

// The option list is generated from the table, while --config and the admin commands are written
// out by hand, since they have no row there.
std::string HelpText() {
    std::ostringstream out;
    out << "usage: squadfall-server [options]\n"
           "       squadfall-server [options] admin <command> [arguments]\n\n"
           "Each option may also be given in the JSON config file (key as shown) or as an\n"
           "environment variable; flags win over the environment, which wins over the file.\n\n"
           "  --help                     this text\n"
           "  --config PATH              JSON config file (SQUADFALL_CONFIG)\n";
    for (const Field& field : Fields()) {
        out << "  " << FlagName(field.key) << " VALUE\n      " << field.help << "\n      key " << field.key
            << ", variable " << EnvName(field.key);
        // The value itself is not printed for keys marked secret.
        if (field.secret) out << ", default: the development key (change it)\n";
        else if (field.member == Member(&ServerSettings::contentDir)) {
            // This default depends on where the program runs, so the rule is explained along with
            // the folder it gives at the moment.
            out << ", default: the first content/ beside a CMakeLists.txt upwards from the executable,\n"
                   "      else the source tree's (now " << DefaultText(field) << ")\n";
        }
        else out << ", default: " << DefaultText(field) << "\n";
    }
    out << "\nadmin commands (operate on --data-dir):\n"
           "  admin grant USER_ID [--gold N] [--space N] [--asset ID]... [--reason TEXT]\n"
           "  admin maintenance on|off [--message TEXT]\n"
           "  admin add-news --title TEXT --body TEXT [--type N] [--user USER_ID] [--id NEWS_ID]\n"
           "        [--starts ISO] [--ends ISO] [--repeat-minutes N] [--extra JSON]\n"
           "  admin edit-settings FILE.json      replace the settings document (validated)\n"
           "  admin list-outbox [--limit N]      mails the server would have sent\n";
    return out.str();
}

// Checks the merged settings and returns one text per broken rule, empty when all hold. It reports
// everything at once, so a user can correct several values in one go.
std::vector<std::string> ValidateSettings(const ServerSettings& s) {
    std::vector<std::string> errors;
    auto need = [&](bool ok, const char* key, const std::string& why) {
        if (!ok) errors.push_back(std::string(key) + ": " + why);
    };
    need(!s.listenAddress.empty(), "listen_address", "must not be empty");
    need(s.port >= 0 && s.port <= 65535, "port", "must be 0..65535");
    // The length is tested first, which keeps front() away from an empty string and also refuses a
    // bare "/".
    const bool relayPathPlain = s.relayPath.size() >= 2 && s.relayPath.front() == '/' &&
                                std::all_of(s.relayPath.begin(), s.relayPath.end(), [](unsigned char c) {
                                    return std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.';
                                });
    // the relay must not shadow, or be shadowed by, another route of the listener
    const bool relayPathFree = std::none_of(
        std::begin(kOtherRoutes), std::end(kOtherRoutes), [&](std::string_view route) {
            // Both directions count: "/api/relay" lies under "/api/", and "/api" is itself the
            // start of that route, so both are refused. "/apiary" passes, but "/healthy" does not,
            // because "/health" has no closing slash.
            return s.relayPath.starts_with(route) || route.starts_with(s.relayPath);
        });
    need(relayPathPlain && relayPathFree, "relay_path",
         "must start with / and use letters, digits, / - _ . only, apart from /api/, /socket.io/, "
         "/asset-bundle-versions/ and /health");
    // all_of is true for an empty string, hence the separate test for emptiness in the check
    // below.
    const bool keyAscii = std::all_of(s.apiKey.begin(), s.apiKey.end(),
                                      [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
    need(!s.apiKey.empty() && keyAscii, "api_key", "must be non-empty printable ASCII");
    need(!s.bundleApiKey.empty(), "bundle_api_key", "must not be empty");
    need(!s.dataDir.empty(), "data_dir", "must not be empty");
    need(s.xpValidation == "clamp" || s.xpValidation == "off", "xp_validation", "must be clamp or off");
    need(s.mineralPoints >= 1 && s.mineralPoints <= 100, "mineral_points", "must be 1..100");
    need(s.partialMatchAfterSeconds >= 0, "partial_match_after", "must not be negative");
    // An empty text means no overrides and is valid, though it would not parse as JSON. The parse
    // is told not to throw and yields a discarded value for malformed text.
    if (!s.settingsOverrides.empty()) {
        const auto overrides = base::Json::parse(s.settingsOverrides, nullptr, false);
        need(!overrides.is_discarded() && overrides.is_object(), "settings_overrides", "must be a JSON object");
    }
    need(s.survivalMaxSeconds >= 60, "survival_max_seconds", "must be at least 60");
    need(s.maxDamagePerHit >= 1, "max_damage_per_hit", "must be at least 1");
    need(s.storyGoldMaxPerLevel >= 0, "story_gold_max_per_level", "must not be negative");
    need(s.emailRewardGold >= 0 && s.emailRewardGold < 10'000'000, "email_reward_gold", "must be 0..9999999");
    need(s.adsUnlocksPerDay >= 0, "ads_unlocks_per_day", "must not be negative");
    need(s.roomAdsPerDay >= 0, "room_ads_per_day", "must not be negative");
    // Both ends are exclusive, giving -1439 to 1439 minutes; 330, for example, starts the day at
    // 05:30 UTC.
    need(s.dayStartUtcOffsetMinutes > -1440 && s.dayStartUtcOffsetMinutes < 1440, "day_start_utc_offset",
         "must be within one day");
    need(!s.botNames.empty(), "bot_names", "must list at least one name");
    // Two fields share one check, and the message names start_gold when that is negative,
    // otherwise start_space.
    need(s.startGold >= 0 && s.startSpace >= 0, s.startGold < 0 ? "start_gold" : "start_space",
         "must not be negative");
    need(s.startUnlockedStoryLevel >= 0, "start_unlocked_story_level", "must not be negative");
    need(s.passwordIterations >= 1000, "password_iterations", "must be at least 1000");
    need(s.socketRequestsPerSecond >= 1, "socket_requests_per_second", "must be at least 1");
    need(s.signInRequestsPerMinute >= 1, "sign_in_requests_per_minute", "must be at least 1");
    need(s.roomCodeFailuresPerMinute >= 1, "room_code_failures_per_minute", "must be at least 1");
    need(s.roomCodeFailuresPerMinutePerAddress >= 1, "room_code_failures_per_minute_per_address", "must be at least 1");
    need(s.socketHandshakesPerSecond >= 1, "socket_handshakes_per_second", "must be at least 1");
    need(s.socketHandshakeBurst >= 1, "socket_handshake_burst", "must be at least 1");
    need(s.ioThreads >= 1 && s.ioThreads <= 64, "io_threads", "must be from 1 to 64");
    need(s.relayIoThreads >= 1 && s.relayIoThreads <= 64, "relay_io_threads", "must be from 1 to 64");
    return errors;
}

// Lists choices that are allowed but fit only development. Unlike errors, they do not keep
// LoadSettings from returning the settings.
std::vector<std::string> SettingsWarnings(const ServerSettings& s) {
    static const ServerSettings defaults;
    std::vector<std::string> warnings;
    if (s.apiKey == defaults.apiKey) {
        warnings.push_back("api_key keeps its built-in development value; set your own for any real deployment");
    }
    if (s.bundleApiKey == defaults.bundleApiKey) {
        warnings.push_back("bundle_api_key keeps its built-in development value; set your own for any real deployment");
    }
    if (s.developerMode) warnings.push_back("developer_mode is on: every account may use developer grants");
    return warnings;
}

// Reads the arguments, then applies file, environment and flags in rising order of precedence.
// With port 9000 in the file, 9001 in the variable and 9002 as a flag, the result is 9002. A text
// that does not parse leaves the value of the earlier layer in place, but its error still
// withholds the settings.
SettingsResult LoadSettings(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    SettingsResult result;
    ServerSettings settings;

    // Flags first into a list, so the config path is known before the file is read.
    std::vector<std::pair<const Field*, std::string>> flags;
    std::optional<std::string> configPath;
    if (auto it = env.find("SQUADFALL_CONFIG"); it != env.end()) configPath = it->second;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // In "--port 8080 admin grant U --gold 5" the port is read here, while "admin" and all
        // that follows, including --gold, goes to `rest` untouched.
        if (!result.rest.empty() || arg.rfind("--", 0) != 0) {
            // Everything from the first positional argument on belongs to a sub-command.
            result.rest.push_back(arg);
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            result.helpRequested = true;
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        // Cuts at the first equals sign, so the value may contain more of them. "--bundles-dir="
        // gives an empty value, which is not the same as a missing one.
        if (auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, so a negative number such as
            // "--day-start-utc-offset -60" works. Stepping `i` keeps it from being read again as
            // an option.
            value = args[++i];
        }
        if (!value) {
            result.errors.push_back(FlagName(Normalise(name)) + ": needs a value");
            continue;
        }
        // Handled apart from the table, because it names the source of settings and is not one
        // itself. It replaces the path from SQUADFALL_CONFIG.
        if (Normalise(name) == "config") {
            configPath = *value;
            continue;
        }
        const Field* field = FindField(name);
        if (field == nullptr) {
            result.errors.push_back("--" + name + ": unknown option (see --help)");
            continue;
        }
        // Kept in command-line order, so when a flag is repeated its last value wins.
        flags.emplace_back(field, *value);
    }
    // Help is answered before any file is read, so a broken config file cannot get in its way;
    // `settings` stays unset in this result.
    if (result.helpRequested) return result;

    if (configPath) {
        const std::optional<std::string> text = base::ReadWholeFile(*configPath);
        // A path that was given must be readable: a missing file is an error, not a reason to go
        // on with defaults. Loading still continues, to collect the remaining errors.
        if (!text) {
            result.errors.push_back("config: cannot read " + *configPath);
        } else {
            const auto json = base::Json::parse(*text, nullptr, false);
            if (json.is_discarded() || !json.is_object()) {
                result.errors.push_back("config: " + *configPath + " is not a JSON object");
            } else {
                for (const auto& [key, value] : json.items()) {
                    // Keys go through the same normalising as flags, so "relay-path" is accepted
                    // in the file too. An unknown key is an error, which brings typing mistakes to
                    // light.
                    const Field* field = FindField(key);
                    if (field == nullptr) {
                        result.errors.push_back(key + ": unknown key in " + *configPath);
                    } else if (!ApplyJson(settings, *field, value)) {
                        result.errors.push_back(key + ": bad value in " + *configPath);
                    }
                }
            }
        }
    }
    for (const Field& field : Fields()) {
        // Variables are looked up by the names the table yields, so unrelated ones pass unnoticed.
        // One that is set but empty still counts: it empties a string field and is a bad value for
        // a number.
        if (auto it = env.find(EnvName(field.key)); it != env.end()) {
            if (!Apply(settings, field, it->second)) {
                result.errors.push_back(std::string(field.key) + ": bad value in " + EnvName(field.key));
            }
        }
    }
    for (const auto& [field, value] : flags) {
        if (!Apply(settings, *field, value)) {
            result.errors.push_back(std::string(field->key) + ": bad value for " + FlagName(field->key));
        }
    }
    // Ranges are checked after merging, so port 70000 in the file does no harm when a flag sets
    // 8080.
    for (auto& error : ValidateSettings(settings)) result.errors.push_back(std::move(error));
    // Must run before the move below, which leaves the local settings without their strings.
    result.warnings = SettingsWarnings(settings);
    if (result.errors.empty()) result.settings = std::move(settings);
    return result;
}

}  // namespace gameserver
