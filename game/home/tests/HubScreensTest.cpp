// The hub scene as the shipped content builds it: the party panel's slots, menus and lobbies,
// the online screen's map entries with their download states and the mineral-hunt unlock,
// the story map's items and typed story, and the route line's dashes.
#include "../../tests/TestClient.h"

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/ClothSelection/CharecterClothSelection.h>
#include <game/economy/ClothSelection/PreviewPlayerController.h>
#include <game/economy/ClothSelection/Weapon3dPreview.h>
#include <game/economy/Loadout/LoadoutPopup.h>
#include <game/economy/Store/StoreManager.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/home/HomeScene/LevelMenu/LevelMapItem.h>
#include <game/home/HomeScene/LevelMenu/LevelSelectionPopup.h>
#include <game/home/HomeScene/LevelMenu/UiLineMap.h>
#include <game/home/HomeScene/MapSelectItem.h>
#include <game/home/HomeScene/MultiplayerModePopup.h>
#include <game/match/LevelScript/Level.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/AssetBundleManager/AssetBundleSetting.h>
#include <game/social/FriendsAndParty/Party/PartyPlayerUI.h>
#include <game/social/FriendsAndParty/Party/PartyUI.h>

#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Scenes.h>
#include <engine/render/CameraShake.h>
#include <engine/render/ParticleSystem.h>
#include <engine/sound/SoundComponents.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Builds one entry of the party list with the keys the panel reads. The name is derived from the
// id, so "B" is called "NameB", and a test can tell from a slot's label whose record it shows.
base::Json Member(const std::string& id, int status = 0) {
    return base::Json{{"UserId", id}, {"Name", "Name" + id}, {"PartyStatus", status}};
}

/// The shipped hub scene, started, without a server session.
void OpenHub(engine::Client& client) {
    // An ASSERT in a helper returns from the helper only, so a test that must stop when the hub
    // fails to open wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(engine::Scenes::Load("HomeScene").Ok());
    // The scene runs for a moment before the singletons are checked, so its objects have had their
    // start.
    Play(client, 0.2);
    ASSERT_TRUE(HomeScene::instance);
    ASSERT_TRUE(PartyUI::instance);
    // The tests index slots 0 to 4 without checking bounds again, and rely on this count.
    ASSERT_EQ(PartyUI::instance->playerObjectList.size(), 5u);
}

// A slot without the button counts as not showing it, so Menu can pass every button without a null
// check.
bool Shown(const Ref<ui::Button>& button) { return button && button->Owner()->IsActiveSelf(); }

/// Which menu buttons a slot shows: leave, kick, promote, add friend, the menu button.
std::string Menu(const Ref<PartyPlayerUI>& slot) {
    std::string out;
    // The order of the pairs fixes the order of the letters: a slot with kick, promote, add friend
    // and menu gives "KHFM", never "FHKM". Expected strings must keep the order L, K, H, F, M.
    for (const auto& [button, letter] : {std::pair{slot->leaveBtn, 'L'}, std::pair{slot->kickBtn, 'K'},
                                         std::pair{slot->hostBtn, 'H'}, std::pair{slot->friendBtn, 'F'},
                                         std::pair{slot->menuBtn, 'M'}}) {
        if (Shown(button)) out.push_back(letter);
    }
    return out;
}

