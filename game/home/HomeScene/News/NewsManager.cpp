/*
 * Fetches news into a static cache, lists it, and picks at most one item to open by itself per
 * manager instance. UpdateNewsData fills `newsData` and rebuilds the live instance's list;
 * ShowAvalibleNews reads that cache, so it shows nothing until a successful reply has arrived.
 * Items then go through ShowNewsPopup, which picks the popup by type. The cache and the display
 * times are static, so they outlive a manager, and OnStart can rebuild the list without a request.
 * Display times are also written to Preferences.
 */
#include <game/home/HomeScene/News/NewsManager.h>

#include <game/core/GameManager.h>
#include <game/economy/EconomyScreens.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Clock.h>
#include <base/DateTime.h>
#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/platform/Preferences.h>

#include <chrono>

namespace game {

namespace {

constexpr std::string_view kLog = "game.news";

/// The last automatic display of a general item; the earliest time when never or unreadable.
base::LocalTime LastShown(const std::string& newsId) {
    const std::string text = base::json::GetText(NewsManager::NewsDisplayData, newsId);
    if (text.empty()) return base::kMinLocalTime;
    // The earliest time makes the elapsed minutes huge, so an item never shown is due under any
    // ordinary interval.
    return base::ParseDateTime(text).value_or(base::kMinLocalTime);
}

}  // namespace

void NewsManager::Serialize(engine::Archive& a) {
    a.Field("listingPopup", listingPopup);
    a.Field("LP_Content", LP_Content);
    a.Field("newsItemPrefab", newsItemPrefab);
    a.Field("LP_Camera", LP_Camera);
    a.Field("LP_NewIconSprites", LP_NewIconSprites);
    a.Field("noMessagesHereObj", noMessagesHereObj);
    a.Field("LP_RefereshBtn", LP_RefereshBtn);
    a.Field("LP_RefereshIcon", LP_RefereshIcon);
    a.Field("newsPopups", newsPopups);
    a.Method("ForceUpdateData", &NewsManager::ForceUpdateData);
    a.Method("OpenNewsListPopup", &NewsManager::OpenNewsListPopup);
    a.Method("CloseNewsListPopup", &NewsManager::CloseNewsListPopup);
    a.Method("TestNewPopup", &NewsManager::TestNewPopup);
}

void NewsManager::OnCreate() {
    // The first manager keeps the slot; OnDestroyed clears it only for that one, so a second
    // manager going away does not unregister the first.
    if (!instance) instance = engine::Ref<NewsManager>(this);
}

void NewsManager::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

void NewsManager::OnStart() {
    // Null means the times are not loaded yet. Later managers in the same run keep the copy in
    // memory.
    if (NewsDisplayData.is_null()) {
        const std::string stored = engine::Preferences::GetString(kDisplayDataKey, "");
        const auto parsed = stored.empty() ? std::optional<base::Json>() : base::json::TryParse(stored);
        if (!stored.empty() && (!parsed || !parsed->is_object())) {
            base::Log::Error(kLog, "NewsDisplayData is not a JSON object; starting afresh");
        }
        // Missing, unreadable or non-object text becomes an empty object, because the display
        // times are looked up and written by key.
        NewsDisplayData = parsed && parsed->is_object() ? *parsed : base::Json::object();
    }
    if (LP_Camera) LP_Camera->SetActive(false);
    // Lists the news cached by an earlier manager, if there is any.
    SetupListingPopup();
}

void NewsManager::StartRefreshSpin() {
    if (!LP_RefereshBtn) return;
    LP_RefereshBtn->SetInteractable(false);
    if (!LP_RefereshIcon) {
        // With no icon there is no tween to complete, so the button is released here.
        LP_RefereshBtn->SetInteractable(true);
        return;
    }
    LP_RefereshIcon->GetTransform().SetLocalEulerAngles(glm::vec3(0));
    const engine::Ref<ui::Button> button = LP_RefereshBtn;
    // 3960 degrees are eleven full turns, so the icon stops upright. The button is released when
    // the two-second spin ends, not when the reply arrives, and the callback captures only the
    // button, so it does not depend on the manager.
    engine::Tweens::Start(engine::Tweens::Rotate(LP_RefereshIcon, {0, 0, 3960}, 2.0F).OnComplete([button] {
        if (button) button->SetInteractable(true);
    }));
}

void NewsManager::UpdateNewsData(std::function<void()> onCompleted, bool forceUpdate) {
    if (!newsData.is_null() && !forceUpdate) {
        if (onCompleted) onCompleted();
        return;
    }
    if (!GeneralFunction::intance) {
        // Without a session no request is sent, but the callback still runs, so a caller waiting
        // for it can go on.
        if (onCompleted) onCompleted();
        return;
    }
    if (instance) instance->StartRefreshSpin();
    GeneralFunction::intance->EmitSocketEvent(EventName::GET_NEWS, base::Json{{"UserNewsPage", 1}, {"UserNewsLimit", 10}},
                                              [onCompleted = std::move(onCompleted)](const ServiceResponse& reply) {
                                                  // Any other status keeps the previous news and list.
                                                  if (reply.StatusCode() == 200) {
                                                      newsData = reply.Content();
                                                      // The reply may arrive after the manager that was
                                                      // live at the request is gone, so the current
                                                      // instance is looked up again here.
                                                      if (instance) instance->SetupListingPopup();
                                                  }
                                                  if (onCompleted) onCompleted();
                                              });
}

void NewsManager::ForceUpdateData() { UpdateNewsData([] {}, true); }

void NewsManager::SetupListingPopup() {
    economy::DestroyChildrenNow(LP_Content);
    if (newsData.is_null()) return;
    bool any = false;
    // General news comes before the player's own news in the list, the reverse of the priority in
    // ShowAvalibleNews.
    for (const char* list : {"News", "UserNews"}) {
        for (const auto& item : base::json::GetArray(newsData, list)) {
            if (!newsItemPrefab) continue;
            const auto entry = engine::Clone(newsItemPrefab, LP_Content);
            if (!entry) continue;
            entry->Owner()->SetActive(true);
            entry->SetupData(item, LP_NewIconSprites);
            any = true;
        }
    }
    if (any && noMessagesHereObj) noMessagesHereObj->SetActive(false);
}

void NewsManager::OpenNewsListPopup() {
    GameManager::ReportEvent("NewsListingOpen", "");
    if (LP_Camera) LP_Camera->SetActive(true);
    if (HomeScene::instance) {
        HomeScene::instance->OpenPopupWainMain(listingPopup);
    } else if (listingPopup) {
        listingPopup->Open();
    }
}

void NewsManager::CloseNewsListPopup() {
    if (LP_Camera) LP_Camera->SetActive(false);
    if (HomeScene::instance) {
        HomeScene::instance->ClosePopupWithMain(listingPopup);
    } else if (listingPopup) {
        listingPopup->Close();
    }
}

bool NewsManager::ShowAvalibleNews(std::function<void()> closeAction) {
    if (isShowOnced || newsData.is_null()) return false;
    for (const auto& item : base::json::GetArray(newsData, "UserNews")) {
        // An item without the "IsSeen" field counts as seen and is not shown.
        if (base::json::GetInt64(item, "IsSeen", 1) != 0) continue;
        const std::int64_t id = base::json::GetInt64(item, "UserNewsId", 0);
        const base::Json shown = item;  // the seen report below changes the list in place
        // Moving inside the loop is fine because the method returns in the same pass, so the
        // action is not used again.
        ShowNewsPopup(shown, std::move(closeAction), "NewPopup");
        EmitSeenUserNews(id);
        isShowOnced = true;
        return true;
    }
    const base::LocalTime now = base::LocalNow();
    for (const auto& item : base::json::GetArray(newsData, "News")) {
        const std::string newsId = base::json::GetText(item, "NewsId");
        const std::int64_t repeat = base::json::GetInt64(item, "RepeatDurationInMinutes", 0);
        const base::LocalTime last = LastShown(newsId);
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - last).count();
        // Whole minutes are compared: with an interval of 60, an item shown 59 minutes 50 seconds
        // ago gives 59 and waits, and from 60 minutes on it is due. An interval of 0 makes the
        // item due again for the next manager. A device clock set back by a minute or more gives a
        // negative value and holds the item back.
        if (minutes < repeat) continue;
        const base::Json shown = item;
        ShowNewsPopup(shown, std::move(closeAction), "NewPopup");
        SetDisplayTime(newsId);
        isShowOnced = true;
        return true;
    }
    return false;
}

