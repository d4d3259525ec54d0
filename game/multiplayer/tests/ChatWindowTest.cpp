/*
 * Drives the chat window as a player would, through clicks and text entry on two simulated
 * clients, and reads the outcome from UI paths and the UI dump. One client closes its window
 * before the other sends a line, so a single message covers both the open and the closed window.
 * Each client's UI is looked at inside `On`, and whatever depends on the connection is polled with
 * `Until`.
 */
#include "RoomWorld.h"

#include <game/GameTypes.h>
#include <game/multiplayer/Core/ChatBox.h>
#include <game/multiplayer/Core/NetworkManager.h>

#include <engine/content/Builtin.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Pointer.h>

using game::ChatBox;
using game::NetworkManager;
using game::test::RoomWorld;

namespace {

constexpr std::string_view kWindow = "ChatCanvas/ChatWindow/";

// Puts the one template this test loads into a content root. `copy_file` throws when the source is
// missing or the target already exists, so the root must not hold the template yet.
void CopyChatTemplate(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "Resources/UI");
    std::filesystem::copy_file(std::filesystem::path(SF_SOURCE_DIR) / "content/Resources/UI/ChatBox.template.json",
                               root / "Resources/UI/ChatBox.template.json");
}

// Counts an element as shown when its path can be found; the checks below rely on closed or hidden
// elements not being found.
bool Shown(std::string_view path) { return static_cast<bool>(ui::Pointer::FindByPath(path)); }
std::string At(std::string_view part) { return std::string(kWindow) + std::string(part); }

}  // namespace

TEST(ChatWindow, LinesOfOthersAndOneselfThroughTheWindowsControls) {
    RoomWorld world(2, {}, CopyChatTemplate);
    world.SettleRegionSearch();
    for (std::size_t i = 0; i < 2; ++i) {
        world.On(i, [&] {
            game::RegisterGameTypes();
            // The options are static, so they are reset first to keep settings of an earlier test
            // out of this one.
            ChatBox::chatClientOptions = {};
            ChatBox::chatClientOptions.transports = world.hub.Factory();
            ChatBox::chatClientOptions.clock = world.clock;
            (void)engine::SceneObject::Create("NetworkManager")->AddComponent<NetworkManager>();
            // The chat box comes with the template here instead of being added by hand, so its
            // controls are wired as the content file has them.
            const auto prototype = engine::Builtin::Load<engine::SceneObject>("UI/ChatBox");
            ASSERT_TRUE(prototype);
            const auto window = engine::Clone(prototype);
            window->SetName(prototype->Name());
            engine::KeepAcrossScenes(window);
        });
    }
    world.Step(2);
    EXPECT_FALSE(world.On(0, [] { return Shown(At("")); })) << "the window starts closed";

    world.On(0, [] { NetworkManager::networkManager->CreateRoom("talk_1"); });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return RoomWorld::Room().InRoom(); }); }));
    world.On(1, [] { NetworkManager::networkManager->JoinRoom("talk_1"); });
    ASSERT_TRUE(world.Until([&] { return world.On(1, [] { return RoomWorld::Room().InRoom(); }); }));
    for (std::size_t i = 0; i < 2; ++i) world.On(i, [] { NetworkManager::networkManager->JoinChatDataChannel(); });
    // Connecting opens the window, which shows the connection.
    for (std::size_t i = 0; i < 2; ++i) {
        // Being connected is not enough: the line sent below also needs the subscriptions, so both
        // channels are waited for.
        ASSERT_TRUE(world.Until([&] {
            return world.On(i, [] {
                const auto box = engine::FindObjectOfType<ChatBox>();
                return box->IsConnectedToDataChannel() && box->GetSubscribedChannels().size() == 2;
            });
        })) << i;
        world.On(i, [] {
            // The variable may share its name with the namespace, because a name in front of `::`
            // is looked up among namespaces and types only.
            const std::string ui = ui::DumpUI();
            EXPECT_NE(ui.find("Connected"), std::string::npos) << ui;
            EXPECT_NE(ui.find("Send"), std::string::npos) << ui;
        });
    }

    // Only the first client closes its window; the second keeps its own open, which gives the two
    // cases compared below.
    world.On(0, [] { ASSERT_TRUE(ui::Pointer::Click(At("CloseButton"))) << ui::DumpUI(); });
    world.Step(1);
    EXPECT_FALSE(world.On(0, [] { return Shown(At("")); }));

    world.On(1, [] {
        ui::Pointer::FindByPath(At("Input"))->Get<ui::TextField>()->SetText("hello team");
        ASSERT_TRUE(ui::Pointer::Click(At("SendButton"))) << ui::DumpUI();
        EXPECT_EQ(ui::Pointer::FindByPath(At("Input"))->Get<ui::TextField>()->Text(), "") << "the field empties";
    });
    // The closed window of the other player shows the new-message icon.
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return Shown("ChatCanvas/NewMessageIcon"); }); }));
    // The sender's own line is also waited for, not expected straight after the click.
    ASSERT_TRUE(world.Until([&] { return world.On(1, [] { return Shown(At("Messages/YourLine")); }); }));
    world.On(1, [] {
        EXPECT_FALSE(Shown(At("Messages/OtherLine"))) << "one's own line uses its own template";
        EXPECT_FALSE(Shown("ChatCanvas/NewMessageIcon")) << "no icon while the window is open";
        EXPECT_NE(ui::DumpUI().find("hello team"), std::string::npos);
    });
    world.On(0, [] {
        ASSERT_TRUE(ui::Pointer::Click("ChatCanvas/ChatButton")) << ui::DumpUI();
        // No frame runs between the click and these checks, so opening the window must remove the
        // icon and show the line at once.
        EXPECT_FALSE(Shown("ChatCanvas/NewMessageIcon"));
        EXPECT_TRUE(Shown(At("Messages/OtherLine")));
        const std::string ui = ui::DumpUI();
        EXPECT_NE(ui.find("user1"), std::string::npos) << "the name without its hash: " << ui;
        // User ids have the form "user1:" plus a hash; finding no colon after the name shows that
        // the whole tail was cut off.
        EXPECT_EQ(ui.find("user1:"), std::string::npos) << ui;
        EXPECT_NE(ui.find("hello team"), std::string::npos) << ui;
    });
}
