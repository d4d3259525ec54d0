#pragma once

// One game client device for the link tests: its own thread, data folder and content folder
// whose server entry points at a real squadfall-server.
#include "E2eSupport.h"

#include <game/core/GameManager.h>
#include <game/GameTypes.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/ServerDetail.h>
#include <game/server/ServerManager/WebRequest.h>

#include <base/Base64.h>
#include <base/Log.h>
#include <engine/core/Client.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/content/Builtin.h>
#include <engine/platform/App.h>
#include <engine/ui/Graphic.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace link_test {

using game::GameManager;
using game::GeneralFunction;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline constexpr std::string_view kSalt = "00112233445566778899aabbccddeeff001122334455667788";

/// A folder removed with its contents.
struct Folder {
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "sf-link-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

/// The shipped content with a server entry for `url`, keyed with the server's own key; `extra`
/// files (relative path, text) replace or add content files.
inline void WriteContent(const fs::path& folder, const std::string& url, const std::string& key,
                         const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    fs::create_directories(folder / "Resources");
    for (const auto& entry : fs::directory_iterator(fs::path(SF_SOURCE_DIR) / "content/Resources")) {
        const std::string name = entry.path().filename().string();
        if (name == "ServerSetting.json" || name == "BuildSettings.json") continue;
        fs::copy(entry.path(), folder / "Resources" / name, fs::copy_options::recursive);
    }
    fs::copy_file(fs::path(SF_SOURCE_DIR) / "content/tags-and-layers.json", folder / "tags-and-layers.json");
    const base::Json server{
        {"serverName", "E2E"},
        {"serverBaseUrl", url + "/api/"},
        {"socketServerURL", url},
        {"isEncrepted", true},
        {"assetBundleUploadBaseURL", url + "/bundles/"},
        {"enableAnalytics", false},
        {"encryptionKeyData", base::Base64Encode(game::ServerDetail::EncryptStringToBytes(key, kSalt))},
        {"assetBundleAPIKeyData", base::Base64Encode(game::ServerDetail::EncryptStringToBytes(e2e::kBundleKey, kSalt))},
    };
    std::ofstream(folder / "Resources/ServerSetting.json")
        << base::json::Dump(base::Json{{"_currentServerIndex", 0}, {"serverList", base::Json::array({server})}});
    std::ofstream(folder / "Resources/BuildSettings.json") << base::json::Dump(base::Json{{"encryptionSalt", kSalt}});
    for (const auto& [relative, text] : extra) {
        fs::create_directories((folder / relative).parent_path());
        std::ofstream(folder / relative, std::ios::binary) << text;
    }
}

/// A port nobody listens on now.
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

/// One game client on its own thread: the app on `data`, the content for `url`, a client
/// on a manual clock that `Pump` moves on while real network replies come in.
class Device {
public:
    Device(const fs::path& data, std::string url, std::string key,
           std::vector<std::pair<std::string, std::string>> extra = {})
        : data_(data), url_(std::move(url)), key_(std::move(key)), extra_(std::move(extra)) {}

    /// The app's version for the run; empty keeps the engine's default.
    std::string appVersion;

    void Run(const std::function<void(Device&)>& body) {
        Folder content;
        WriteContent(content.path, url_, key_, extra_);
        std::thread thread([&] {
            engine::AppOptions options;
            options.dataFolder = data_;
            options.contentFolder = content.path;
            if (!appVersion.empty()) options.version = appVersion;
            (void)engine::App::Start(options);
            {
                engine::Client client;
                client_ = &client;
                engine::SetMainLoopExecutor(client.GetDispatcher());
                game::RegisterGameTypes();
                body(*this);
                engine::SetMainLoopExecutor(nullptr);
                client_ = nullptr;
            }
            engine::App::Stop();
        });
        thread.join();
    }

    /// Runs frames of 20 ms game time until `done` holds or `limit` of real time passes.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            client_->Advance(0.02);
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    /// Runs frames for `seconds` of game time.
    void Frames(double seconds) {
        for (double t = 0; t < seconds; t += 0.02) {
            client_->Advance(0.02);
            std::this_thread::sleep_for(1ms);
        }
    }

    /// The session object of the first scene, from its content template (overlays included).
    engine::Ref<GeneralFunction> Session() {
        const auto prototype = engine::Builtin::Load<engine::SceneObject>("UI/GeneralFunction");
        if (prototype) engine::Clone(prototype);
        return GeneralFunction::intance;
    }

    /// Registers a guest through the game's own web request; the new user id, or "".
    std::string RegisterGuest(const std::string& name) {
        const base::Json payload{{"Name", name},
                                 {"Email", ""},
                                 {"Password", ""},
                                 {"LoginType", 0},
                                 {"SocialId", GameManager::DeviceId()},
                                 {"ProfileImageType", 0},
                                 {"ProfileImage", "profileImage0"},
                                 {"ProfileImageFrame", "profileFrame0"},
                                 {"DeviceType", 0},
                                 {"DeviceId", GameManager::DeviceId()},
                                 {"NotificationId", GameManager::NotificationToken()},
                                 {"AppVersion", GameManager::AppVersion()},
                                 {"PlayerData", base::Json::object()}};
        const engine::Ref<game::WebRequest> request = game::WebRequest::Create(game::APIName::SignUpURL, payload);
        engine::StartRoutine(request->Send());
        if (!Pump([&] { return request->isDone(); })) return "";
        const game::ServiceResponse reply = request->responseJson();
        if (reply.StatusCode() != 200) return "";
        GameManager::UserId(base::json::GetValueText(reply.Content(), "UserId"));
        GameManager::LoginToken(base::json::GetValueText(reply.Content(), "LoginToken"));
        GameManager::GuestLoginToken(GameManager::LoginToken());
        GameManager::isLogin(true);
        return GameManager::UserId();
    }

    /// Starts the socket session and waits for the login reply to be applied.
    bool SignIn(const engine::Ref<GeneralFunction>& session) {
        session->StartSocket();
        return Pump([&] { return !session->lastLoginData.is_null(); });
    }

private:
    fs::path data_;
    std::string url_;
    std::string key_;
    std::vector<std::pair<std::string, std::string>> extra_;
    engine::Client* client_ = nullptr;
};

}  // namespace link_test
