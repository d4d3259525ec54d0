#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/server/Login/AvatarSelectionItem.h>
#include <game/server/UI/ProfileImagePanel.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The popup in which a player picks a display name, a profile image and a frame. It hands
/// the choice to the caller's callback and stores nothing itself. Main loop only.
class ChooseAvatar final : public engine::Component {
public:
    using SuccessAction = std::function<void(std::string name, ProfileImageType type, std::string imageId, std::string frameId)>;

    /// The live picker of this client (the first one started); cleared when it goes.
    static inline thread_local engine::Ref<ChooseAvatar> intance;

    engine::Ref<AnimPopup> popup;
    engine::Ref<ui::Label> titleLbl;
    engine::Ref<ui::TextField> displayName;
    engine::Ref<ProfileImagePanel> profileImagePanel;
    engine::Ref<ui::Toggle> profileImageToggle;
    engine::Ref<engine::SceneObject> profileImageScroll;
    /// The list content the image tiles are made under; it carries their toggle group.
    engine::Ref<ui::ToggleGroup> profileImageContent;
    engine::Ref<AvatarSelectionItem> profileImageTemplate;
    std::vector<engine::Ref<AvatarSelectionItem>> profileImageList;
    engine::Ref<AvatarSelectionItem> facebookOptionItem;
    engine::Ref<ui::Toggle> profileFrameToggle;
    engine::Ref<engine::SceneObject> profileFrameScroll;
    engine::Ref<ui::ToggleGroup> profileFrameContent;
    engine::Ref<AvatarSelectionItem> profileFrameTemplate;
    std::vector<engine::Ref<AvatarSelectionItem>> profileFrameList;

    ProfileImageType currentProfileType = ProfileImageType::DefaultProfile;
    std::string currentProfileImageId;
    std::string currentProfileFrameId;
    std::string currentSocialId;

    SuccessAction onSuccessAction;
    std::function<void()> onFailedAction;
    bool closeOnSuccess = false;

    /// Fills the picker from the stored profile and opens it; `freeItemFilter` offers free
    /// items only.
    void ShowAvatarPopup(std::string_view popupTitle, SuccessAction onSuccess, std::function<void()> onFailed,
                         bool closeAfterSuccess, bool freeItemFilter);
    /// The continue button: checks the name and hands the choice on.
    void OnContinue();
    /// Tells the caller it was given up (when it asked), then closes.
    void ClosePopup();
    /// Shows the choice in progress.
    void UpdateImage();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    void setupPopup();
    [[nodiscard]] engine::Ref<AvatarSelectionItem> MakeTile(const engine::Ref<AvatarSelectionItem>& tileTemplate,
                                                            const engine::Ref<ui::ToggleGroup>& content);
    void ShowImageTab(bool on);
    void ShowFrameTab(bool on);
    /// A social-network player's own picture into the social tile, under the loading view.
    void FetchSocialTilePicture();
    bool built_ = false;
};

}  // namespace game
