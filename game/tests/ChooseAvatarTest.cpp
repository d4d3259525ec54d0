// The avatar and name picker from its content template: the name rules, which tiles are
// offered, which are selected, and what the caller is handed.
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/core/LevelScript/GameDataComponent.h>
#include <game/GameTypes.h>
#include <game/server/GeneralFunction.h>
#include <game/core/FBManger.h>
#include <game/server/Login/AvatarSelectionItem.h>
#include <game/server/Login/ChooseAvatar.h>

#include <base/Log.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/App.h>
#include <engine/ui/Pointer.h>
#include <net/HttpListener.h>
#include <net/IoThread.h>

#include <sf_test/TestImages.h>

#include "TestClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using game::ChooseAvatar;
using game::GameManager;
using game::ProfileImageType;
namespace gt = game::test;

namespace {

// Ends in a slash so that child names can be appended directly.
constexpr std::string_view kPicker = "AvatarCanvas/ChooseAvatar/";

/// One client on the shipped content with the session, the catalogue and the picker made
/// from their templates and started.
void WithPicker(const std::function<void(engine::Client&, const engine::Ref<ChooseAvatar>&)>& body) {
    // The ASSERT_ macros below return from this lambda, so a failed setup skips the body instead
    // of running it without a picker.
    gt::RunGameClient([&](engine::Client& client) {
        (void)engine::SceneObject::Create("GameData")->AddComponent<game::GameDataComponent>();
        for (const char* name : {"UI/GeneralFunction", "UI/ChooseAvatar"}) {
            const auto prototype = engine::Builtin::Load<engine::SceneObject>(name);
            ASSERT_TRUE(prototype) << name;
            const auto copy = engine::Clone(prototype);
            ASSERT_TRUE(copy);
            copy->SetName(prototype->Name());  // as a scene names the objects of its templates
        }
        // Gives the new objects a frame to start in; the picker's static instance is required only
        // after it.
        client.Advance(0.1);
        ASSERT_TRUE(ChooseAvatar::intance);
        body(client, ChooseAvatar::intance);
    });
}

// Tile("ImageList", "profileImage1") gives
// "AvatarCanvas/ChooseAvatar/ImageList/Content/profileImage1".
std::string Tile(std::string_view list, std::string_view id) {
    return std::string(kPicker) + std::string(list) + "/Content/" + std::string(id);
}

// The lookup itself serves as the sign of visibility: the list of the tab that is not open is not
// found either.
bool Shown(std::string_view list, std::string_view id) { return static_cast<bool>(ui::Pointer::FindByPath(Tile(list, id))); }

// Also false when the tile, its item component or its toggle is missing, so a false result does
// not show that the tile exists.
bool Selected(std::string_view list, std::string_view id) {
    const auto tile = ui::Pointer::FindByPath(Tile(list, id));
    const auto item = tile ? tile->Get<game::AvatarSelectionItem>() : engine::Ref<game::AvatarSelectionItem>();
    return item && item->toggle && item->toggle->IsOn();
}

// Holds the values of the latest callback. The call count tells "never called" apart from a call
// that passed default values, and exposes repeated calls.
struct Choice {
    int calls = 0;
    std::string name, image, frame;
    ProfileImageType type = ProfileImageType::DefaultProfile;
};

// The returned action keeps a reference, so the Choice must still be alive when the picker is told
// to continue.
ChooseAvatar::SuccessAction Keep(Choice& choice) {
    return [&choice](std::string name, ProfileImageType type, std::string image, std::string frame) {
        ++choice.calls;
        choice.name = std::move(name);
        choice.type = type;
        choice.image = std::move(image);
        choice.frame = std::move(frame);
    };
}

// A failed ASSERT_ returns from this helper only; the calling test carries on with the name
// unchanged.
void TypeName(std::string_view text) {
    const auto field = ui::Pointer::FindByPath(std::string(kPicker) + "Name");
    ASSERT_TRUE(field);
    field->Get<ui::TextField>()->SetText(text);
}

}  // namespace