TEST(HubScene, TheLoadoutAndAgentsScreensSwapWithTheMainPanelAndCloseAllSnapsEveryStoreScreenShut) {
    RunGameClient([](engine::Client& client) {
        OpenHub(client);
        const Ref<AnimPopup> main = HomeScene::instance->mainPopup;
        const Ref<LoadoutPopup> loadout = LoadoutPopup::intance;
        const Ref<CharecterClothSelection> agents = CharecterClothSelection::intance;
        const Ref<StoreManager> store = StoreManager::intance;
        // Everything below dereferences these references without another check, so a missing
        // screen must end the test here.
        ASSERT_TRUE(main && loadout && loadout->mainPopup && loadout->selectionPopup && agents && agents->popup && store &&
                    store->packagePopup);
        // Both screens must behave alike towards the main panel, so one cycle of open and close is
        // run for each. The trace names the screen in any failure.
        for (const Ref<AnimPopup>& screen : {loadout->mainPopup, agents->popup}) {
            SCOPED_TRACE(screen->Owner()->Name());
            // Each round starts from an open main panel. Position and flag are set by hand,
            // because this skips the animation that would otherwise bring them there.
            main->SetToOpenPos();
            main->isOpen = true;
            // The call goes to the screen's owner and not to the popup itself, since it is the
            // owner's OpenPopup and ClosePopup that also move the main panel.
            if (screen == loadout->mainPopup) {
                loadout->OpenPopup();
            } else {
                agents->OpenPopup();
            }
            // The main panel goes first; the screen follows half its animation later.
            Play(client, main->animTime * 0.25);
            // A quarter of the main panel's time is before the halfway mark at which the screen
            // starts. With an animation of 0.4 s this looks at 0.1 s, while the screen may not
            // move before 0.2 s.
            EXPECT_FALSE(screen->isOpen || screen->isPlaying());
            // The wait covers both animations in full plus 0.2 s, so both flags have settled
            // whatever times the content sets.
            Play(client, main->animTime + screen->animTime + 0.2);
            EXPECT_TRUE(screen->isOpen);
            EXPECT_FALSE(main->isOpen);
            if (screen == loadout->mainPopup) {
                loadout->ClosePopup();
            } else {
                agents->ClosePopup();
            }
            // Closing must bring the main panel back as well, and is given the same full wait
            // before the flags are read.
            Play(client, main->animTime + screen->animTime + 0.2);
            EXPECT_FALSE(screen->isOpen);
            EXPECT_TRUE(main->isOpen);
        }
        // Every store screen left open is shut at once by the hub's close-all.
        for (const Ref<AnimPopup>& screen : {loadout->mainPopup, loadout->selectionPopup, agents->popup, store->packagePopup}) {
            // The four screens are forced open together, a state the normal swap does not produce,
            // to show that close-all does not depend on which screen was opened last.
            screen->SetToOpenPos();
            screen->isOpen = true;
        }
        HomeScene::instance->CloseAllScreenAndPopup();
        for (const Ref<AnimPopup>& screen : {loadout->mainPopup, loadout->selectionPopup, agents->popup, store->packagePopup}) {
            // No time is played between the call and this check, so a close that only started an
            // animation would fail here.
            EXPECT_FALSE(screen->isOpen) << screen->Owner()->Name();
        }
    });
}

TEST(PartyPanel, TheLocalPlayerStandsFirstOthersInServerOrderAndTheMenusFollowTheHost) {
    RunGameClient([](engine::Client& client) {
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        const Ref<PartyUI> panel = PartyUI::instance;
        // A reference to the panel's own list, not a copy: the checks after each UpdateUI read the
        // slots as they are then.
        const auto& slots = panel->playerObjectList;
        EXPECT_EQ(slots[0], panel->myPlayerObject);

        // A party of three with the local player second in the server's list.
        GameManager::UserId("B");
        GameManager::PartyHostUserId("A");
        GameManager::PartyPlayersJson(base::Json::array({Member("A"), Member("B"), Member("C")}));
        panel->UpdateUI();
        // The server's order A, B, C becomes B, A, C: the local player moves to slot 0 and the
        // others close up behind in their old order. The slots left over carry the id "-1".
        EXPECT_EQ(slots[0]->userId, "B");
        EXPECT_EQ(slots[1]->userId, "A");
        EXPECT_EQ(slots[2]->userId, "C");
        EXPECT_EQ(slots[3]->userId, "-1");
        EXPECT_EQ(slots[4]->userId, "-1");
        EXPECT_TRUE(slots[2]->fillObject->IsActiveSelf());
        EXPECT_FALSE(slots[3]->fillObject->IsActiveSelf());
        EXPECT_EQ(slots[0]->nameLbl->ReadableText(), "NameB") << "a player's name is shown as text";
        // The colour is compared exactly, so the constants are the float values of 235/255 for
        // green and 4/255 for blue.
        EXPECT_EQ(slots[0]->nameLbl->GetColor(), (engine::Color{1, 0.92156863F, 0.015686275F, 1})) << "the own name is yellow";
        EXPECT_EQ(slots[1]->nameLbl->GetColor(), engine::Color::White());

        // A member: leave on the own slot, add friend (no friend list yet) on the others.
        EXPECT_EQ(Menu(slots[0]), "LM");
        EXPECT_EQ(Menu(slots[1]), "FM");
        // The button is looked up once and kept, since the same object must become usable further
        // down when the local player turns into the host.
        const auto play = engine::FindObject("PlayButton");
        ASSERT_TRUE(play);
        EXPECT_FALSE(play->Get<ui::Button>()->Interactable()) << "only the host starts";

        // The host: kick and promote on the others, nothing to do on its own slot.
        GameManager::UserId("A");
        panel->UpdateUI();
        EXPECT_EQ(slots[0]->userId, "A");
        EXPECT_EQ(Menu(slots[0]), "");
        EXPECT_EQ(Menu(slots[1]), "KHFM");
        EXPECT_TRUE(play->Get<ui::Button>()->Interactable());

        // A slot emptied by a leaver shows its occupied look again for a new member.
        GameManager::PartyPlayersJson(base::Json::array({Member("A"), Member("B")}));
        panel->UpdateUI();
        EXPECT_FALSE(slots[2]->fillObject->IsActiveSelf());
        EXPECT_EQ(slots[2]->userId, "-1");
        GameManager::PartyPlayersJson(base::Json::array({Member("A"), Member("B"), Member("D")}));
        panel->UpdateUI();
        EXPECT_TRUE(slots[2]->fillObject->IsActiveSelf());
        EXPECT_EQ(slots[2]->userId, "D");

        // The online button opens from level 2 on.
        GameManager::currentXPLevelNo = 1;
        panel->UpdateUI();
        EXPECT_FALSE(panel->btnMultiplayerMode->Interactable());
        EXPECT_TRUE(panel->multiplayerModeLock->IsActiveSelf());
        GameManager::currentXPLevelNo = 2;
        panel->UpdateUI();
        EXPECT_TRUE(panel->btnMultiplayerMode->Interactable());
        EXPECT_FALSE(panel->multiplayerModeLock->IsActiveSelf());
    });
}

