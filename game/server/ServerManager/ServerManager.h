#pragma once

#include <game/server/ServerManager/ServerDetail.h>

#include <base/Json.h>

#include <string>
#include <string_view>
#include <vector>

namespace game {

/// The build's server settings, the resource "ServerSetting": which servers exist, which one
/// is in use, and the web client's log switches.
class ServerManager final {
public:
    bool logSendData = true;
    bool logResponceData = true;
    bool logStateData = true;
    bool logImageData = true;
    std::vector<ServerDetail> serverList;
    int _currentServerIndex = 0;

    static constexpr std::string_view settingFileName = "ServerSetting";
    /// Where the settings live in the content folder, relative to it.
    [[nodiscard]] static std::string settingFilePath();

    /// This client's settings, read from the content folder at the first call on the thread
    /// (and again when the content folder changes). A missing or damaged file is logged and
    /// answers settings with no server.
    [[nodiscard]] static const ServerManager& serverManager();

    [[nodiscard]] int currentServerIndex() const noexcept { return _currentServerIndex; }
    /// The entry in use. An index outside the list was logged when the settings were read;
    /// it answers a default entry (no addresses, no keys).
    [[nodiscard]] const ServerDetail& currentServer() const;

    /// Points every client of the process at the server at `url` ("http://host:port"): the
    /// current entry's web, socket and bundle addresses are made from it; its keys are kept.
    /// Empty: the entries as authored. Set before clients start.
    static void SetServerAddress(std::string url);

    /// Reads the settings document; every problem is logged and answered with a default.
    [[nodiscard]] static ServerManager FromJson(const base::Json& document);
};

}  // namespace game