TEST(ChooseAvatar, NamesAreCheckedTrimmedAndTheTrimmedNameIsHandedOn) {
    WithPicker([](engine::Client& client, const engine::Ref<ChooseAvatar>& picker) {
        struct Case {
            std::string typed;
            std::string toast;    // empty: accepted
            std::string handed;
        };
        // Spaces at both ends go before the length is judged, and 3 to 25 characters pass, both
        // limits included. "   ab  " is seven characters as typed but two after trimming, so it is
        // refused; 25 letters between four spaces are 29 as typed and are accepted.
        const std::vector<Case> cases = {
            {"ab", "Enter Minimum 3 characters.", ""},
            {"   ab  ", "Enter Minimum 3 characters.", ""},
            {"abc", "", "abc"},
            {"  abc ", "", "abc"},
            {std::string(25, 'n'), "", std::string(25, 'n')},
            {"  " + std::string(25, 'n') + "  ", "", std::string(25, 'n')},
            {std::string(26, 'n'), "Name cannot exceed 25 characters.", ""},
            // Characters, not bytes: 13 Cyrillic letters are 26 bytes, two CJK letters 6.
            {"Александровна", "", "Александровна"},
            {"李明", "Enter Minimum 3 characters.", ""},
            {"李明华", "", "李明华"},
            {"ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ", "Name cannot exceed 25 characters.", ""},
        };
        for (const Case& c : cases) {
            Choice choice;
            // The last two arguments leave the popup open after a success and turn the free-only
            // filter off.
            picker->ShowAvatarPopup("Edit Profile", Keep(choice), nullptr, false, false);
            client.Advance(0.5);
            TypeName(c.typed);
            // Goes through the button rather than calling OnContinue, so its wiring is covered as
            // well.
            ASSERT_TRUE(ui::Pointer::Click(std::string(kPicker) + "ContinueButton")) << ui::DumpUI();
            client.Advance(0.1);
            if (c.toast.empty()) {
                EXPECT_EQ(choice.calls, 1) << c.typed;
                EXPECT_EQ(choice.name, c.handed);
            } else {
                // A refused name must not reach the caller at all; the player sees only the toast.
                EXPECT_EQ(choice.calls, 0) << c.typed;
                EXPECT_NE(ui::DumpUI().find(c.toast), std::string::npos) << c.typed;
            }
            // Thirty steps of 0.1 make three seconds. A toast still on screen could satisfy the
            // text search of a later case with the same message.
            for (int i = 0; i < 30; ++i) client.Advance(0.1);  // the toast goes
        }
    });
}

TEST(ChooseAvatar, TheCallbackComesBeforeTheEventsAndThePopupClosesOnlyWhenAsked) {
    WithPicker([](engine::Client& client, const engine::Ref<ChooseAvatar>& picker) {
        for (const bool close : {false, true}) {
            // A fresh capture for each round, so the events of the first cannot count in the
            // second.
            base::LogCapture capture;
            // Starts as true so that the test also fails if the callback never runs.
            bool reportedFirst = true;
            ChooseAvatar::SuccessAction chosen = [&](std::string, ProfileImageType, std::string, std::string) {
                // Looks at the log at the moment of the callback: neither event may have been
                // written by then.
                reportedFirst = capture.Contains("ProfileImageSelected") || capture.Contains("ProfileFrameSelected");
            };
            GameManager::profileImageId("profileImage1");
            GameManager::profileFrameId("profileFrame0");
            picker->ShowAvatarPopup("Edit Profile", chosen, nullptr, close, false);
            client.Advance(0.5);
            TypeName("Rook");
            picker->OnContinue();
            // Leaves time for the closing to take effect before isOpen is read.
            client.Advance(0.5);
            EXPECT_FALSE(reportedFirst);
            EXPECT_TRUE(capture.Contains("ProfileImageSelected : profileImage1"));
            EXPECT_TRUE(capture.Contains("ProfileFrameSelected : profileFrame0"));
            EXPECT_EQ(picker->popup->isOpen, !close) << close;
        }
    });
}