TEST(PartyPanel, EachSlotShowsItsMembersAgentDressedAndArmedAndEmotesPlayOnTheSendersCharacter) {
    RunGameClient([](engine::Client& client) {
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        const Ref<PartyUI> panel = PartyUI::instance;
        const auto& slots = panel->playerObjectList;
        GameManager::currentGameMode(GameMode::DeathMatch);
        // Builds a member's look. Between calls only the agent and the primary death-match weapon
        // vary; the story-mode weapon stays at 2, so the two loadouts can differ within one
        // record.
        const auto look = [](const std::string& agent, int primary) {
            return base::Json{{"currentPlayerId", agent},
                              {"deathMatchWeapon", {{"primaryWeaponId", primary}, {"secondaryWeaponId", 0}}},
                              {"storyModeWeapon", {{"primaryWeaponId", 2}, {"secondaryWeaponId", 0}}}};
        };
        // Adds the look to the plain member record under "PlayerData", the part from which a slot
        // takes its character.
        const auto member = [&look](const std::string& id, const std::string& agent, int primary) {
            base::Json m = Member(id);
            m["PlayerData"] = look(agent, primary);
            return m;
        };
        GameManager::UserId("A");
        GameManager::PartyHostUserId("A");
        GameManager::PartyPlayersJson(base::Json::array({member("A", "Male_0", 1), member("B", "Male_1", 2)}));
        panel->UpdateUI();
        // The characters are read only after some time has been played, so a slot may finish
        // setting one up after UpdateUI returns.
        Play(client, 0.3);
        ASSERT_TRUE(slots[0]->currentPlayerObject && slots[1]->currentPlayerObject);
        EXPECT_EQ(slots[0]->currentPlayerObject->playerId, "Male_0");
        EXPECT_EQ(slots[1]->currentPlayerObject->playerId, "Male_1");
        // The slot's character hangs under its preview content, and the Weapon3dPreview on that
        // content must point at the same object. Both links have to be renewed whenever the
        // character is replaced.
        EXPECT_EQ(slots[1]->currentPlayerObject->Owner()->GetTransform().Parent(), slots[1]->previewPlayerContent);
        EXPECT_EQ(slots[1]->previewPlayerContent->Get<Weapon3dPreview>()->model3d, slots[1]->currentPlayerObject->Owner());
        EXPECT_FALSE(slots[2]->currentPlayerObject) << "an empty slot has no character";

        // The same agent keeps its character; another agent replaces it; a leaver's is hidden.
        const Ref<PreviewPlayerController> kept = slots[1]->currentPlayerObject;
        GameManager::PartyPlayersJson(base::Json::array({member("A", "Male_0", 1), member("B", "Male_1", 1)}));
        panel->UpdateUI();
        Play(client, 0.3);
        EXPECT_EQ(slots[1]->currentPlayerObject, kept);
        // Now B's agent changes from Male_1 to Male_0, and the slot must hold another object
        // carrying the new id.
        GameManager::PartyPlayersJson(base::Json::array({member("A", "Male_0", 1), member("B", "Male_0", 1)}));
        panel->UpdateUI();
        Play(client, 0.1);
        ASSERT_TRUE(slots[1]->currentPlayerObject);
        EXPECT_NE(slots[1]->currentPlayerObject, kept);
        EXPECT_EQ(slots[1]->currentPlayerObject->playerId, "Male_0");
        // An agent the catalogue lacks shows the first agent.
        GameManager::PartyPlayersJson(base::Json::array({member("A", "Nobody", 1), member("B", "Male_0", 1)}));
        panel->UpdateUI();
        Play(client, 0.1);
        ASSERT_TRUE(slots[0]->currentPlayerObject);
        EXPECT_EQ(slots[0]->currentPlayerObject->playerId, GameData::intance().players.front()->AssetId);
        // Taken before the update, so the character can still be examined once its slot has been
        // emptied. It must be inactive as soon as UpdateUI returns, with no time played.
        const Ref<PreviewPlayerController> leaver = slots[1]->currentPlayerObject;
        GameManager::PartyPlayersJson(base::Json::array({member("A", "Male_0", 1)}));
        panel->UpdateUI();
        EXPECT_FALSE(leaver->Owner()->IsActiveSelf());

        // A member's emote plays on that member's character only.
        GameManager::PartyPlayersJson(base::Json::array({member("A", "Male_0", 1), member("B", "Male_1", 1)}));
        panel->UpdateUI();
        Play(client, 0.3);
        // front() on an empty list is undefined, so the catalogue must have an emote before its
        // first one is read.
        ASSERT_FALSE(GameData::intance().emoteList.empty());
        const std::string emote = GameData::intance().emoteList.front().emoteAnimName;
        const auto stateOf = [](const Ref<PreviewPlayerController>& model) {
            // A character without an animator yields a readable text instead of a null access, so
            // the failure message says what was absent.
            const auto animator = model->Get<engine::Animator>();
            return animator ? animator->CurrentState(0).name : std::string("(no animator)");
        };
        // B stands in slot 1, and the emote's animation name doubles as the name of the state
        // expected on layer 0 of B's animator. Slot 0 is checked too, since playing on every slot
        // would satisfy the first check alone.
        panel->OnPlayEmote("B", base::Json{{"emoteAnimName", emote}});
        Play(client, 0.1);
        EXPECT_EQ(stateOf(slots[1]->currentPlayerObject), emote);
        EXPECT_NE(stateOf(slots[0]->currentPlayerObject), emote);
    });
}

