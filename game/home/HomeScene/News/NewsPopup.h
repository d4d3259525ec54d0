#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/EnumNames.h>

#include <base/Json.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/ui/Graphic.h>

#include <functional>
#include <string>

namespace engine {
class Archive;
}

namespace game {

enum class NewsType { Normal = 0, Rewards = 1, FullScreen = 2 };
enum class NewsButtonType { Close = 0, RedirectToUrl = 1, RedirectToShop = 2, RedirectToLeaderBoard = 3, StartGame = 4 };

template <> struct EnumTable<NewsType> {
    static constexpr std::array<EnumMember<NewsType>, 3> members{
        {{"Normal", NewsType::Normal}, {"Rewards", NewsType::Rewards}, {"FullScreen", NewsType::FullScreen}}};
};
template <> struct EnumTable<NewsButtonType> {
    static constexpr std::array<EnumMember<NewsButtonType>, 5> members{
        {{"Close", NewsButtonType::Close}, {"RedirectToUrl", NewsButtonType::RedirectToUrl},
         {"RedirectToShop", NewsButtonType::RedirectToShop}, {"RedirectToLeaderBoard", NewsButtonType::RedirectToLeaderBoard},
         {"StartGame", NewsButtonType::StartGame}}};
};

/// A news item's "Type" as a list index: a value outside the list is clamped into it.
[[nodiscard]] int NewsTypeIndex(const base::Json& item);

/// The base of the three news popups: the item, its action button and its closing, which runs
/// the close action (the hub chain's next step) unless a button cleared it.
class NewsPopup : public engine::Component {
public:
    engine::Ref<AnimPopup> popup;
    /// May be absent.
    engine::Ref<ui::Label> buttonLbl;
    std::string eventPrefix = "NewPopup";
    base::Json data;
    std::function<void()> OnClosePopupAction;

    virtual void SetupPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix);
    virtual void OpenPopup();
    virtual void ClosePopup();
    /// The popup's action button.
    void OnButtonClick();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    virtual engine::Routine ClosingPopup();
    /// prefix + "_" + the type's name + "_Show".
    void ReportShow() const;
    void ReportClick(std::string_view what) const;
    /// Shows `closeBtn` when the item's "Extra" asks for it.
    void ShowCloseButton(const engine::Ref<engine::SceneObject>& closeBtn) const;
};

class NewsPopupNormal final : public NewsPopup {
public:
    engine::Ref<ui::Label> titleLbl;
    engine::Ref<ui::Label> bodyLbl;
    engine::Ref<engine::SceneObject> closeBtn;

    void SetupPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix) override;
    void Serialize(engine::Archive& archive);
};

class NewsPopupFullScreen final : public NewsPopup {
public:
    engine::Ref<ui::Image> image;
    engine::Ref<engine::SceneObject> closeBtn;

    void SetupPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix) override;
    void Serialize(engine::Archive& archive);
};

}  // namespace game