void NewsManager::SetDisplayTime(const std::string& newsId) {
    if (!NewsDisplayData.is_object()) NewsDisplayData = base::Json::object();
    // Written as local time, to match the local clock that ShowAvalibleNews compares it with.
    NewsDisplayData[newsId] = base::FormatDateTime(base::LocalNow(), "G");
    if (!newsData.is_null()) {
        // Entries of items no longer published go.
        std::vector<std::string> current;
        for (const auto& item : base::json::GetArray(newsData, "News")) current.push_back(base::json::GetText(item, "NewsId"));
        // Keys are collected first and erased afterwards, since erasing inside the loop would
        // invalidate its iterator. With times stored for A, B and C and only B and C published, A
        // is erased.
        std::vector<std::string> stale;
        for (auto it = NewsDisplayData.begin(); it != NewsDisplayData.end(); ++it) {
            if (std::find(current.begin(), current.end(), it.key()) == current.end()) stale.push_back(it.key());
        }
        for (const auto& key : stale) NewsDisplayData.erase(key);
    }
    engine::Preferences::SetString(kDisplayDataKey, base::json::Dump(NewsDisplayData));
}

void NewsManager::ShowNewsPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix) {
    // NewsTypeIndex gives 0 to 2, so the cast cannot turn a negative type into a huge index; the
    // check below covers a scene with fewer popups.
    const auto type = static_cast<std::size_t>(NewsTypeIndex(item));
    if (type >= newsPopups.size() || !newsPopups[type]) {
        base::Log::Error(kLog, "no news popup for type " + std::to_string(type));
        return;
    }
    const auto& popup = newsPopups[type];
    // Setup must come before opening, because OpenPopup reports the type and prefix stored by it.
    popup->SetupPopup(item, std::move(closeAction), prefix);
    popup->OpenPopup();
}