TEST(PartyPanel, LobbyButtonsShowFreeOrTheAmountWithTheCoinTag) {
    RunGameClient([](engine::Client& client) {
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        // The lobbies must be stored before SetupLobby, which builds its buttons from them. Each
        // of the two has a zero in a different place, so both labels are seen with and without an
        // amount.
        GameManager::settingJson(base::Json{{"Lobbies", base::Json::array({
                                                             base::Json{{"LobbyId", "L1"}, {"WinAmount", 0}, {"EntryFee", 50}},
                                                             base::Json{{"LobbyId", "L2"}, {"WinAmount", 120}, {"EntryFee", 0}},
                                                         })}});
        const Ref<PartyUI> panel = PartyUI::instance;
        panel->SetupLobby();
        ASSERT_TRUE(panel->isLobbySetup);
        const auto buttons = panel->lobbyContent->GetTransform().Children();
        ASSERT_EQ(buttons.size(), 2u);
        const std::string tag(GameManager::GoldCoinIcon);
        // Reads a button's first two labels in child order: the amount to win, then the entry fee.
        // at() throws when a label is absent instead of reading past the end.
        const auto texts = [](const Ref<SceneObject>& button) {
            const auto labels = button->FindAllInChildren<ui::Label>(true);
            return std::pair{labels.at(0)->Text(), labels.at(1)->Text()};
        };
        // L1 wins 0 and costs 50, which gives "FREE!" and "50" with the whole coin tag.
        EXPECT_EQ(texts(buttons[0]), (std::pair<std::string, std::string>{"FREE!", "50" + tag}));
        // L2 wins 120 and costs 0. The win label appends the tag without its first character,
        // whereas the fee label above uses it whole.
        EXPECT_EQ(texts(buttons[1]), (std::pair<std::string, std::string>{"120" + tag.substr(1), "FREE!"}));
        EXPECT_TRUE(buttons[1]->Get<ui::Image>()->GetSprite()) << "every lobby has its background";
        // Built once: later settings do not rebuild the list.
        GameManager::settingJson(base::Json{{"Lobbies", base::Json::array()}});
        panel->SetupLobby();
        EXPECT_EQ(panel->lobbyContent->GetTransform().Children().size(), 2u);
    });
}

