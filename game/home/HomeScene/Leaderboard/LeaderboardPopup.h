#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardItem.h>

#include <base/Json.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/ui/ListView.h>

namespace engine {
class Archive;
}

namespace game {

/// The games-won board: every player ranked by games won, fetched once per hub scene.
class LeaderboardPopup final : public engine::Component, public ui::ListDataSource {
public:
    static inline thread_local engine::Ref<LeaderboardPopup> instance;

    engine::Ref<AnimPopup> popup;
    bool isCatched = false;
    engine::Ref<ui::ListView> scroller;
    engine::Ref<engine::SceneObject> LeaderboardItemPrefab;
    SpriteList itemBgs;
    SpriteList rankIcons;
    engine::Ref<engine::SceneObject> cameraObject;
    base::Json currentPlayerList = base::Json::array();

    void ShowPopup();
    void ClosePopup();

    /// Numbers the rows: a row of -1 games does not advance the rank of the next one.
    static void NumberRows(base::Json& rows);

    int GetNumberOfCells(ui::ListView& list) override;
    float GetCellSize(ui::ListView& list, int dataIndex) override;
    engine::Ref<engine::SceneObject> GetCellView(ui::ListView& list, int dataIndex, int cellIndex) override;

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine Fetch();
};

/// The request body of both boards.
[[nodiscard]] base::Json LeaderboardRequestBody();
/// Shows a failed board request's toast; true when the reply is a 200.
bool LeaderboardReplyOk(const class WebRequest& request);

}  // namespace game
