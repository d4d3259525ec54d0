/*
 * Loads the server settings from the content folder and hands each client thread its own cached
 * copy. The first serverManager() call on a thread runs Load, which reads and parses the file,
 * builds the entries through FromJson and then lays the process-wide address override over the
 * current entry. The override is the one piece of mutable state shared between threads and sits
 * behind a mutex. Because Load alone reads it, it has to be set before a thread's first call to
 * take effect there.
 */
#include <game/server/ServerManager/ServerManager.h>

#include <base/Log.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>

#include <filesystem>
#include <mutex>

namespace game {
namespace {

constexpr std::string_view kContext = "game.server";

std::mutex addressMutex;
// A function-local static, constructed at the first call; both users hold addressMutex while they
// touch the text.
std::string& AddressOverride() {
    static std::string url;
    return url;
}

// Log switches default to on: a missing field is silent, one of the wrong type is logged.
bool ReadSwitch(const base::Json& document, std::string_view field) {
    const base::Json* value = base::json::Find(document, field);
    if (value == nullptr) return true;
    if (!value->is_boolean()) {
        base::Log::Warning(kContext, "ServerSetting field \"" + std::string(field) + "\" is not a boolean; on");
        return true;
    }
    return value->get<bool>();
}

ServerManager Load() {
    const std::filesystem::path path = engine::App::ContentFolder() / ServerManager::settingFilePath();
    const engine::FileResult<std::string> text = engine::Files::ReadAllText(path);
    if (!text) {
        base::Log::Error(kContext, "cannot read the server settings: " + text.error);
        return {};
    }
    const base::Json document = base::json::Parse(text.value);
    if (!document.is_object()) {
        base::Log::Error(kContext, "the server settings " + path.string() + " are not a JSON object");
        return {};
    }
    ServerManager settings = ServerManager::FromJson(document);
    std::string url;
    {
        // The text is copied under the lock and worked on afterwards, so the mutex is not held
        // during the edits or the logging below.
        std::lock_guard lock(addressMutex);
        url = AddressOverride();
    }
    // The index is checked here because the entry is modified in place, while currentServer()
    // gives const access and falls back on a shared default.
    if (!url.empty() && !settings.serverList.empty() && settings._currentServerIndex >= 0 &&
        static_cast<std::size_t>(settings._currentServerIndex) < settings.serverList.size()) {
        while (!url.empty() && url.back() == '/') url.pop_back();
        ServerDetail& current = settings.serverList[static_cast<std::size_t>(settings._currentServerIndex)];
        current.serverBaseUrl = url + "/api/";
        current.socketServerURL = url + "/";
        current.assetBundleUploadBaseURL = url + "/bundles/";
    }
    // Opens the key once at load, so a wrong salt is reported here and not first at a request. It
    // asks the local object: serverManager() is still waiting for this result to fill its cache.
    if (!settings.serverList.empty() && settings.currentServer().GetEncryptionKey().empty()) {
        base::Log::Error(kContext, "the current server's key is empty or does not open: envelopes and stored "
                                   "preferences will not match the server");
    }
    return settings;
}

}  // namespace

void ServerManager::SetServerAddress(std::string url) {
    std::lock_guard lock(addressMutex);
    AddressOverride() = std::move(url);
}

std::string ServerManager::settingFilePath() {
    return "Resources/" + std::string(settingFileName) + ".json";
}

const ServerManager& ServerManager::serverManager() {
    struct Cache {
        std::filesystem::path contentFolder;
        ServerManager settings;
        bool loaded = false;
    };
    thread_local Cache cache;
    const std::filesystem::path& folder = engine::App::ContentFolder();
    if (!cache.loaded || cache.contentFolder != folder) {
        cache.contentFolder = folder;
        // A failed load is cached too, as settings without servers; the file is not tried again
        // until the content folder changes.
        cache.settings = Load();
        cache.loaded = true;
    }
    return cache.settings;
}

const ServerDetail& ServerManager::currentServer() const {
    static const ServerDetail none;  // immutable, so sharing it between client threads is safe
    // The sign is tested before the cast, which would turn -1 into a huge unsigned value.
    if (_currentServerIndex < 0 || static_cast<std::size_t>(_currentServerIndex) >= serverList.size()) {
        return none;
    }
    return serverList[static_cast<std::size_t>(_currentServerIndex)];
}

ServerManager ServerManager::FromJson(const base::Json& document) {
    ServerManager settings;
    settings.logSendData = ReadSwitch(document, "logSendData");
    settings.logResponceData = ReadSwitch(document, "logResponceData");
    settings.logStateData = ReadSwitch(document, "logStateData");
    settings.logImageData = ReadSwitch(document, "logImageData");
    const base::Json& list = base::json::GetArray(document, "serverList");
    // A bad entry still takes its place as a default one, so the indexes of those after it do not
    // shift: with entry 1 of three damaged, index 2 still means the third.
    for (const base::Json& entry : list) settings.serverList.push_back(ServerDetail::FromJson(entry));
    settings._currentServerIndex = base::json::GetInt(document, "_currentServerIndex", 0);
    // An index outside the list is logged but kept, and currentServer() then answers its default.
    // With an empty list even index 0 lands here.
    if (settings._currentServerIndex < 0 ||
        static_cast<std::size_t>(settings._currentServerIndex) >= settings.serverList.size()) {
        base::Log::Error(kContext, "ServerSetting's current server index " +
                                       std::to_string(settings._currentServerIndex) + " is outside its " +
                                       std::to_string(settings.serverList.size()) + " servers; no server in use");
    }
    return settings;
}

}  // namespace game
