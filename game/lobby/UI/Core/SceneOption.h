#pragma once

#include <base/Json.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Ref.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace game {

/// A scene a lobby room can play: its name and its picture.
struct SceneOption {
    std::string sceneName;
    engine::Ref<engine::SpriteAsset> sceneSprite;
    SceneOption() = default;
    SceneOption(std::string name, engine::Ref<engine::SpriteAsset> sprite)
        : sceneName(std::move(name)), sceneSprite(std::move(sprite)) {}
    void Serialize(engine::Archive& a) {
        a.Field("sceneName", sceneName);
        a.Field("sceneSprite", sceneSprite);
    }
};

/// The room's scene options in their shared order, as they travel in a room event. Pictures
/// do not travel: each receiver takes them from its own scene list.
struct RoomListWrapper {
    std::vector<SceneOption> wrapper;
};

/// {"wrapper":[{"sceneName": text, "sceneSprite": null}, ...]}
[[nodiscard]] std::string ToJsonText(const RoomListWrapper& list);
/// The scene names of that text in order; none (logged) when it is not such a document.
[[nodiscard]] std::optional<std::vector<std::string>> SceneNamesFromJsonText(const std::string& text);

}  // namespace game