TEST(OnlineScreen, AMapEntryShowsItsBundlesDownloadStateAndProgress) {
    RunGameClient([](engine::Client& client) {
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        const Ref<MultiplayerModePopup> online = MultiplayerModePopup::intance;
        ASSERT_TRUE(online);
        AssetBundleDetail* bundle = AssetBundleManager::currentSetting()->Find("sample");
        ASSERT_NE(bundle, nullptr);
        // Other entries may already listen to this bundle, so the test counts from this baseline
        // and expects one more or the same, not a fixed number.
        const std::size_t unheard = bundle->onStatusChange->ListenerCount();
        // The entry is cloned from the screen's own template under its real parent, then switched
        // on explicitly instead of relying on the template's active state.
        const Ref<SceneObject> entry = engine::Clone(online->mapSelectItem, online->MSP_content);
        entry->SetActive(true);
        const Ref<MapSelectItem> item = entry->Get<MapSelectItem>();
        DeathMatchMap map;
        map.mapName = "Sample";
        map.mapScene = "SampleLevel";  // served by the shipped "sample" bundle
        // Setup finds the bundle that serves the map's scene and subscribes to it once. A second
        // subscription would make the next count fail.
        item->Setup(map);
        EXPECT_EQ(bundle->onStatusChange->ListenerCount(), unheard + 1);
        EXPECT_EQ(item->mapName->Text(), "Sample");
        struct Row {
            AssetBundleSaveStatus status;
            float progress;
            bool shown;
            std::string text;
            float fill;
        };
        // The bar is shared by two stages, while the text shows the progress of the current one.
        // Downloading fills the first half: 0.4 gives "40%" and 0.4 / 2 = 0.2. Loading fills the
        // second: 0.5 gives "50%" and 0.5 + 0.5 / 2 = 0.75. Percentages have at least two digits,
        // so 0.07 reads "07%".
        const Row rows[] = {
            {AssetBundleSaveStatus::RequireToDownload, 0, true, "00 MB", 0},
            {AssetBundleSaveStatus::Downloading, 0.4F, true, "40%", 0.2F},
            {AssetBundleSaveStatus::Downloading, 0.07F, true, "07%", 0.035F},
            {AssetBundleSaveStatus::Loading, 0.5F, true, "50%", 0.75F},
            {AssetBundleSaveStatus::RequireToUpdate, 0, true, "00 MB", 0},
            {AssetBundleSaveStatus::Loaded, 1, false, "", 0},
        };
        // The rows run in order on one entry, so each state also has to replace what the one
        // before left behind. Loaded comes last and hides the download part.
        for (const Row& row : rows) {
            bundle->UpdateStatus(row.status, row.progress);  // the entry hears it
            EXPECT_EQ(item->downloadContent->IsActiveSelf(), row.shown) << AssetBundleSaveStatusName(row.status);
            // With the download part hidden its text and bar are not seen, so the row's values for
            // them are not compared.
            if (!row.shown) continue;
            EXPECT_EQ(item->downloadText->Text(), row.text) << AssetBundleSaveStatusName(row.status);
            EXPECT_NEAR(item->downloadFillBG->FillAmount(), row.fill, 1e-5) << AssetBundleSaveStatusName(row.status);
        }
        // A destroyed entry no longer hears the app's bundle.
        engine::DestroyNow(item->Owner());
        EXPECT_EQ(bundle->onStatusChange->ListenerCount(), unheard);
    });
}

TEST(OnlineScreen, TheMineralHuntUnlockPlaysOnceAndTheChangeMapPopupOpensOnTheNextVisit) {
    RunGameClient([](engine::Client& client) {
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        const Ref<MultiplayerModePopup> online = MultiplayerModePopup::intance;
        // The level is high enough for the unlock, yet the mode stays locked until the unlock has
        // been shown. Both one-time flags are cleared so this counts as the first visit.
        GameManager::currentXPLevelNo = 4;
        GameManager::IsMineralModeUnlockedShowed(false);
        GameManager::IsShowChangeMapPopup(false);
        online->UpdateUI();
        EXPECT_TRUE(online->mineralHuntLockedObj->IsActiveSelf()) << "not unlocked before it was shown";
        EXPECT_FALSE(online->mineralHuntBtn->Interactable());

        online->OpenMultiplayerModePopup();
        // The flag is already set when the open call returns, before the animation has run, while
        // the blocker is still up.
        EXPECT_TRUE(GameManager::IsMineralModeUnlockedShowed());
        EXPECT_TRUE(online->mineralHuntUnlock->IsActiveSelf());
        EXPECT_TRUE(online->raycastBlocker->IsActiveSelf());
        // The help is looked at on both sides of its 2.2 s delay: after 1.0 s it must be closed,
        // and after 1.0 + 2.0 = 3.0 s open, with the blocker gone and the button usable.
        Play(client, 1.0);
        EXPECT_FALSE(online->mineralHuntHelpPopup->isOpen);
        Play(client, 2.0);
        EXPECT_TRUE(online->mineralHuntHelpPopup->isOpen) << "the help follows the unlock after 2.2 s";
        EXPECT_FALSE(online->raycastBlocker->IsActiveSelf());
        EXPECT_FALSE(online->mineralHuntLockedObj->IsActiveSelf());
        EXPECT_TRUE(online->mineralHuntBtn->Interactable());
        EXPECT_FALSE(online->mapChangePopup->isOpen) << "no change-map popup on the visit of the unlock";
        EXPECT_EQ(online->MSP_content->GetTransform().Children().size(), GameData::intance().deathMatchMaps.size() + 2)
            << "the maps, then the private room and the coming-soon entries";

        online->CloseMultiplayerModePopup();
        // The closing is given time to finish before the next visit begins.
        Play(client, 1.0);
        online->OpenMultiplayerModePopup();
        Play(client, 1.0);
        EXPECT_TRUE(online->mapChangePopup->isOpen) << "the next visit opens it once";
        EXPECT_TRUE(GameManager::IsShowChangeMapPopup());
        // Choosing another map there and closing stores it.
        const auto entries = online->MCP_content->GetTransform().Children();
        ASSERT_EQ(entries.size(), GameData::intance().deathMatchMaps.size());
        EXPECT_FALSE(entries[2]->IsActiveSelf()) << "the shipped third map is not for quick matches";
        // Switching the toggle changes the popup's current index straight away; the stored index
        // and the map name are checked after the popup closes.
        entries[1]->Get<MapSelectItem>()->toggle->SetIsOn(true);
        EXPECT_EQ(online->currentMapIndex, 1);
        online->CloseMapChangePopup();
        EXPECT_EQ(GameManager::DeathMatchMapIndex, 1);
        EXPECT_EQ(online->mapNameLbl->Text(), GameData::intance().deathMatchMaps[1].mapName);
    });
}