TEST(ChooseAvatar, OffersAndSelectsTilesByTheStoredProfileTheFilterAndTheLoginType) {
    WithPicker([](engine::Client& client, const engine::Ref<ChooseAvatar>& picker) {
        // A bought item that is not free: offered in the hub, not to a new account.
        for (const auto& image : game::GameData::intance().profileImages) {
            // The catalogue is shared by all the cases below, so the item is unlocked in each of
            // them; the cases with the free-only filter must hide it all the same.
            if (image && image->AssetId == "profileImage3") image->IsUnlock = true;
        }
        struct Case {
            game::LoginType login;
            ProfileImageType storedType;
            std::string storedImage;
            bool freeOnly;
            bool social, bought, locked;  // tiles shown: social picture, profileImage3, profileImage2
            std::string selectedImage;    // "?": left as it was; empty: none of the catalogue's
            ProfileImageType type;
            std::string image;
        };
        // Cases 2 and 3 both fall back to profileImage0, one because the stored image does not
        // exist, the other because the filter hides it. In case 4 a guest has no social tile, yet
        // the stored FBImage type and image id are handed back unchanged. In case 5 the social
        // tile is offered and selected, while the id handed on is still profileImage1.
        const std::vector<Case> cases = {
            {game::LoginType::Guest, ProfileImageType::DefaultProfile, "profileImage1", true, false, false, false,
             "profileImage1", ProfileImageType::DefaultProfile, "profileImage1"},
            {game::LoginType::Guest, ProfileImageType::DefaultProfile, "profileImage1", false, false, true, true,
             "profileImage1", ProfileImageType::DefaultProfile, "profileImage1"},
            {game::LoginType::EmailPass, ProfileImageType::DefaultProfile, "no-such-image", true, false, false, false,
             "profileImage0", ProfileImageType::DefaultProfile, "profileImage0"},
            {game::LoginType::EmailPass, ProfileImageType::DefaultProfile, "profileImage3", true, false, false, false,
             "profileImage0", ProfileImageType::DefaultProfile, "profileImage0"},
            {game::LoginType::Guest, ProfileImageType::FBImage, "profileImage1", true, false, false, false, "?",
             ProfileImageType::FBImage, "profileImage1"},
            {game::LoginType::Facebook, ProfileImageType::FBImage, "profileImage1", true, true, false, false, "",
             ProfileImageType::FBImage, "profileImage1"},
        };
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            // The stored profile has to be in place before the popup is shown, since the offered
            // tiles and the selection are expected to follow from it.
            GameManager::UserLoginType(c.login);
            GameManager::profileImageType(c.storedType);
            GameManager::profileImageId(c.storedImage);
            // Unknown in every case, so the fallback to the first frame is checked each time.
            GameManager::profileFrameId("no-such-frame");
            Choice choice;
            picker->ShowAvatarPopup("Edit Profile", Keep(choice), nullptr, false, c.freeOnly);
            client.Advance(0.5);
            EXPECT_EQ(Shown("ImageList", "SocialPicture"), c.social) << "case " << i;
            EXPECT_EQ(Shown("ImageList", "profileImage3"), c.bought) << "case " << i;
            EXPECT_EQ(Shown("ImageList", "profileImage2"), c.locked) << "case " << i;
            for (const std::string id : {"profileImage0", "profileImage1"}) {
                // Ends the loop at once: for "?" the table makes no statement about the catalogue
                // tiles.
                if (c.selectedImage == "?") break;
                EXPECT_EQ(Selected("ImageList", id), id == c.selectedImage) << "case " << i << " " << id;
            }
            // One flag covers both expectations, because in the case that offers the social tile
            // it is also the selected one. Where the tile is absent, Selected gives false.
            EXPECT_EQ(Selected("ImageList", "SocialPicture"), c.social) << "case " << i;
            if (c.locked) {
                // A locked item is listed with a Lock child on its tile; the tile of profileImage1
                // in the same list must have none.
                EXPECT_TRUE(ui::Pointer::FindByPath(Tile("ImageList", "profileImage2") + "/Lock")) << "case " << i;
                EXPECT_FALSE(ui::Pointer::FindByPath(Tile("ImageList", "profileImage1") + "/Lock")) << "case " << i;
            }
            // Any name that passes the length check will do; a refused one would keep the callback
            // from running.
            TypeName("Rook");
            picker->OnContinue();
            // Without a call the Choice still holds its defaults, and the comparisons below would
            // say nothing about the picker.
            ASSERT_EQ(choice.calls, 1) << "case " << i;
            EXPECT_EQ(choice.type, c.type) << "case " << i;
            EXPECT_EQ(choice.image, c.image) << "case " << i;
            EXPECT_EQ(choice.frame, "profileFrame0") << "case " << i;  // an unknown frame: the first
        }
    });
}

