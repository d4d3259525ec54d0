// A player's weapons between two clients on the relay: the owner's loadout, the copies' hands
// and holsters through the child-path calls, the quick-slot counters, and the trigger calls of
// single shots, automatic bursts and the copy's clip correction. The players are the game's real
// player template on the kit's character.
#include "../../multiplayer/tests/KitPlayers.h"
#include "../../multiplayer/tests/RoomWorld.h"

#include <game/GameTypes.h>
#include <game/core/LevelScript/GameData.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/Inventory/MP_Inventory.h>
#include <game/player/Inventory/MP_vEquipmentDisplay.h>
#include <game/player/Shooter/MP_vShooterManager.h>
#include <game/player/Shooter/MP_vShooterMeleeInput.h>

#include <character/CharacterTypes.h>
#include <engine/platform/Input.h>
#include <engine/platform/InputSystem.h>
#include <netplay/NetView.h>
#include <netplay/Network.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr const char* kPlayer = "Players/Male_0";
constexpr std::size_t kClients = 2;

void AddPlayerContent(const std::filesystem::path& root) {
    AddCharacterContent(root);
    const std::filesystem::path source = std::filesystem::path(SF_SOURCE_DIR) / "content";
    const auto copy = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    for (const char* part : {"Weapons", "Players", "Audio", "ParticleEffects"}) std::filesystem::copy(source / "Resources" / part, root / "Resources" / part, copy);
    std::filesystem::copy(source / "placeholder-types.json", root / "placeholder-types.json", copy);
}

std::shared_ptr<WeaponInfo> Weapon(WeaponIdName id, int ammoItem, int clip, const char* name) {
    auto w = std::make_shared<WeaponInfo>();
    w->weaponId = id;
    w->ammoItemId = ammoItem;
    w->ammoClipSize = clip;
    w->weaponHoldingPrefab = std::string("Weapons/Holding/") + name;
    return w;
}

class WeaponsOverRelay : public ::testing::Test {
protected:
    [[nodiscard]] virtual GameMode Mode() const { return GameMode::DeathMatch; }
    void SetUp() override {
        kit::RegisterCharacterTypes();
        RegisterGameTypes();
        world.clients.RunOnEach([](engine::Client&, std::size_t i) {
            GameManager::UserId("user" + std::to_string(i));
            GameManager::currentGameMode(GameMode::DeathMatch);
            GameData::intance().weaponList = {Weapon(WeaponIdName::Pistol, 101, 12, "Pistol"),
                                              Weapon(WeaponIdName::M416, 102, 30, "M416"),
                                              Weapon(WeaponIdName::AKM, 102, 30, "AKM")};
        });
        world.SettleRegionSearch();
        ASSERT_TRUE(world.EnterOneGameRoom(kClients, "weapons-room"));
        SpawnPlayers(world, kClients, kPlayer,
                     [](std::size_t i) { return glm::vec3(6.0f * static_cast<float>(i), 0.1f, 0.0f); }, views,
                     [this](std::size_t) {
                         GameManager::currentGameMode(Mode());  // the room was a team match's; the players play this mode
                         (void)AddLevelFloor();
                     });
        // Both loadouts are in: the rifle in hand, the pistol holstered (1 s + 1 s after start).
        ASSERT_TRUE(world.Until([&] {
            for (std::size_t c = 0; c < kClients; ++c) {
                for (std::size_t p = 0; p < kClients; ++p) {
                    if (!world.On(c, [&] { return RightGunName(p) == "M416" && HolsterItem(p, "LowLeftHolder") == 0; })) {
                        return false;
                    }
                }
            }
            return true;
        }, 200));
    }