TEST(OnlineScreen, AStoredMapQuickMatchesMayNotUseBecomesTheFirstAllowedOne) {
    RunGameClient([](engine::Client& client) {
        // The change is made on a copy of the shipped catalogue. The pointer is kept, because the
        // test edits the registered copy again further down.
        auto catalogue = std::make_shared<GameData>(*GameData::ResourceCatalogue());
        catalogue->deathMatchMaps[0].allowInQuickMatch = false;
        // Registered before the hub opens, so the screen is set up from the altered maps.
        GameData::Register(catalogue);
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        const Ref<MultiplayerModePopup> online = MultiplayerModePopup::intance;
        // The stored choice is the map just barred, and UpdateUI must move it on to index 1, the
        // first one allowed.
        GameManager::DeathMatchMapIndex = 0;
        online->UpdateUI();
        EXPECT_EQ(GameManager::DeathMatchMapIndex, 1);
        online->OpenMapChangePoupup();
        const auto entries = online->MCP_content->GetTransform().Children();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_FALSE(entries[0]->IsActiveSelf()) << "hidden in the change-map popup";
        EXPECT_TRUE(entries[1]->IsActiveSelf());
        GameManager::isDeveloper(true);
        catalogue->deathMatchMaps[0].IsUnderDevelopment = true;
        // The popup is opened again to apply the developer flag, and its children are fetched anew
        // because the earlier list may no longer describe them.
        online->OpenMapChangePoupup();
        EXPECT_TRUE(online->MCP_content->GetTransform().Children()[0]->IsActiveSelf()) << "a developer sees maps under development";
        // The developer flag and the registered catalogue are global, so both are put back before
        // the next test runs.
        GameManager::isDeveloper(false);
        GameData::Reset();
    });
}

TEST(StoryMap, HiddenLevelsLeaveTheirAnchorToTheNextAndExtraLevelsGetNoItem) {
    RunGameClient([](engine::Client& client) {
        auto catalogue = std::make_shared<GameData>(*GameData::ResourceCatalogue());
        // Makes a level with only the two fields this test varies: its name and whether it is
        // hidden.
        const auto level = [](const std::string& name, bool underDevelopment) {
            Ref<Level> made(new Level());
            made->levelName = name;
            made->underDevelopment = underDevelopment;
            return made;
        };
        // Six levels for four anchors, with the hidden one second: it needs a neighbour on each
        // side to show that it uses up no anchor.
        catalogue->humanLevels = {level("A", false), level("Dev", true), level("B", false), level("C", false),
                                  level("D", false), level("E", false)};
        GameData::Register(catalogue);
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        const Ref<LevelSelectionPopup> map = LevelSelectionPopup::instance;
        ASSERT_TRUE(map);
        ASSERT_EQ(map->mapPointList.size(), 4u);
        // Four anchors: A, (Dev hidden on B's anchor), B, C, D; E has none.
        ASSERT_EQ(map->levelItems.size(), 5u);
        // Item indexes count the hidden level, anchor indexes do not. A is item 0 on anchor 0, Dev
        // and B are items 1 and 2 on anchor 1, C is item 3 on anchor 2, and D is item 4 on anchor
        // 3, the last.
        const auto anchorOf = [&](std::size_t i) { return map->levelItems[i]->Owner()->GetTransform().Parent(); };
        EXPECT_EQ(anchorOf(1), anchorOf(2));
        EXPECT_FALSE(map->levelItems[1]->Owner()->IsActiveSelf());
        EXPECT_EQ(anchorOf(4), map->mapPointList[3]);
        GameData::Reset();
    });
    RunGameClient([](engine::Client& client) {
        // The second run has no hidden level near the start, and is seen by a developer: with one
        // item for each of the four anchors, the count is 4 and not 5.
        GameManager::isDeveloper(true);
        auto catalogue = std::make_shared<GameData>(*GameData::ResourceCatalogue());
        catalogue->humanLevels[1]->underDevelopment = false;
        GameData::Register(catalogue);
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        EXPECT_EQ(LevelSelectionPopup::instance->levelItems.size(), 4u);
        GameManager::isDeveloper(false);
        GameData::Reset();
    });
}

