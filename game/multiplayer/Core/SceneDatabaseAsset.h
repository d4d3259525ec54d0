#pragma once

#include <game/multiplayer/Core/SceneDatabase.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>

#include <string>
#include <vector>

template <>
struct engine::RecordFields<game::DatabaseScene> {
    static void Serialize(engine::Archive& a, game::DatabaseScene& value);
};

namespace game {

/// The session's travel destinations as content: a data asset of type "SceneDatabase" whose
/// `storedScenesData` lists each scene with its entrance points.
class SceneDatabaseAsset final : public engine::DataAsset {
public:
    std::vector<DatabaseScene> storedScenesData;

    void Serialize(engine::Archive& a);
};

/// What keeps a travel to `sceneName` at `entrancePoint` from being one of `scenes`' (empty:
/// it is one): the scene is listed and enabled, and the entrance point, when named, is one of
/// its entrance points.
[[nodiscard]] std::string TravelTargetProblem(const std::vector<DatabaseScene>& scenes, const std::string& sceneName,
                                              const std::string& entrancePoint);

}  // namespace game