    Ref<SceneObject> PlayerObject(std::size_t p) const {
        const Ref<netplay::NetView> view = netplay::Network::Find(views[p]);
        return view ? view->Owner() : Ref<SceneObject>();
    }
    Ref<MP_vShooterManager> Manager(std::size_t p) const {
        const auto o = PlayerObject(p);
        return o ? o->Get<MP_vShooterManager>() : Ref<MP_vShooterManager>();
    }
    Ref<MP_vShooterMeleeInput> Input(std::size_t p) const {
        const auto o = PlayerObject(p);
        return o ? o->Get<MP_vShooterMeleeInput>() : Ref<MP_vShooterMeleeInput>();
    }
    std::string RightGunName(std::size_t p) const {
        const auto m = Manager(p);
        return m && m->rightWeapon ? std::string(m->rightWeapon->Owner()->Name()) : std::string();
    }
    Ref<kit::ShooterWeapon> Gun(std::size_t p, const char* name) const {
        const auto m = Manager(p);
        if (!m || !m->handWeapons) return {};
        for (const auto& child : m->handWeapons->GetTransform().Children()) {
            if (child->Name() == name) return child->Get<kit::ShooterWeapon>();
        }
        return {};
    }
    /// The item id of the holster of that name (99: none), -1 when it is missing.
    int HolsterItem(std::size_t p, const char* holster) const {
        const auto o = PlayerObject(p);
        const auto h = o ? o->GetTransform().FindChild(std::string("Holsters/") + holster) : Ref<SceneObject>();
        const auto w = h ? h->Get<kit::WeaponHolder>() : Ref<kit::WeaponHolder>();
        return w ? w->itemId : -1;
    }
    /// The holstered model of that holster is there and shown.
    bool HolsterShows(std::size_t p, const char* holster) const {
        const auto o = PlayerObject(p);
        const auto h = o ? o->GetTransform().FindChild(std::string("Holsters/") + holster) : Ref<SceneObject>();
        const auto w = h ? h->Get<kit::WeaponHolder>() : Ref<kit::WeaponHolder>();
        return w && w->weaponObject && w->weaponObject->IsActiveInHierarchy() && w->weaponObject->GetTransform().ChildCount() == 1;
    }
    /// Presses (and in the next frame releases) a virtual button of client `c`, or holds it.
    void SetButton(std::size_t c, const char* name, bool down) {
        world.On(c, [&] {
            engine::Input::Current().RegisterVirtualButton(name);
            engine::Input::Current().SetVirtualButton(name, down);
        });
    }
    void Tap(std::size_t c, const char* name) {
        SetButton(c, name, true);
        world.Step();
        SetButton(c, name, false);
        world.Step();
    }
    /// Counts the shots the gun of that name fires on client `c`'s copy of player `p`.
    std::shared_ptr<int> CountShots(std::size_t c, std::size_t p, const char* gun) {
        auto shots = std::make_shared<int>(0);
        world.On(c, [&] { Gun(p, gun)->shotFired.AddListener([shots](glm::vec3) { ++*shots; }); });
        return shots;
    }
    int Loaded(std::size_t c, std::size_t p, const char* gun) {
        return world.On(c, [&] { return Gun(p, gun)->loadedRounds; });
    }
    /// Turns the owner's view away from everyone, so its rounds hit the floor.
    void AimAtFloor(std::size_t c) {
        world.On(c, [&] {
            Input(c)->cameraYaw = 180.0f;
            Input(c)->cameraPitch = 60.0f;
        });
    }

    RoomWorld world{kClients, {}, AddPlayerContent};
    std::array<netplay::ViewId, kClients> views{};
};

TEST_F(WeaponsOverRelay, TheOwnersLoadoutShowsOnTheCopyInHandAndInTheHolsters) {
    world.On(0, [&] {
        const auto items = PlayerObject(0)->Get<kit::ItemManager>();
        // Team match: five clips of each gun and one explosive.
        EXPECT_EQ(items->GetItem(102)->amount, 150);
        EXPECT_EQ(items->GetItem(101)->amount, 60);
        EXPECT_EQ(items->GetItem(MyPlayerController::kLoadoutExplosiveItemId)->amount, 1);
        EXPECT_EQ(PlayerObject(0)->Get<MyPlayerController>()->GetCurrentGunAmmo(), 30);
    });
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [&] {
            // The rifle (a high holster gun) is in hand, so its holster hides it; the pistol is
            // holstered low on the left and shows.
            EXPECT_EQ(HolsterItem(0, "HighRightHolder"), 1) << c;
            EXPECT_FALSE(HolsterShows(0, "HighRightHolder")) << c;
            EXPECT_EQ(HolsterItem(0, "LowLeftHolder"), 0) << c;
            EXPECT_TRUE(HolsterShows(0, "LowLeftHolder")) << c;
            EXPECT_TRUE(Gun(0, "M416")->Owner()->IsActiveInHierarchy()) << c;
            EXPECT_FALSE(Gun(0, "Pistol")->Owner()->IsActiveInHierarchy()) << c;
        });
    }

    // Quick slot 1 draws the pistol: the rifle goes to its holster on both clients.
    Tap(0, "QuickSlot1");
    ASSERT_TRUE(world.Until([&] { return world.On(1, [&] { return RightGunName(0) == "Pistol" && HolsterShows(0, "HighRightHolder"); }); }, 60));
    world.On(0, [&] {
        EXPECT_EQ(RightGunName(0), "Pistol");
        EXPECT_FALSE(HolsterShows(0, "LowLeftHolder"));
    });
    EXPECT_FALSE(world.On(1, [&] { return HolsterShows(0, "LowLeftHolder"); }));

    // Pressing the slot of the gun in hand holsters it: empty hands everywhere; again draws it.
    Tap(0, "QuickSlot1");
    ASSERT_TRUE(world.Until([&] { return world.On(1, [&] { return RightGunName(0).empty() && HolsterShows(0, "LowLeftHolder"); }); }, 60));
    EXPECT_EQ(world.On(0, [&] { return PlayerObject(0)->Get<MyPlayerController>()->GetCurrentGunAmmo(); }), -1);
    Tap(0, "QuickSlot1");
    ASSERT_TRUE(world.Until([&] { return world.On(1, [&] { return RightGunName(0) == "Pistol"; }); }, 60));

    // Five pistol shots: the owner's quick slot of the pistol counts "07" loaded, "67" in all;
    // a copy's displays are never filled.
    AimAtFloor(0);
    for (int i = 0; i < 5; ++i) {
        Tap(0, "Shot");
        world.Step(5);
    }
    world.Step(12);
    world.On(0, [&] {
        const auto inventory = PlayerObject(0)->Get<MP_Inventory>();
        const auto display = engine::RefCast<MP_vEquipmentDisplay>(inventory->quickSlotControls[1].display);
        ASSERT_TRUE(display);
        EXPECT_EQ(display->ammoText1, "07");
        EXPECT_EQ(display->ammoText2, "67");
        EXPECT_EQ(display->identifierText, "2") << "the equipped index + 1";
        const auto rifle = engine::RefCast<MP_vEquipmentDisplay>(inventory->quickSlotControls[0].display);
        EXPECT_EQ(rifle->ammoText1, "30");
        EXPECT_EQ(rifle->ammoText2, "180");
    });
    world.On(1, [&] {
        const auto display = engine::RefCast<MP_vEquipmentDisplay>(PlayerObject(0)->Get<MP_Inventory>()->quickSlotControls[1].display);
        EXPECT_TRUE(display->ammoText1.empty());
    });
}