TEST(StoryMap, ItemsShowLockedUnlockedChosenAndTheChoiceMovesTheBubble) {
    RunGameClient([](engine::Client& client) {
        // Two separate indexes: the first is how far the player has got, the second is the level
        // chosen. They start equal, and the click below moves only the second.
        GameManager::StoryModeHumanUnlockLevelIndex = 1;
        GameManager::StoryModeHumanLevelIndex = 1;
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        const Ref<LevelSelectionPopup> map = LevelSelectionPopup::instance;
        ASSERT_EQ(map->levelItems.size(), 4u);
        map->UpdateUI();
        const auto& items = map->levelItems;
        const auto shown = [](const Ref<ui::Graphic>& g) { return g->Owner()->IsActiveSelf(); };
        // Level 0 is completed, 1 is the current one, 2 and 3 are locked.
        EXPECT_TRUE(shown(items[0]->completedImage));
        EXPECT_FALSE(shown(items[1]->completedImage));
        EXPECT_TRUE(shown(items[1]->levelNoLbl));
        EXPECT_TRUE(items[1]->button->Interactable());
        EXPECT_FALSE(items[2]->button->Interactable());
        // Colours are compared with the item's own fields, so the shipped palette can change
        // without breaking the test.
        EXPECT_EQ(items[1]->mainBG->GetColor(), items[1]->normalColor);
        EXPECT_EQ(items[0]->mainBG->GetColor(), items[0]->completedColor);
        EXPECT_EQ(items[3]->mainBG->GetColor(), items[3]->lockColor);
        EXPECT_TRUE(shown(items[1]->selectedIcon1));
        EXPECT_FALSE(shown(items[0]->selectedIcon1));
        // The bubble lists the missions of the chosen level, one object for each, so this count
        // changes with the choice.
        EXPECT_EQ(map->missionInfoObject.size(), GameData::intance().humanLevels[1]->missions.size());
        EXPECT_EQ(map->currentInfoPopupLevel, 1);

        // Choosing level 0 moves the choice there; it is not sent until the start.
        items[0]->OnSelectClick();
        EXPECT_EQ(GameManager::StoryModeHumanLevelIndex, 0);
        EXPECT_TRUE(shown(items[0]->selectedIcon1));
        EXPECT_FALSE(shown(items[1]->selectedIcon1));
        EXPECT_EQ(map->currentInfoPopupLevel, 0);
        EXPECT_EQ(map->infoPopupImage->GetColor(), map->IP_completedColor) << "a completed level's bubble";
        // By 0.6 s the bubble must stand at full scale, whatever animation the new choice started.
        Play(client, 0.6);
        EXPECT_NEAR(map->infoPopupImage->Owner()->GetTransform().LocalScale().x, 1.0F, 1e-4);
    });
}

TEST(StoryMap, TheStoryIsTypedWithItsTagsPassedInOneStep) {
    RunGameClient([](engine::Client& client) {
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        const Ref<LevelSelectionPopup> map = LevelSelectionPopup::instance;
        // The switch and the steps are set before OpenPopup, which starts the story. The single
        // step belongs to "Level 1", so no other level has a story here.
        map->isShowStoryBoarding = true;
        map->storySteps = {StoryStep{"Level 1", "<b>Go</b> now", 0.1F, {}}};
        GameManager::StoryModeHumanLevelIndex = 0;
        std::vector<std::string> seen;
        map->OpenPopup();
        EXPECT_EQ(GameManager::StoryModeHumanLevelIndex, 1) << "the first story level is 1";
        // 80 steps of 0.02 s give 1.6 s, enough to type this short message. The label is read
        // before each step and kept only when it changed, so seen holds each typing stage once.
        for (int i = 0; i < 80; ++i) {
            const std::string text = map->messageLbl->Text();
            if (seen.empty() || seen.back() != text) seen.push_back(text);
            client.Advance(0.02);
        }
        const std::string message = "<b>Go</b> now";
        for (const std::string& text : seen) {
            if (text.empty()) continue;
            // The label holds a bright tag, the typed part, a dim tag and the rest. Partway
            // through it can read "<alpha=#FF><b>G<alpha=#44>o</b> now": the dim tag divides
            // "<b>G" from "o</b> now".
            const std::size_t split = text.find("<alpha=#44>");
            ASSERT_NE(split, std::string::npos) << text;
            // 11 is the length of "<alpha=#FF>", and the dim tag is just as long, which is why the
            // same number skips both.
            const std::string typed = text.substr(11, split - 11);
            EXPECT_EQ(typed + text.substr(split + 11), message) << "the whole text is always there: " << text;
            // A tag cut in half would appear as plain text for a moment, so the typed part may not
            // end inside one.
            for (const char* partial : {"<", "<b", "</", "</b", "<br"}) {
                EXPECT_FALSE(typed.ends_with(partial)) << "no partial tag is typed: " << text;
            }
        }
        // When the typing is done the dim tag remains, with nothing after it.
        EXPECT_EQ(seen.back(), "<alpha=#FF>" + message + "<alpha=#44>");
        EXPECT_FALSE(map->isShowingMessage);
        // A level without its story shows none.
        GameManager::StoryModeHumanLevelIndex = 3;
        map->messageLbl->SetText("");
        map->ShowStory();
        Play(client, 1);
        EXPECT_EQ(map->messageLbl->Text(), "");
    });
}

