/*
 * Fills a list entry from a news JSON item and, on a click, closes the list and opens that item's
 * popup through NewsManager.
 */
#include <game/home/HomeScene/News/NewsItem.h>

#include <game/home/HomeScene/News/NewsManager.h>
#include <game/home/HomeScene/News/NewsPopup.h>

#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>

namespace game {

void NewsItem::Serialize(engine::Archive& a) {
    a.Field("icon", icon);
    a.Field("titleLbl", titleLbl);
    a.Field("bodyLbl", bodyLbl);
    a.Method("OnClickItem", &NewsItem::OnClickItem);
}

void NewsItem::SetupData(const base::Json& item, const std::vector<engine::Ref<engine::SpriteAsset>>& icons) {
    // Copied because the click comes later, when the manager's news data may have been replaced.
    data = item;
    const auto type = static_cast<std::size_t>(NewsTypeIndex(item));
    // A type without an icon in the list keeps the template's sprite.
    if (icon && type < icons.size()) icon->SetSprite(engine::SpriteOf(icons[type]));
    if (titleLbl) titleLbl->SetText(base::json::GetText(item, "Title"));
    if (bodyLbl) bodyLbl->SetText(base::json::GetText(item, "Body"));
}

void NewsItem::OnClickItem() {
    const auto manager = NewsManager::instance;
    if (!manager) return;
    manager->CloseNewsListPopup();
    // Opened by hand from the list, so nothing has to follow when the popup closes.
    manager->ShowNewsPopup(data, nullptr, "NewPopup");
}

}  // namespace game