TEST_F(WeaponsOverRelay, ASingleShotAnAutomaticBurstAndTheClipCorrectionReachTheCopy) {
    AimAtFloor(0);
    Tap(0, "QuickSlot1");
    ASSERT_TRUE(world.Until([&] { return world.On(1, [&] { return RightGunName(0) == "Pistol"; }); }, 60));

    // A semi-automatic shot with 12 loaded: the copy fires once and holds 11 like the owner.
    const auto copyShots = CountShots(1, 0, "Pistol");
    Tap(0, "Shot");
    world.Step(10);
    EXPECT_EQ(*copyShots, 1);
    EXPECT_EQ(Loaded(0, 0, "Pistol"), 11);
    EXPECT_EQ(Loaded(1, 0, "Pistol"), 11);

    // An automatic burst: one press, shots at the rate of fire between, and on release the
    // copy's clip equals the owner's.
    Tap(0, "QuickSlot0");
    ASSERT_TRUE(world.Until([&] { return world.On(1, [&] { return RightGunName(0) == "M416"; }); }, 60));
    const auto rifleShots = CountShots(1, 0, "M416");
    SetButton(0, "Shot", true);
    world.Step(12);  // 0.6 s
    SetButton(0, "Shot", false);
    world.Step(10);
    const int ownerLeft = Loaded(0, 0, "M416");
    EXPECT_LT(ownerLeft, 28);
    EXPECT_GE(*rifleShots, 3);
    EXPECT_EQ(Loaded(1, 0, "M416"), ownerLeft);
    EXPECT_FALSE(world.On(1, [&] { return Input(0)->primaryTrigger; })) << "the release stopped the copy";

    // A trigger held through a reload: the emptied clip stops the copy, the first shot after
    // the reload starts it again.
    world.On(0, [&] { Gun(0, "M416")->loadedRounds = 2; });
    SetButton(0, "Shot", true);
    ASSERT_TRUE(world.Until([&] { return world.On(0, [&] { return Manager(0)->IsReloading(); }); }, 60));
    ASSERT_TRUE(world.Until([&] { return world.On(0, [&] { return !Manager(0)->IsReloading(); }); }, 100));
    const int beforeRefire = *rifleShots;
    world.Step(10);
    SetButton(0, "Shot", false);
    world.Step(10);
    EXPECT_GT(*rifleShots, beforeRefire) << "the copy fires again after the owner's reload";
    EXPECT_EQ(Loaded(1, 0, "M416"), Loaded(0, 0, "M416"));

    // The copy holds 30 while the owner's press says 10: 10 before its shot, 9 after.
    world.On(0, [&] { Gun(0, "M416")->loadedRounds = 10; });
    world.On(1, [&] { Gun(0, "M416")->loadedRounds = 30; });
    *rifleShots = 0;
    Tap(0, "Shot");
    world.Step(10);
    EXPECT_EQ(*rifleShots, 1);
    EXPECT_EQ(Loaded(0, 0, "M416"), 9);
    EXPECT_EQ(Loaded(1, 0, "M416"), 9);
}

