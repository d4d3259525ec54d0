#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/home/HomeScene/News/NewsItem.h>
#include <game/home/HomeScene/News/NewsPopup.h>

#include <base/Json.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// The hub's news: general news (shown again after their interval) and the player's own news
/// (shown until seen), fetched once per run, listed, and one shown automatically per hub load.
class NewsManager final : public engine::Component {
public:
    static inline thread_local engine::Ref<NewsManager> instance;
    /// The last "GET_NEWS" Content; null until the first reply (log-out resets it).
    static inline thread_local base::Json newsData;
    /// When each general item ("NewsId") was last shown automatically (device-local date texts).
    static inline thread_local base::Json NewsDisplayData;
    static constexpr std::string_view kDisplayDataKey = "NewsDisplayData";

    engine::Ref<AnimPopup> listingPopup;
    engine::Ref<engine::SceneObject> LP_Content;
    engine::Ref<NewsItem> newsItemPrefab;
    engine::Ref<engine::SceneObject> LP_Camera;
    std::vector<engine::Ref<engine::SpriteAsset>> LP_NewIconSprites;
    engine::Ref<engine::SceneObject> noMessagesHereObj;
    engine::Ref<ui::Button> LP_RefereshBtn;
    engine::Ref<engine::SceneObject> LP_RefereshIcon;
    /// By news type.
    std::vector<engine::Ref<NewsPopup>> newsPopups;
    bool isShowOnced = false;

    /// With news cached and not forced, calls `onCompleted` at once; otherwise sends "GET_NEWS"
    /// and calls it when the reply has been handled, whatever it was.
    static void UpdateNewsData(std::function<void()> onCompleted, bool forceUpdate);
    void ForceUpdateData();
    /// Shows at most one due item (the first unseen user item, else the first general item due);
    /// true when one opened.
    bool ShowAvalibleNews(std::function<void()> closeAction);
    void ShowNewsPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix);
    void EmitSeenUserNews(std::int64_t newsId);
    void OpenNewsListPopup();
    void CloseNewsListPopup();
    /// Runs `action` (when set) after `seconds` of game time, on this manager.
    void EmitCallBackWithDelay(std::function<void()> action, float seconds);
    /// Test operation: a built-in sample item.
    void TestNewPopup();
    void SetupListingPopup();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    void StartRefreshSpin();
    void SetDisplayTime(const std::string& newsId);
    engine::Routine CallBackWithDelay(std::function<void()> action, float seconds);
};

}  // namespace game
