/*
 * Writes a scene list as JSON text and reads the names back out of such a text. Reading is all or
 * nothing: one bad entry discards the list, so a caller never gets a shortened or shifted order.
 */
#include <game/lobby/UI/Core/SceneOption.h>

#include <base/Log.h>

namespace game {

std::string ToJsonText(const RoomListWrapper& list) {
    base::Json options = base::Json::array();
    for (const SceneOption& option : list.wrapper) {
        // The null keeps the sprite key in the document although no picture is sent; the reader
        // does not look at it.
        options.push_back({{"sceneName", option.sceneName}, {"sceneSprite", nullptr}});
    }
    return base::json::Dump(base::Json{{"wrapper", std::move(options)}});
}

std::optional<std::vector<std::string>> SceneNamesFromJsonText(const std::string& text) {
    const std::optional<base::Json> document = base::json::TryParse(text);
    const base::Json* options = document ? base::json::Find(*document, "wrapper") : nullptr;
    // A text that does not parse, lacks the key or holds something other than an array ends here
    // alike. An empty array is accepted and gives an empty list.
    if (!options || !options->is_array()) {
        base::Log::Warning("game.lobby", "a scene list that is not {\"wrapper\": [...]}; ignored");
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const base::Json& option : *options) {
        const base::Json* name = base::json::Find(option, "sceneName");
        if (!name || !name->is_string()) {
            base::Log::Warning("game.lobby", "a scene list entry without a scene name; the list is ignored");
            return std::nullopt;
        }
        names.push_back(name->get<std::string>());
    }
    return names;
}

}  // namespace game
