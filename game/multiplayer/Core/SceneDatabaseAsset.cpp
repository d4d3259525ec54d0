/*
 * Archives the travel destinations and checks a requested travel against them. The check answers
 * with the first problem it finds as text ready for a message, or with an empty string when the
 * travel can go ahead.
 */
#include <game/multiplayer/Core/SceneDatabaseAsset.h>

#include <algorithm>

void engine::RecordFields<game::DatabaseScene>::Serialize(engine::Archive& a, game::DatabaseScene& value) {
    a.Field("sceneName", value.sceneName);
    a.Field("path", value.path);
    a.Field("enabled", value.enabled);
    a.Field("entrancePoints", value.entrancePoints);
}

namespace game {

void SceneDatabaseAsset::Serialize(engine::Archive& a) { a.Field("storedScenesData", storedScenesData); }

std::string TravelTargetProblem(const std::vector<DatabaseScene>& scenes, const std::string& sceneName,
                                const std::string& entrancePoint) {
    if (sceneName.empty()) return "it names no scene";
    // A disabled scene is passed over, so with two entries of one name the first enabled one
    // decides, and its entrance points alone count.
    const auto scene = std::find_if(scenes.begin(), scenes.end(),
                                    [&](const DatabaseScene& s) { return s.enabled && s.sceneName == sceneName; });
    if (scene == scenes.end()) return "\"" + sceneName + "\" is not an enabled scene of the scene database";
    // An empty entrance point is accepted for any enabled scene.
    if (!entrancePoint.empty() &&
        std::find(scene->entrancePoints.begin(), scene->entrancePoints.end(), entrancePoint) == scene->entrancePoints.end()) {
        return "\"" + entrancePoint + "\" is not an entrance point of \"" + sceneName + "\"";
    }
    return {};
}

}  // namespace game