void NewsManager::EmitSeenUserNews(std::int64_t newsId) {
    if (GeneralFunction::intance) {
        GeneralFunction::intance->EmitSocketEvent(EventName::SEEN_USER_NEWS, base::Json{{"UserNewsId", newsId}},
                                                  [](const ServiceResponse&) {});
    }
    // Marks the cached item at once, so a later manager does not show it again and no new fetch is
    // needed.
    if (newsData.is_object() && newsData.contains("UserNews") && newsData["UserNews"].is_array()) {
        for (auto& item : newsData["UserNews"]) {
            // The default of -1 keeps items without an id from matching. ShowAvalibleNews passes 0
            // for such an item, so it falls through to the refetch below.
            if (base::json::GetInt64(item, "UserNewsId", -1) == newsId) {
                item["IsSeen"] = 1;
                return;
            }
        }
    }
    // The id is not in the cache, so the whole news is fetched again.
    ForceUpdateData();
}

void NewsManager::EmitCallBackWithDelay(std::function<void()> action, float seconds) {
    StartRoutine(CallBackWithDelay(std::move(action), seconds));
}

// The action is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once the caller has returned during the wait.
engine::Routine NewsManager::CallBackWithDelay(std::function<void()> action, float seconds) {
    co_await engine::Seconds(seconds);
    if (action) action();
}

void NewsManager::TestNewPopup() {
    const base::Json item = base::Json::parse(R"({"UserNewsId":2,"Type":0,"Title":"New Title ","Body":"New Messate testing",
        "IsSeen":0,"Extra":{"IsShowCloseButton":true,"Button":{"Type":4,"Label":"Play","Extra":{"GameMode":1}}}})");
    // Goes straight to the popup, so no seen report is sent and no display time is stored.
    ShowNewsPopup(item, nullptr, "NewPopup");
}

}  // namespace game
