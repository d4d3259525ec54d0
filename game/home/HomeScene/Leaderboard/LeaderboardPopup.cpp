/*
 * Shows the games-won board, fetching it on the first opening and reusing the stored list once a
 * fetch has succeeded. ShowPopup either reopens that list or starts Fetch, which checks the reply,
 * stores and numbers the rows and reloads the scroller. The scroller then pulls its cells through
 * the three Get methods, all of which answer for currentPlayerList.
 */
#include <game/home/HomeScene/Leaderboard/LeaderboardPopup.h>

#include <game/core/GameManager.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebRequest.h>

#include <base/Log.h>
#include <engine/content/Archive.h>

namespace game {

namespace {

void Toast(const std::string& text) {
    if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(text, 2.5F, true);
}

void Waiting(bool on) {
    if (GeneralFunction::intance) GeneralFunction::intance->SetSmallLoadingView(on, on ? "Please wait..." : "");
}

}  // namespace

base::Json LeaderboardRequestBody() {
    return base::Json{{"UserId", GameManager::UserId()}, {"DeviceType", GameManager::DeviceType()},
                      {"DeviceId", GameManager::DeviceId()}};
}

// Shows a toast for whichever failure it finds first. The body is parsed only after both transport
// checks, and a 200 inside it is required as well.
bool LeaderboardReplyOk(const WebRequest& request) {
    if (request.isHttpError()) {
        Toast(request.error());
        return false;
    }
    if (request.isNetworkError()) {
        Toast("No netwrok!");
        return false;
    }
    const ServiceResponse reply = request.responseJson();
    if (reply.StatusCode() != 200) {
        Toast(reply.Message());
        return false;
    }
    return true;
}

void LeaderboardPopup::Serialize(engine::Archive& a) {
    a.Field("popup", popup);
    a.Field("scroller", scroller);
    a.Field("LeaderboardItemPrefab", LeaderboardItemPrefab);
    a.Field("itemBgs", itemBgs);
    a.Field("rankIcons", rankIcons);
    a.Field("cameraObject", cameraObject);
    a.Method("ShowPopup", &LeaderboardPopup::ShowPopup);
    a.Method("ClosePopup", &LeaderboardPopup::ClosePopup);
}

void LeaderboardPopup::OnStart() {
    if (!instance) instance = engine::Ref<LeaderboardPopup>(this);
    if (scroller) scroller->SetDataSource(engine::Ref<engine::Component>(this));
    if (cameraObject) cameraObject->SetActive(false);
}

void LeaderboardPopup::OnDestroyed() {
    // Only the registered popup clears the pointer, so destroying a second one does not unregister
    // the first.
    if (instance.Get() == this) instance = {};
}

void LeaderboardPopup::NumberRows(base::Json& rows) {
    std::int64_t rank = 1;
    for (auto& row : rows) {
        if (!row.is_object()) continue;
        row["Rank"] = rank;
        // A row with -1 wins takes the current rank without using it up, so the next row shares
        // it: wins of 9, -1 and 5 get ranks 1, 2 and 2.
        if (base::json::GetInt64(row, "TotalGamesWon", 0) != -1) ++rank;
    }
}

void LeaderboardPopup::ShowPopup() {
    if (isCatched) {
        if (scroller) scroller->SetScrollPosition(0);
        if (HomeScene::instance) HomeScene::instance->OpenPopupWainMain(popup);
        if (cameraObject) cameraObject->SetActive(true);
    } else {
        Waiting(true);
        StartRoutine(Fetch());
    }
    GameManager::ReportEvent("Dashboard_Leaderboard_Button_Clicked", "");
}

engine::Routine LeaderboardPopup::Fetch() {
    const engine::Ref<WebRequest> request = WebRequest::Create(APIName::LeaderboardsURL, LeaderboardRequestBody());
    co_await request->Send();
    if (LeaderboardReplyOk(*request)) {
        if (scroller) scroller->ClearAll();
        // Set only after a good reply, so a failed fetch is tried again at the next opening.
        isCatched = true;
        const ServiceResponse reply = request->responseJson();
        currentPlayerList = base::json::GetArray(base::json::GetObject(reply.Content(), "Leaderboards"), "GamesWon");
        // Must precede ReloadData, because the cells read the Rank written here.
        NumberRows(currentPlayerList);
        if (scroller) scroller->ReloadData();
        if (HomeScene::instance) HomeScene::instance->OpenPopupWainMain(popup);
        if (cameraObject) cameraObject->SetActive(true);
    }
    // Reached on success and failure alike, ending the wait begun in ShowPopup.
    Waiting(false);
}

void LeaderboardPopup::ClosePopup() {
    if (cameraObject) cameraObject->SetActive(false);
    if (HomeScene::instance) HomeScene::instance->ClosePopupWithMain(popup);
}

int LeaderboardPopup::GetNumberOfCells(ui::ListView&) { return static_cast<int>(currentPlayerList.size()); }

float LeaderboardPopup::GetCellSize(ui::ListView&, int) { return 70; }

engine::Ref<engine::SceneObject> LeaderboardPopup::GetCellView(ui::ListView& list, int dataIndex, int cellIndex) {
    const engine::Ref<engine::SceneObject> cell = list.GetCellView(LeaderboardItemPrefab);
    if (!cell) return cell;
    cell->SetName("Cell " + std::to_string(cellIndex));
    cell->SetActive(true);
    // dataIndex picks the row, while cellIndex only names the object. The index is not checked
    // here; it relies on the count from GetNumberOfCells.
    if (const auto row = cell->Get<LeaderboardItem>()) row->SetData(currentPlayerList[static_cast<std::size_t>(dataIndex)], itemBgs, rankIcons);
    return cell;
}

}  // namespace game
