/*
 * Saves a character's snapshot as JSON in a file named after its object and reads it back by name.
 * Saving takes the snapshot from the controller, caches it, derives the path from the owner's name
 * and goes through a temporary file. Loading turns path into text, text into JSON and JSON into a
 * snapshot; a failure at any of these steps is logged and gives an empty result. Loading leaves
 * the cache alone.
 */
#include <game/multiplayer/Core/SaveLogic.h>

#include <character/CharacterController.h>

#include <base/Files.h>
#include <base/Log.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/App.h>

#include <exception>
#include <fstream>

namespace game {
namespace {
constexpr const char* kContext = "SaveLogic";
}  // namespace

std::filesystem::path SaveLogic::FilePath(const std::string& playerName) {
    // A name that would leave the data folder (a separator) is kept inside it as one file name.
    std::string name = playerName;
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    }
    return engine::App::DataFolder() / ("player." + name);
}

PlayerData SaveLogic::SavePlayerData(const kit::CharacterController& controller) {
    PlayerData data(controller);
    // Cached before the disk is touched, so the snapshot stays available in memory even when the
    // write fails.
    cached_ = data;
    const engine::Ref<engine::SceneObject> object = controller.Owner();
    // A controller without an owner is handled like one whose object has an empty name.
    const std::filesystem::path path = FilePath(StripCloneName(object ? object->Name() : std::string()));
    std::error_code ec;
    // The error is not checked here, because a folder that could not be made shows up as a failed
    // open below.
    std::filesystem::create_directories(path.parent_path(), ec);
    // Written beside and renamed over, so a failed write never leaves half a file.
    const std::filesystem::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << base::json::Dump(base::Json(data));
        // Closing flushes the buffered text, so the check after it also catches a write that fails
        // only at the end, such as on a full disk.
        out.close();
        if (!out) {
            base::Log::Error(kContext, "Could not write the player data file at: " + path.string());
            std::filesystem::remove(temp, ec);
            return data;
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) base::Log::Error(kContext, "Could not write the player data file at: " + path.string() + " (" + ec.message() + ")");
    return data;
}

std::optional<PlayerData> SaveLogic::LoadPlayerData(const std::string& playerName) {
    const std::filesystem::path path = FilePath(playerName);
    const std::optional<std::string> text = base::ReadWholeFile(path);
    if (!text) {
        base::Log::Error(kContext, "PlayerData file not found at: " + path.string());
        return std::nullopt;
    }
    const std::optional<base::Json> json = base::json::TryParse(*text);
    try {
        if (json) return json->get<PlayerData>();
    } catch (const std::exception& e) {
        base::Log::Error(kContext, "The file at " + path.string() + " holds no player data: " + e.what());
        return std::nullopt;
    }
    base::Log::Error(kContext, "The file at " + path.string() + " holds no player data.");
    return std::nullopt;
}

}  // namespace game
