/*
 * Builds one tile per catalogue image and frame, and lets the player combine them with a name.
 * setupPopup makes the tiles once and gives each a listener that writes the current* fields and
 * redraws the preview through UpdateImage. ShowAvatarPopup reloads those fields from the stored
 * profile, filters the tiles and brings selection and fields into step before it opens the popup.
 * OnContinue checks the name and passes the fields to the caller's callback, while ClosePopup
 * takes the other way out.
 */
#include <game/server/Login/ChooseAvatar.h>

#include <game/core/LevelScript/GameData.h>
#include <game/server/GeneralFunction.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <game/server/ServerManager/ImageDownloader.h>

#include <base/Log.h>
#include <base/Text.h>
#include <base/Utf8.h>
#include <engine/content/Archive.h>

namespace game {

namespace {

// Both limits are allowed lengths: 3 and 25 characters pass, 2 and 26 are refused.
constexpr std::size_t kShortestName = 3;
constexpr std::size_t kLongestName = 25;

void Show(const engine::Ref<AvatarSelectionItem>& tile, bool on) {
    if (tile && tile->Owner()) tile->Owner()->SetActive(on);
}

/// Switches a tile on as a person would; its handler runs only when it was off.
void Select(const engine::Ref<AvatarSelectionItem>& tile) {
    if (tile && tile->toggle) tile->toggle->SetIsOn(true);
}

}  // namespace

void ChooseAvatar::Serialize(engine::Archive& a) {
    a.Field("popup", popup);
    a.Field("titleLbl", titleLbl);
    a.Field("displayName", displayName);
    a.Field("profileImagePanel", profileImagePanel);
    a.Field("profileImageToggle", profileImageToggle);
    a.Field("profileImageScroll", profileImageScroll);
    a.Field("profileImageContent", profileImageContent);
    a.Field("profileImageTemplate", profileImageTemplate);
    a.Field("profileFrameToggle", profileFrameToggle);
    a.Field("profileFrameScroll", profileFrameScroll);
    a.Field("profileFrameContent", profileFrameContent);
    a.Field("profileFrameTemplate", profileFrameTemplate);
    a.Method("OnContinue", &ChooseAvatar::OnContinue);
    a.Method("ClosePopup", &ChooseAvatar::ClosePopup);
}

void ChooseAvatar::OnStart() {
    if (!intance) intance = engine::Ref<ChooseAvatar>(this);
    setupPopup();
}

void ChooseAvatar::OnDestroyed() {
    // A second picker never took the slot, so its end must not clear the reference to the first.
    if (intance.Get() == this) intance = {};
    onSuccessAction = nullptr;
    onFailedAction = nullptr;
}

// Clones the template under the content and returns an empty reference when either, or the clone,
// is missing. The clone is activated here, so the template itself may stay hidden in the scene.
// Its toggle is turned off silently before it joins the group, so a template saved as on neither
// fires a handler nor competes with the tile already selected.
engine::Ref<AvatarSelectionItem> ChooseAvatar::MakeTile(const engine::Ref<AvatarSelectionItem>& tileTemplate,
                                                        const engine::Ref<ui::ToggleGroup>& content) {
    if (!tileTemplate || !content || !content->Owner()) return {};
    engine::Ref<AvatarSelectionItem> tile = engine::Clone(tileTemplate, content->Owner());
    if (!tile) return {};
    tile->Owner()->SetActive(true);
    if (tile->toggle) {
        tile->toggle->SetIsOnWithoutNotify(false);
        tile->toggle->SetGroup(content);
    }
    return tile;
}

void ChooseAvatar::setupPopup() {
    // Both OnStart and ShowAvatarPopup come here, and whichever is first does the work. A second
    // pass would add the tab listeners again and make another social tile.
    if (built_) return;
    built_ = true;
    const engine::Ref<ChooseAvatar> self(this);
    for (const auto& tile : profileImageList) {
        if (tile && tile->Owner()) engine::Destroy(tile->Owner());
    }
    profileImageList.clear();
    facebookOptionItem = MakeTile(profileImageTemplate, profileImageContent);
    if (facebookOptionItem) {
        facebookOptionItem->Owner()->SetName("SocialPicture");
        if (facebookOptionItem->lockObject) facebookOptionItem->lockObject->SetActive(false);
        if (facebookOptionItem->toggle) {
            facebookOptionItem->toggle->onValueChanged.AddListener([self](bool on) {
                // Picking another tile of the group switches this one off, and that event carries
                // no choice. Only the tile that goes on writes the fields.
                if (!on || !self) return;
                self->currentProfileType = ProfileImageType::FBImage;
                self->UpdateImage();
            });
        }
    }
    const GameData& catalogue = GameData::intance();
    bool first = true;
    for (const auto& record : catalogue.profileImages) {
        if (!record) continue;
        const engine::Ref<AvatarSelectionItem> tile = MakeTile(profileImageTemplate, profileImageContent);
        // Each tile comes from the same template and content, so after one failure the loop stops;
        // a null record is merely skipped.
        if (!tile) break;
        tile->SetupItem(record);
        if (tile->toggle) {
            // The first tile starts selected without notice and before its listener exists, so
            // building the list does not alter the current choice.
            if (first) tile->toggle->SetIsOnWithoutNotify(true);
            const std::string id = record->AssetId;
            tile->toggle->onValueChanged.AddListener([self, id](bool on) {
                if (!on || !self) return;
                self->currentProfileType = ProfileImageType::DefaultProfile;
                self->currentProfileImageId = id;
                self->UpdateImage();
            });
        }
        first = false;
        // This visibility holds only until the popup is shown, when ShowAvatarPopup applies its
        // own filter to the same tiles.
        Show(tile, record->canView());
        profileImageList.push_back(tile);
    }
    for (const auto& tile : profileFrameList) {
        if (tile && tile->Owner()) engine::Destroy(tile->Owner());
    }
    profileFrameList.clear();
    // Frames start over with their own first tile because they have their own toggle group: one
    // image and one frame are selected at the same time.
    first = true;
    for (const auto& record : catalogue.profileFrames) {
        if (!record) continue;
        const engine::Ref<AvatarSelectionItem> tile = MakeTile(profileFrameTemplate, profileFrameContent);
        if (!tile) break;
        tile->SetupItem(record);
        if (tile->toggle) {
            if (first) tile->toggle->SetIsOnWithoutNotify(true);
            const std::string id = record->AssetId;
            tile->toggle->onValueChanged.AddListener([self, id](bool on) {
                if (!on || !self) return;
                // The profile type is left alone, so a frame can be combined with the social
                // picture as well as with a catalogue image.
                self->currentProfileFrameId = id;
                self->UpdateImage();
            });
        }
        first = false;
        Show(tile, record->canView());
        profileFrameList.push_back(tile);
    }
    if (profileImageToggle) {
        profileImageToggle->onValueChanged.AddListener([self](bool on) {
            if (self) self->ShowImageTab(on);
        });
        profileImageToggle->SetIsOnWithoutNotify(true);
    }
    if (profileFrameToggle) {
        profileFrameToggle->onValueChanged.AddListener([self](bool on) {
            if (self) self->ShowFrameTab(on);
        });
        profileFrameToggle->SetIsOnWithoutNotify(false);
    }
    // The tab toggles were set without notice, so their listeners did not run and the two scrolls
    // are brought into line by hand.
    ShowImageTab(true);
    ShowFrameTab(false);
}

void ChooseAvatar::ShowImageTab(bool on) {
    if (profileImageScroll) profileImageScroll->SetActive(on);
}

void ChooseAvatar::ShowFrameTab(bool on) {
    if (profileFrameScroll) profileFrameScroll->SetActive(on);
}

void ChooseAvatar::ShowAvatarPopup(std::string_view popupTitle, SuccessAction onSuccess, std::function<void()> onFailed,
                                   bool closeAfterSuccess, bool freeItemFilter) {
    setupPopup();  // a picker opened before its first frame builds its lists now
    // These are working copies. Tiles change them freely, and the stored profile stays as it was
    // unless the caller's callback writes the choice back.
    currentProfileType = GameManager::profileImageType();
    currentProfileImageId = GameManager::profileImageId();
    currentProfileFrameId = GameManager::profileFrameId();
    currentSocialId = GameManager::UserSocialId();
    if (titleLbl) titleLbl->SetText(std::string(popupTitle));
    if (displayName) displayName->SetText(GameManager::PlayerName());
    closeOnSuccess = closeAfterSuccess;
    onSuccessAction = std::move(onSuccess);
    onFailedAction = std::move(onFailed);

    // A tile without a record is never offered. With the free filter on, a viewable record that is
    // not free is hidden; with it off, the same record is shown.
    const auto offered = [freeItemFilter](const AvatarSelectionItem& tile) {
        return tile.assetInfo && tile.assetInfo->canViewOnlyBuyableAndUnlock() && (!freeItemFilter || tile.assetInfo->IsFree);
    };
    for (auto* list : {&profileImageList, &profileFrameList}) {
        for (const auto& tile : *list) {
            if (!tile) continue;
            // This has to come before the selection below, because pick takes a tile's active flag
            // to mean that it is on offer.
            Show(tile, offered(*tile));
            tile->UpdateUI();
        }
    }
    // Only a social-network account has a network picture to offer.
    const bool social = GameManager::UserLoginType() == LoginType::Facebook;
    Show(facebookOptionItem, social);
    if (social) FetchSocialTilePicture();

    // Looks for the stored id among the shown tiles and falls back to the first shown one. With
    // tiles a and c shown, a stored id b gives a, while a stored id c gives c. With nothing shown
    // it returns an empty reference, which Select ignores, and the stored id is kept.
    const auto pick = [](const std::vector<engine::Ref<AvatarSelectionItem>>& list, const std::string& id) {
        engine::Ref<AvatarSelectionItem> firstShown;
        for (const auto& tile : list) {
            // The tile's own flag is read, not its visibility on screen: the frame tab's scroll is
            // normally hidden at this point although its tiles are on offer.
            if (!tile || !tile->Owner() || !tile->Owner()->IsActiveSelf()) continue;
            if (!firstShown) firstShown = tile;
            if (tile->assetInfo && tile->assetInfo->AssetId == id) return tile;
        }
        return firstShown;
    };
    // The selected tiles are the choice: a stored id that no tile offers becomes the tile
    // shown selected instead, even when that tile was already on.
    if (currentProfileType == ProfileImageType::FBImage && social) {
        Select(facebookOptionItem);
    } else if (currentProfileType != ProfileImageType::FBImage) {
        const engine::Ref<AvatarSelectionItem> image = pick(profileImageList, currentProfileImageId);
        Select(image);
        if (image && image->assetInfo) currentProfileImageId = image->assetInfo->AssetId;
    }
    const engine::Ref<AvatarSelectionItem> frame = pick(profileFrameList, currentProfileFrameId);
    Select(frame);
    if (frame && frame->assetInfo) currentProfileFrameId = frame->assetInfo->AssetId;
    // A tile that was already on fires no listener, so the preview is refreshed here in every
    // case.
    UpdateImage();
    if (popup) popup->Open();
}

// Gives up quietly when the tile, its image, the address or the downloader is missing. The loading
// view is raised only after those checks, so it is not left up for a download that never starts.
void ChooseAvatar::FetchSocialTilePicture() {
    if (!facebookOptionItem || !facebookOptionItem->image) return;
    const std::string url = ProfileImagePanel::SocialPictureUrl(currentSocialId);
    const engine::Ref<ImageDownloader> job = url.empty() ? nullptr : ImageDownloader::get();
    if (!job) return;
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
    const engine::Ref<ChooseAvatar> self(this);
    // Arrived or not, the loading view goes once the download reports back.
    const auto reported = [self](bool arrived) {
        // Lowered before the test of self, because the loading view belongs to the session and
        // must go even if the picker was destroyed during the download.
        if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(false, "", "");
        if (!self) return;
        if (arrived && self->facebookOptionItem && self->facebookOptionItem->image) {
            self->facebookOptionItem->image->SetEnabled(true);
        }
        self->UpdateImage();
    };
    job->into(facebookOptionItem->image)
        .setCached(true)
        .load(url)
        .withLoadedAction([reported] { reported(true); })
        .withErrorAction([reported](const std::string&) { reported(false); })
        .start();
}

void ChooseAvatar::OnContinue() {
    if (GeneralFunction::intance) GeneralFunction::intance->playBtnClick();
    // A missing field counts as an empty name and is refused as too short. Blanks around the name
    // do not help it either: "  Al  " trims to two characters and fails.
    const std::string name = std::string(base::Trim(displayName ? displayName->Text() : std::string()));
    // Names are measured in characters, as the server measures them, not in bytes.
    const std::size_t length = base::CountCodePoints(name);
    if (length < kShortestName) {
        if (GeneralFunction::intance) GeneralFunction::intance->ShowToast("Enter Minimum 3 characters.", 2.5f, true);
        return;
    }
    if (length > kLongestName) {
        if (GeneralFunction::intance) GeneralFunction::intance->ShowToast("Name cannot exceed 25 characters.", 2.5f, true);
        return;
    }
    if (onSuccessAction) {
        // The checked name is the one delivered: blanks around it are not kept.
        const SuccessAction action = onSuccessAction;
        const std::string image = currentProfileImageId;
        const std::string frame = currentProfileFrameId;
        action(name, currentProfileType, image, frame);
        GameManager::ReportEvent("ProfileImageSelected", image);
        GameManager::ReportEvent("ProfileFrameSelected", frame);
    }
    // With the flag off the popup stays open after the callback, and the caller closes it later.
    // LoginScene works this way so that a failed registration can be tried again.
    if (closeOnSuccess && popup) popup->Close();
}

void ChooseAvatar::ClosePopup() {
    // The failure callback runs on each close that comes through here, also one made after a
    // success. LoginScene passes none, so for it this only closes the popup.
    if (onFailedAction) {
        const std::function<void()> failed = onFailedAction;
        failed();
    }
    if (popup) popup->Close();
}

void ChooseAvatar::UpdateImage() {
    // The panel gets the complete choice each time, so a listener that changed one field need not
    // know the others.
    if (profileImagePanel) profileImagePanel->Setup(currentProfileType, currentProfileImageId, currentProfileFrameId, currentSocialId);
}

}  // namespace game