TEST(StoryMap, TheRouteIsDrawnInDashesThatRunAlongIt) {
    RunGameClient([](engine::Client& client) {
        // The line needs only a canvas, so it is tested without the hub, where the end points can
        // be chosen freely.
        const Ref<SceneObject> canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<ui::Rect>()->StretchToParent();
        canvas->AddComponent<ui::Canvas>();
        // Makes a map point of zero size, so that its rectangle adds nothing to the position
        // given.
        const auto point = [&](glm::vec2 at) {
            const Ref<SceneObject> p = SceneObject::Create("Point");
            p->GetTransform().SetParent(canvas, false);
            const auto rect = p->AddComponent<ui::Rect>();
            rect->SetAnchoredPosition(at);
            rect->SetSizeDelta({0, 0});
            return rect;
        };
        const Ref<SceneObject> route = SceneObject::Create("Route");
        route->GetTransform().SetParent(canvas, false);
        route->AddComponent<ui::Rect>()->StretchToParent();
        const Ref<UiLineMap> line = route->AddComponent<UiLineMap>();
        line->mappoints = {point({0, 0}), point({95, 0})};
        // Without movement the dashes start exactly at the first point, which makes their
        // positions predictable.
        line->animationSpeed = 0;
        // The mesh is read on the next lines with no frame played, so it is rebuilt by hand.
        line->Rebuild();
        // 95 units in steps of 15 from 0: dashes start at 0, 15, ... 90, the last cut at 95.
        ASSERT_EQ(line->Mesh().TriangleCount(), 14u);
        const auto& v = line->Mesh().Vertices();
        // Within a dash, vertices 0 to 1 run across the line and 1 to 2 along it. The last dash is
        // read from the end in the same way, from 90 to 95, so it is 5 long and not 10.
        EXPECT_NEAR(v[1].position.y - v[0].position.y, 2.0F, 1e-4) << "two units thick";
        EXPECT_NEAR(v[2].position.x - v[1].position.x, 10.0F, 1e-4) << "ten units long";
        EXPECT_NEAR(v[v.size() - 2].position.x - v[v.size() - 3].position.x, 5.0F, 1e-4) << "the last dash is cut at the end";
        line->animationSpeed = 5;
        Play(client, 4.0);
        EXPECT_GE(line->dashOffset, 0.0F);
        EXPECT_LT(line->dashOffset, 15.0F) << "the offset runs modulo dash and gap";
        // 5 units a second for 4 s is 20, and 20 modulo 15 leaves 5. The tolerance of 0.2 allows
        // for 0.04 s of difference in the frame times.
        EXPECT_NEAR(line->dashOffset, 5.0F, 0.2F);
        line->mappoints.resize(1);
        line->Rebuild();
        EXPECT_EQ(line->Mesh().TriangleCount(), 0u) << "one point draws nothing";
    });
}

TEST(HubScene, TheFireFlaresAtRandomAndItsSparksOnTheDirtShakeTheCamera) {
    RunGameClient([](engine::Client& client) {
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        // The test adds its own shaker, so it has one whose active shakes it can count.
        const Ref<SceneObject> camera = SceneObject::Create("Camera");
        const Ref<engine::CameraShaker> shaker = camera->AddComponent<engine::CameraShaker>();
        const Ref<SceneObject> fire = engine::FindObject("HubFire");
        ASSERT_TRUE(fire);
        const auto particles = fire->Get<engine::ParticleSystem>();
        const auto sound = fire->Get<engine::SoundSource>();
        EXPECT_FALSE(particles->IsPlaying()) << "not before the first flare";
        // The first flare comes 4 to 15 s after the start; its sparks fall on the dirt.
        for (int i = 0; i < 20 * 50 && shaker->ActiveShakes() == 0; ++i) client.Advance(0.02);
        EXPECT_GT(shaker->ActiveShakes(), 0u) << "a spark on the dirt shakes the camera";
        // Checked at the moment of that first shake, when the flare's sound must still be running.
        EXPECT_TRUE(sound->IsPlaying());
    });
}

}  // namespace
}  // namespace game::test