TEST(ChooseAvatar, SwitchingATileOnMakesItTheChoiceAndTheTabsShowTheirLists) {
    WithPicker([](engine::Client& client, const engine::Ref<ChooseAvatar>& picker) {
        GameManager::UserLoginType(game::LoginType::Guest);
        GameManager::profileImageType(ProfileImageType::DefaultProfile);
        GameManager::profileImageId("profileImage0");
        GameManager::profileFrameId("profileFrame0");
        Choice choice;
        // Opened with the free-only filter on, which is why profileFrame1 is expected to be absent
        // further down.
        picker->ShowAvatarPopup("Login with Guest", Keep(choice), nullptr, false, true);
        client.Advance(0.5);
        EXPECT_NE(ui::DumpUI().find("Login with Guest"), std::string::npos);
        // The popup opens on the images, so the frame list cannot be found until its tab is
        // clicked.
        EXPECT_FALSE(ui::Pointer::FindByPath(std::string(kPicker) + "FrameList"));
        ASSERT_TRUE(ui::Pointer::Click(Tile("ImageList", "profileImage1")));
        EXPECT_TRUE(Selected("ImageList", "profileImage1"));
        // Switching one tile on switches the former one off, with no frame advanced in between.
        EXPECT_FALSE(Selected("ImageList", "profileImage0"));
        ASSERT_TRUE(ui::Pointer::Click(std::string(kPicker) + "Tabs/FramesTab"));
        client.Advance(0.1);
        EXPECT_FALSE(ui::Pointer::FindByPath(std::string(kPicker) + "ImageList"));
        EXPECT_TRUE(ui::Pointer::FindByPath(Tile("FrameList", "profileFrame0")));
        EXPECT_FALSE(ui::Pointer::FindByPath(Tile("FrameList", "profileFrame1")));  // not free
        TypeName("Rook");
        ASSERT_TRUE(ui::Pointer::Click(std::string(kPicker) + "ContinueButton"));
        ASSERT_EQ(choice.calls, 1);
        // The image chosen on the first tab survives the change to the frames tab.
        EXPECT_EQ(choice.image, "profileImage1");
    });
}

TEST(ChooseAvatar, ASocialPlayersOwnPictureFillsTheSocialTileUnderTheLoadingView) {
    // The social network's picture service: a picture for "/social/42/...", nothing else.
    net::IoThread io;
    // Declared after the I/O thread it uses, so it is destroyed first.
    net::HttpListener listener(io);
    // The route handler holds this by reference, so it has to outlive the listener's last request.
    const auto png = sf_test::TinyPng();
    listener.Route("/", [&png](net::HttpServerRequest request, net::HttpRespond respond) {
        net::HttpResponse response;
        // The slash after 42 keeps longer ids such as 421 from matching.
        if (request.path.starts_with("/social/42/")) {
            response.contentType = "image/png";
            response.body.assign(png.begin(), png.end());
        } else {
            response.status = 404;
        }
        respond(std::move(response));
    });
    // Port 0 lets the system pick a free port, so no fixed number can collide with another
    // program. The real port is known only after Listen, which is why the URL is built below it.
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    const std::string service = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/social/";
    WithPicker([&](engine::Client& client, const engine::Ref<ChooseAvatar>& picker) {
        base::LogCapture capture;
        game::FBManger::GraphServiceUrl = service;
        GameManager::UserLoginType(game::LoginType::Facebook);
        // The picture arrives over a real socket on another thread, so advancing the client's
        // clock is not enough: each turn also sleeps a millisecond of real time. After at most
        // about 60 seconds the wait gives up, and the final done() still counts a result that came
        // with the last step.
        const auto until = [&client](const std::function<bool()>& done) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!done() && std::chrono::steady_clock::now() < limit) {
                client.Advance(0.02);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return done();
        };
        // The id without a picture comes first; after 42, a picture left on the tile could pass
        // for one that arrived for 7.
        for (const char* id : {"7", "42"}) {
            // Otherwise the "setLoadingView False" of the previous round would end the wait at
            // once.
            capture.Clear();
            GameManager::UserSocialId(id);
            Choice choice;
            picker->ShowAvatarPopup("Edit Profile", Keep(choice), nullptr, false, false);
            // Checked before any frame is advanced, so showing the popup must itself raise the
            // loading view.
            EXPECT_TRUE(capture.Contains("setLoadingView True Loading...")) << id;
            // Required for both ids: the loading view has to go after a 404 just as after a
            // picture.
            ASSERT_TRUE(until([&] { return capture.Contains("setLoadingView False"); })) << id << ": the loading view goes";
            const auto image = picker->facebookOptionItem->image;
            // All three must hold for a picture to count as arrived: the image is enabled, it has
            // a sprite, and the sprite has a texture.
            const bool arrived = image->IsEnabled() && image->GetSprite() && image->GetSprite()->texture;
            EXPECT_EQ(arrived, std::string(id) == "42") << id;
        }
        // These values are static and outlast the test, so they are reset to keep later tests in
        // the same program from using this service or a social login.
        game::FBManger::GraphServiceUrl.clear();
        GameManager::UserLoginType(game::LoginType::Guest);
        GameManager::UserSocialId("");
    });
    // Stopped while the picture bytes and the I/O thread are still alive.
    listener.Stop();
}