TEST_F(WeaponsOverRelay, CopiesRefuseCallsFromAnyoneButTheOwnerAndPathsThatNameNothing) {
    // Player 1's client pretends to be player 0's owner: nothing changes on client 0. The owner's
    // own calls with a path that names nothing, a holster index outside the list or an aim that
    // is not a number leave the copy as it was.
    world.On(1, [&] {
        const Ref<netplay::NetView> view = netplay::Network::Find(views[0]);
        (void)view->Rpc("vShooterManager_ReceiveSetRightWeapon", net::room::Target::Others, net::room::IntArray{});
        (void)view->Rpc("WeaponHolder_OnAciveWeapon", net::room::Target::Others, false, std::int32_t{1}, std::int32_t{1});
    });
    world.Step(10);
    EXPECT_EQ(world.On(0, [&] { return RightGunName(0); }), "M416");
    world.On(0, [&] {
        const Ref<netplay::NetView> view = netplay::Network::Find(views[0]);
        (void)view->Rpc("vShooterManager_ReceiveSetRightWeapon", net::room::Target::Others, net::room::IntArray{99, 99});
        (void)view->Rpc("WeaponHolder_OnAciveHolder", net::room::Target::Others, false, std::int32_t{42}, std::int32_t{1});
        (void)view->Rpc("PullTrigger", net::room::Target::Others, true, std::int32_t{5},
                        glm::vec3(std::nanf(""), 0.0f, 0.0f), net::room::IntArray{});
    });
    world.Step(10);
    world.On(1, [&] {
        EXPECT_EQ(RightGunName(0), "M416");
        EXPECT_FALSE(Input(0)->primaryTrigger);
    });
}

TEST_F(WeaponsOverRelay, TheLoadoutChangeRefillsTheSameGunAndSwapsANewOneOnEveryClient) {
    world.On(0, [&] { PlayerObject(0)->Get<MyPlayerController>()->UpdateCurrentWeaponSelection(1, 2); });
    EXPECT_TRUE(world.Logged(0, "No Need to change Primary weapon"));
    // The pistol and its rounds go; the rifle keeps its place with five fresh clips, and the new
    // rifle arrives 0.1 s later with five of its own (both take item 102).
    ASSERT_TRUE(world.Until([&] { return world.On(1, [&] { return HolsterItem(0, "HighLeftHolder") == 2; }); }, 60));
    world.On(0, [&] {
        const auto items = PlayerObject(0)->Get<kit::ItemManager>();
        EXPECT_FALSE(items->GetItem(0));
        EXPECT_FALSE(items->GetItem(101));
        EXPECT_TRUE(items->GetItem(2));
        EXPECT_EQ(items->GetItem(102)->amount, 300);
        EXPECT_EQ(RightGunName(0), "M416");
    });
    world.On(1, [&] {
        EXPECT_TRUE(HolsterShows(0, "HighLeftHolder"));
        EXPECT_FALSE(HolsterShows(0, "LowLeftHolder")) << "the pistol's holster was emptied";
    });
    // A weapon the catalogue does not know changes nothing.
    world.On(0, [&] { PlayerObject(0)->Get<MyPlayerController>()->UpdateCurrentWeaponSelection(1, 77); });
    EXPECT_TRUE(world.On(0, [&] { return static_cast<bool>(PlayerObject(0)->Get<kit::ItemManager>()->GetItem(2)); }));
}

class StoryWeapons : public WeaponsOverRelay {
protected:
    [[nodiscard]] GameMode Mode() const override { return GameMode::StoryMode; }
};

TEST_F(StoryWeapons, AStoryPlayerStartsWithThreeClipsOfEachGunAndThreeExplosives) {
    world.On(0, [&] {
        const auto items = PlayerObject(0)->Get<kit::ItemManager>();
        EXPECT_EQ(items->GetItem(102)->amount, 90);
        EXPECT_EQ(items->GetItem(101)->amount, 36);
        EXPECT_EQ(items->GetItem(MyPlayerController::kLoadoutExplosiveItemId)->amount, 3);
    });
    EXPECT_FALSE(world.On(1, [&] { return static_cast<bool>(PlayerObject(0)->Get<kit::ItemManager>()->GetItem(102)); }))
        << "a copy holds no items";
}

}  // namespace
}  // namespace game::test
