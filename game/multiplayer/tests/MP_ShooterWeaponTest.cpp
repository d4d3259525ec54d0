/*
 * Runs networked weapons and arrows on three clients in one room, where each client holds its own
 * copy of all three armed characters. ArmedRoom spawns the characters, waits until each client
 * sees them, then records the weapon events per client, player and weapon. Tests act on one client
 * through `world.On`, step the world until the effect arrives elsewhere, step a little more to
 * catch extras, and compare the records. Players are named by index, and the view ids in `views`
 * turn an index into the matching object on the calling client, so the lookups have to run inside
 * `world.On`.
 */
#include "KitPlayers.h"

#include <game/GameTypes.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/multiplayer/Core/StaticMethods.h>
#include <game/multiplayer/Objects/Shooter/ArrowView.h>
#include <game/multiplayer/Objects/Shooter/MP_Projectile.h>
#include <game/multiplayer/Objects/Shooter/MP_ShooterWeapon.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/GenericAction.h>
#include <character/ShooterWeapon.h>

#include <engine/content/Builtin.h>
#include <engine/physics/Collider.h>
#include <engine/render/RenderComponents.h>
#include <engine/sound/SoundComponents.h>
#include <netplay/TemplatePool.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;
using net::room::IntArray;
using net::room::Target;

// The pool swaps in the armed humanoid for exactly this string and passes other paths to the
// built-in templates, so spawning must use the same constant.
constexpr const char* kPlayerPath = "Templates/NetPlayer";
// Bone path from the character's root, resolved with FindChild; the pistol hangs below it, which
// makes it part of the weapon's child path.
constexpr const char* kRightHand = "Hips/Spine/Chest/RightShoulder/RightUpperArm/RightLowerArm/RightHand";
// A layer index, not a mask: the pool shifts it (1 << 9 = 512) to take these parts out of the
// controller's ground mask, so a character does not treat body parts as ground.
constexpr int kBodyPartLayer = 9;
constexpr const char* kLeftHand = "Hips/Spine/Chest/LeftShoulder/LeftUpperArm/LeftLowerArm/LeftHand";

/// A player object as the match would make it, with its team.
class TestPlayer final : public PlayerControllerParent {
public:
    // Carries nothing, so the tests set `playerTeamId` by hand on the client where an arrow's hit
    // is judged.
    void Serialize(engine::Archive&) {}
};

/// A player weapon's companion that also notes the shots handed to it.
class RecordingWeapon final : public MP_ShooterWeapon {
public:
    // Grows for the whole test, as ClearSeen does not touch it; a check of a single step has to
    // compare the counts before and after.
    std::vector<glm::vec3> aimedShots;
    int plainShots = 0;
    // Sticky: one shot with a sender keeps it true whatever follows.
    bool senderGiven = false;

    // Notes the shot first and then runs the real companion's handling, so recording does not
    // replace the behaviour under test.
    void RecieveNetworkShot(glm::vec3 aim, const Ref<SceneObject>& sender) override {
        aimedShots.push_back(aim);
        senderGiven = senderGiven || static_cast<bool>(sender);
        MP_ShooterWeapon::RecieveNetworkShot(aim, sender);
    }
    // The overload for shots without an aim position; it has a counter of its own because there is
    // nothing to store per shot.
    void RecieveNetworkShot() override {
        ++plainShots;
        MP_ShooterWeapon::RecieveNetworkShot();
    }
};

/// The kit's humanoid with a view observing its sync, a pistol (with an empty-click sound and a
/// scope camera) in the right hand and the networked bow in the left.
std::shared_ptr<KitCharacterPool> ArmedPlayerPool() {
    // SyncedKitPool adds the view and SyncPlayer before it calls this lambda, and the pool returns
    // the object only afterwards, so the character is fully armed when its creator gets it.
    return SyncedKitPool(kPlayerPath, [](const Ref<SceneObject>& o) {
        (void)o->AddComponent<TestPlayer>();
        // Body parts arrows can strike, as the player's template gives them.
        o->Get<kit::CharacterController>()->groundMask.bits &= ~(1u << kBodyPartLayer);
        // Moves the bone's object to the body part layer and returns it for its collider. The
        // result of FindChild is used at once, so each bone path must exist in the humanoid.
        const auto part = [&](std::string_view bone) {
            const Ref<SceneObject> b = o->GetTransform().FindChild(bone);
            b->SetLayer(kBodyPartLayer);
            return b;
        };
        part("Hips/Spine/Chest/Neck/Head")->AddComponent<engine::SphereCollider>()->SetRadius(0.12f);
        part("Hips/Spine/Chest")->AddComponent<engine::BoxCollider>()->SetSize({0.4f, 0.35f, 0.25f});
        part("Hips")->AddComponent<engine::BoxCollider>()->SetSize({0.35f, 0.3f, 0.25f});
        // Works on a clone, so the components added below stay off the shared template. The pistol
        // is given its companion here; the bow gets none, yet PathOf reads one from it, so the Bow
        // template has to bring its own.
        const Ref<SceneObject> pistol =
            engine::Clone(engine::Builtin::Load<SceneObject>("Templates/Weapons/Pistol"), o->GetTransform().FindChild(kRightHand));
        (void)pistol->AddComponent<RecordingWeapon>();
        const Ref<engine::SoundSource> click = pistol->AddComponent<engine::SoundSource>();
        click->SetClip(std::make_shared<engine::SoundClip>(engine::SoundClip{"EmptyClick", 0.3f}));
        // The same source serves as the weapon's sound and for the click, which lets the
        // empty-clip check look at both the stopped sound and the one-shot count.
        pistol->Get<kit::ShooterWeapon>()->audioSource = click;
        // The scope camera is expected to be on only where the player is the client's own; the
        // first test looks it up below the pistol.
        const Ref<SceneObject> scope = SceneObject::Create("Scope");
        scope->GetTransform().SetParent(pistol, false);
        (void)scope->AddComponent<engine::Camera>();
        (void)engine::Clone(engine::Builtin::Load<SceneObject>("Templates/Weapons/Bow"), o->GetTransform().FindChild(kLeftHand));
    });
}

/// What one client saw of one weapon's events.
struct Seen {
    // Events by name, using the same strings as the rows of the replay test; a name spelled
    // differently there would never be found.
    std::map<std::string, int> counts;
    // The same events in order of arrival, duplicates included, so its size is also the number of
    // events.
    std::vector<std::string> order;
    // One amount for each "power charge" event, in order.
    std::vector<float> charges;
    // The state after the latest aim event. ClearSeen leaves it alone, so it carries over from one
    // check to the next.
    bool aiming = false;
    void Note(const std::string& what) {
        ++counts[what];
        order.push_back(what);
    }
};

/// Three clients in one room on a floor, each with its own armed player character.
class ArmedRoom {
public:
    // Some checks name the other clients by number (0 and 2, or 1 and 2), so a change of this
    // count has to be carried into them.
    static constexpr std::size_t kClients = 3;

    // The order matters: the pool has to be set before anyone spawns, the room entered before
    // networked objects are made, and the weapons present on each client before listeners are
    // added. The listeners keep references into `seen`, so a room must stay where it was built.
    ArmedRoom() : world(kClients, {}, AddCharacterContent) {
        // The lambda runs once per client on that client's thread, so each client has its own
        // pool.
        UseTemplatePool(world, [] { return ArmedPlayerPool(); });
        world.SettleRegionSearch();
        EXPECT_TRUE(world.EnterOneGameRoom(kClients, "weapon-room"));
        // Player i stands at x = -15 + 4 * i, so the three are at -15, -11 and -7 with z = -15.
        // The last argument lays the floor on a client before its own character is created there.
        SpawnPlayers(
            world, kClients, kPlayerPath, [](std::size_t i) { return glm::vec3(-15.0f + 4.0f * static_cast<float>(i), 0.1f, -15.0f); },
            views, [](std::size_t) { (void)AddLevelFloor(); });
        // Checks all nine client and player pairs. The test for null comes first, because a copy
        // may not have arrived yet when this is polled.
        EXPECT_TRUE(UntilEveryoneSeesEveryone(
            world, kClients, [&](std::size_t p) { return Sync(p) && Sync(p)->Started() && Gun(p, false) && Gun(p, true); }));
        // Listeners are added only after these steps, so nothing raised while the characters
        // settle gets into the records.
        world.Step(40);
        // Every client listens to every weapon's events.
        for (std::size_t c = 0; c < kClients; ++c) {
            for (std::size_t p = 0; p < kClients; ++p) {
                for (const bool bow : {false, true}) {
                    // The weapon found is client c's copy, so an event is filed under who saw it
                    // (c), whose weapon it was (p) and which weapon. The listeners capture only
                    // the reference to that record, not this lambda's locals.
                    world.On(c, [&] {
                        kit::ShooterWeapon& w = *Gun(p, bow);
                        Seen& s = seen[c][p][bow ? 1 : 0];
                        w.reloadStarted.AddListener([&s] { s.Note("reload"); });
                        w.reloadFinished.AddListener([&s] { s.Note("finish reload"); });
                        w.fullPower.AddListener([&s] { s.Note("full power"); });
                        // The id is kept because one check must take this listener away to leave
                        // the companion alone on the event.
                        finishAmmo[c][p][bow ? 1 : 0] = w.ammoFinished.AddListener([&s] { s.Note("finish ammo"); });
                        w.aimEnabled.AddListener([&s] {
                            s.Note("aim on");
                            s.aiming = true;
                        });
                        w.aimDisabled.AddListener([&s] {
                            s.Note("aim off");
                            s.aiming = false;
                        });
                        w.powerChargeChanged.AddListener([&s](float amount) {
                            s.Note("power charge");
                            s.charges.push_back(amount);
                        });
                        w.emptyClip.AddListener([&s] { s.Note("empty clip"); });
                    });
                }
            }
        }
    }

    // Finds player p's object on the calling client; null while that client has no such view,
    // which the constructor's wait relies on.
    [[nodiscard]] Ref<SyncPlayer> Sync(std::size_t p) const {
        const Ref<netplay::NetView> view = netplay::Network::Find(views[p]);
        return view ? view->Get<SyncPlayer>() : nullptr;
    }
    /// Player `p`'s pistol or bow on the calling client.
    [[nodiscard]] Ref<kit::ShooterWeapon> Gun(std::size_t p, bool bow) const {
        const Ref<SyncPlayer> sync = Sync(p);
        if (!sync) return {};
        // Tells the two weapons apart by shot mode alone: Projectile is the bow, anything else the
        // pistol. The first match wins, so a third weapon on the character would make this
        // ambiguous.
        for (const Ref<kit::ShooterWeapon>& w : sync->Owner()->FindAllInChildren<kit::ShooterWeapon>(true)) {
            if ((w->shotMode == kit::ShotMode::Projectile) == bow) return w;
        }
        return {};
    }
    // Only the pistol carries a RecordingWeapon, and the player must already exist on the calling
    // client.
    [[nodiscard]] Ref<RecordingWeapon> Recorder(std::size_t p) const { return Gun(p, false)->Get<RecordingWeapon>(); }
    // Copies the companion's child path into the array type that remote calls take as an argument.
    [[nodiscard]] IntArray PathOf(std::size_t p, bool bow) const {
        const Ref<MP_ShooterWeapon> w = Gun(p, bow)->Get<MP_ShooterWeapon>();
        return IntArray(w->childTree.begin(), w->childTree.end());
    }
    [[nodiscard]] Ref<SceneObject> Chest(std::size_t p) const {
        return Sync(p)->Owner()->GetTransform().FindChild("Hips/Spine/Chest");
    }
    // Reads the health of that client's copy of the player, which may differ from the value on the
    // player's own client.
    [[nodiscard]] float HealthOn(std::size_t client, std::size_t p) {
        return world.On(client, [&] { return Sync(p)->Get<kit::CharacterController>()->currentHealth; });
    }
    /// Total events client `c` saw on every weapon.
    [[nodiscard]] int SeenTotal(std::size_t c) const {
        int n = 0;
        for (const auto& player : seen[c]) {
            for (const Seen& s : player) {
                for (const auto& [what, count] : s.counts) n += count;
            }
        }
        return n;
    }
    // Empties the event records only; `aiming` and the shots noted by RecordingWeapon stay.
    void ClearSeen() {
        for (auto& client : seen) {
            for (auto& player : client) {
                for (Seen& s : player) {
                    s.counts.clear();
                    s.order.clear();
                    s.charges.clear();
                }
            }
        }
    }
    /// The actor controlling player `p`'s view.
    [[nodiscard]] netplay::ActorNumber ActorOf(std::size_t p) {
        // Player indexes are the test's own numbering; a call's sender needs the actor number,
        // which is read here from client 0's copy of the view.
        return world.On(0, [&] { return netplay::Network::Find(views[p])->OwnerActor(); });
    }

    RoomWorld world;
    // Filled by SpawnPlayers from the client that made each player; 0 marks a failed spawn.
    std::array<netplay::ViewId, kClients> views{};
    /// [client][player][pistol 0, bow 1]
    std::array<std::array<std::array<Seen, 2>, kClients>, kClients> seen{};
    // Indexed like `seen`; holds the ids of the "finish ammo" listeners so that they can be
    // removed.
    std::array<std::array<std::array<engine::ListenerId, 2>, kClients>, kClients> finishAmmo{};
};

// Each test calls this before it builds its room, so within one run of the whole program both
// registrations have to bear being repeated.
void RegisterTypes() {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
}

// Each weapon event the owner's kit weapon raises reaches every copy's same weapon once (found
// by its child path) and never comes back to the owner; empty clicks and a finish-ammo nobody
// listens to stay local. A reload, empty-clip and aim sequence leaves the copies' weapon in the
// owner's state, and a copy of a scoped weapon has its scope camera off.
TEST(MP_ShooterWeapon, TheOwnersWeaponEventsReplayOnceOnEveryCopysSameWeapon) {
    RegisterTypes();
    ArmedRoom room;
    RoomWorld& world = room.world;
    // With the owner in the middle, the copies are on clients 0 and 2, which the sound checks
    // below name directly.
    constexpr std::size_t kOwner = 1;

    for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
        for (std::size_t p = 0; p < ArmedRoom::kClients; ++p) {
            world.On(c, [&] {
                const Ref<SceneObject> pistol = room.Gun(p, false)->Owner();
                // Of the nine pairs only the three where the client looks at its own player may
                // have the camera on.
                EXPECT_EQ(pistol->FindInChildren<engine::Camera>(true)->IsEnabled(), c == p) << c << "/" << p;
                const Ref<MP_ShooterWeapon> w = pistol->Get<MP_ShooterWeapon>();
                EXPECT_EQ(w->view->ViewId(), room.views[p]);
                EXPECT_EQ(w->weapon, room.Gun(p, false));
            });
        }
    }
    // Every client holds the same hierarchy, so each weapon's path is the same everywhere.
    for (const bool bow : {false, true}) {
        // Client 0's path is the reference for the others. The owner sends this path with its
        // calls, so a difference would make a copy act on another object.
        const IntArray path = world.On(0, [&] { return room.PathOf(kOwner, bow); });
        EXPECT_FALSE(path.empty());
        for (std::size_t c = 1; c < ArmedRoom::kClients; ++c) EXPECT_EQ(world.On(c, [&] { return room.PathOf(kOwner, bow); }), path);
    }

    // `event` must match a name noted by ArmedRoom, `raise` runs on the owner's client, and
    // `replayed` says whether the copies should see the event too.
    struct Row {
        const char* event;
        std::function<void(kit::ShooterWeapon&)> raise;
        bool replayed;
    };
    const std::vector<Row> rows = {
        {"reload", [](kit::ShooterWeapon& w) { w.reloadStarted.Raise(); }, true},
        {"finish reload", [](kit::ShooterWeapon& w) { w.reloadFinished.Raise(); }, true},
        {"full power", [](kit::ShooterWeapon& w) { w.fullPower.Raise(); }, true},
        {"finish ammo", [](kit::ShooterWeapon& w) { w.ammoFinished.Raise(); }, true},
        {"aim on", [](kit::ShooterWeapon& w) { w.aimEnabled.Raise(); }, true},
        {"aim off", [](kit::ShooterWeapon& w) { w.aimDisabled.Raise(); }, true},
        {"power charge", [](kit::ShooterWeapon& w) { w.powerChargeChanged.Raise(0.75f); }, true},
        {"empty clip", [](kit::ShooterWeapon& w) { w.emptyClip.Raise(); }, false},
    };
    // Two weapons with eight events each give sixteen rounds, each starting from empty records.
    for (const bool bow : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.event) + (bow ? " (bow)" : " (pistol)"));
            room.ClearSeen();
            world.On(kOwner, [&] { row.raise(*room.Gun(kOwner, bow)); });
            const auto copiesSawIt = [&] {
                for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
                    // Indexing the map adds a zero entry for an event not seen yet; that is
                    // harmless, as SeenTotal adds up the counts.
                    if (c != kOwner && room.seen[c][kOwner][bow ? 1 : 0].counts[row.event] < 1) return false;
                }
                return true;
            };
            // Only a replayed event gives something to wait for; for the local one the fixed steps
            // below are the time in which a wrong replay could appear.
            if (row.replayed) {
                EXPECT_TRUE(world.Until(copiesSawIt));
            }
            // Leaves time for a second replay or an echo to the owner to arrive before the exact
            // counts are compared.
            world.Step(10);
            for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
                const Seen& s = room.seen[c][kOwner][bow ? 1 : 0];
                // The owner sees its own raise once; a copy sees one event if it is replayed. For
                // "empty clip" that gives 1 on client 1 and 0 on clients 0 and 2.
                const int expected = c == kOwner || row.replayed ? 1 : 0;
                EXPECT_EQ(s.order.size(), static_cast<std::size_t>(expected)) << "client " << c;
                EXPECT_EQ(room.SeenTotal(c), expected) << "client " << c << ": no other weapon moved";
                if (std::string(row.event) == "power charge" && expected == 1) {
                    // Must stop the test when it fails, because the next line reads the first
                    // element.
                    ASSERT_EQ(s.charges.size(), 1U);
                    EXPECT_FLOAT_EQ(s.charges[0], 0.75f);
                }
            }
        }
    }

    // With nothing but the companion listening to the finish-ammo event, it is not sent.
    room.ClearSeen();
    world.On(kOwner, [&] {
        const Ref<kit::ShooterWeapon> w = room.Gun(kOwner, false);
        // Takes away the recorder on the owner's side only. The copies still listen, so an event
        // sent by mistake would be counted there.
        EXPECT_TRUE(w->ammoFinished.RemoveListener(room.finishAmmo[kOwner][kOwner][0]));
        w->ammoFinished.Raise();
    });
    world.Step(15);
    for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) EXPECT_EQ(room.SeenTotal(c), 0) << c;
    world.On(kOwner, [&] {
        // Puts the recorder back under its new id; the sequence below expects the owner to note
        // "finish ammo" and the copies to receive it.
        room.finishAmmo[kOwner][kOwner][0] = room.Gun(kOwner, false)->ammoFinished.AddListener(
            [&s = room.seen[kOwner][kOwner][0]] { s.Note("finish ammo"); });
    });

    // A sequence with real shots: the owner empties a clip of two, clicks on the empty clip,
    // reloads as its shooter manager does and aims. The copies (whose clip replayed shots
    // emptied) end in the owner's state and saw the same events, the click aside.
    world.On(kOwner, [&] { room.Gun(kOwner, false)->loadedRounds = 2; });
    // Starting the copies at zero means that their count at the end shows the replayed reload
    // filled the clip.
    for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
        if (c != kOwner) world.On(c, [&] { room.Gun(kOwner, false)->loadedRounds = 0; });
    }
    room.ClearSeen();
    for (int shot = 0; shot < 3; ++shot) {
        world.On(kOwner, [&] {
            const Ref<SceneObject> self = room.Sync(kOwner)->Owner();
            // Aims 40 units straight up, away from the other characters. Two rounds allow shots 0
            // and 1; shot 2 finds the clip empty, returns false and raises the click.
            const bool fired = room.Gun(kOwner, false)->Shoot(self->GetTransform().Position() + glm::vec3(0, 40, 0), self);
            EXPECT_EQ(fired, shot < 2) << shot;
        });
        world.Step(8);
    }
    world.On(kOwner, [&] {
        kit::ShooterWeapon& w = *room.Gun(kOwner, false);
        // The refill happens between the two reload events, as in a real reload. The clip is empty
        // by then, so ClipRoom is the whole clip and the owner ends with 0 + 12 = 12 rounds.
        w.reloadStarted.Raise();
        (void)w.AddAmmo(w.ClipRoom());
        w.reloadFinished.Raise();
        w.aimEnabled.Raise();
    });
    // The owner's sequence without "empty clip", which stays local: four events here against five
    // for the owner.
    const std::vector<std::string> shared = {"finish ammo", "reload", "finish reload", "aim on"};
    // Waits on the number of events only; their order is compared after further steps, so a
    // surplus event would also fail the check.
    EXPECT_TRUE(world.Until([&] {
        for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
            if (c != kOwner && room.seen[c][kOwner][0].order.size() < shared.size()) return false;
        }
        return true;
    }));
    world.Step(10);
    const std::vector<std::string> owned = {"finish ammo", "empty clip", "reload", "finish reload", "aim on"};
    EXPECT_EQ(room.seen[kOwner][kOwner][0].order, owned);
    const int ownerRounds = world.On(kOwner, [&] { return room.Gun(kOwner, false)->loadedRounds; });
    EXPECT_EQ(ownerRounds, 12);
    for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
        if (c == kOwner) continue;
        SCOPED_TRACE(c);
        EXPECT_EQ(room.seen[c][kOwner][0].order, shared);
        EXPECT_EQ(room.seen[c][kOwner][0].aiming, room.seen[kOwner][kOwner][0].aiming);
        EXPECT_EQ(world.On(c, [&] { return room.Gun(kOwner, false)->loadedRounds; }), ownerRounds);
    }

    // A remote empty clip stops the copy's weapon sound; the click plays only with sound effects on.
    const IntArray pistolPath = world.On(kOwner, [&] { return room.PathOf(kOwner, false); });
    // The pass with sound effects on comes first, so its click must have ended before the second
    // pass expects a one-shot count of 0. That is what the steps at the end of the loop are for.
    for (const bool sfx : {true, false}) {
        SCOPED_TRACE(sfx ? "sound effects on" : "sound effects off");
        for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
            world.On(c, [&] {
                GameManager::isSfxEffects(sfx);
                const Ref<engine::SoundSource> source = room.Gun(kOwner, false)->audioSource;
                // Restarts the sound on each client, so that a source found stopped later was
                // stopped by the call.
                source->Stop();
                source->Play();
            });
        }
        // Sent by hand on the owner's view, since raising the weapon's own empty-clip event is not
        // passed on, as the rows above show.
        world.On(kOwner, [&] {
            EXPECT_TRUE(room.Sync(kOwner)->Get<netplay::NetView>()->SendCall("ShooterWeaponEmptyClip", Target::Others,
                                                                              netplay::Arguments(pistolPath)));
        });
        const auto stopped = [&](std::size_t c) {
            return world.On(c, [&] { return !room.Gun(kOwner, false)->audioSource->IsPlaying(); });
        };
        EXPECT_TRUE(world.Until([&] { return stopped(0) && stopped(2); }));
        // The click is counted as a one-shot apart from the source's main sound: with effects on,
        // a copy's source is not playing yet has a count of 1.
        for (std::size_t c : {0u, 2u}) {
            EXPECT_EQ(world.On(c, [&] { return room.Gun(kOwner, false)->audioSource->State().OneShotCount(); }),
                      sfx ? 1U : 0U);
        }
        EXPECT_FALSE(stopped(kOwner)) << "the owner's own sound is left alone";
        world.Step(10);  // the click ends
    }
}

// The weapon receivers act on the weapon at the path from the character's root and only for
// the character's owner: a network shot reaches the shot operation and harms nobody, a path
// that resolves to nothing or to an object without the companion does nothing, and another
// member's forged calls, over the relay or handed straight to the receivers, change nothing.
TEST(MP_ShooterWeapon, ReceiversActOnTheWeaponAtThePathForTheOwnerOnly) {
    RegisterTypes();
    ArmedRoom room;
    RoomWorld& world = room.world;
    // Here the owner is client 0, so the copies are on clients 1 and 2, and the hostile member
    // holds one of them.
    constexpr std::size_t kOwner = 0;
    constexpr std::size_t kHostile = 2;
    const IntArray pistol = world.On(kOwner, [&] { return room.PathOf(kOwner, false); });
    // Builds a valid path to an object that exists but has no weapon companion, to tell that case
    // from a path that leads nowhere.
    const IntArray chest = world.On(kOwner, [&] {
        const std::vector<int> t = StaticMethods::BuildChildTree(room.Sync(kOwner)->Owner(), room.Chest(kOwner));
        return IntArray(t.begin(), t.end());
    });
    // The aim point lies on a real character, so a network shot that did damage would show in the
    // health checks.
    const glm::vec3 aim(-11.0f, 1.2f, -15.0f);  // player 1's chest
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Relay sends the call over the network, where ownership of the view is checked on the way.
    // Receivers invokes the method directly on the clients, so the receiver's own check has to
    // refuse it.
    enum class Via { Relay, Receivers };
    struct Row {
        const char* what;
        std::size_t from;
        std::string method;
        netplay::ObjectArray args;
        Via via;
        // Read for Relay rows only; a Receivers row always expects a refusal in the log.
        bool refused;
        /// Events each copy of the owner's pistol should have seen, and network shots handed to it.
        int events;
        int shots;
    };
    const std::vector<Row> rows = {
        {"the owner's network shot at a position", kOwner, "ShooterWeaponShotWithPosition", netplay::Arguments(pistol, aim),
         Via::Relay, false, 0, 1},
        {"the owner's network shot", kOwner, "ShooterWeaponShot", netplay::Arguments(pistol), Via::Relay, false, 0, 1},
        {"the owner's reload", kOwner, "ShooterWeaponReload", netplay::Arguments(pistol), Via::Relay, false, 1, 0},
        {"a path past the children", kOwner, "ShooterWeaponReload", netplay::Arguments(IntArray{99}), Via::Relay, false, 0, 0},
        {"an empty path", kOwner, "ShooterWeaponOnEnableAim", netplay::Arguments(IntArray{}), Via::Relay, false, 0, 0},
        {"a path to a body part", kOwner, "ShooterWeaponOnFullPower", netplay::Arguments(chest), Via::Relay, false, 0, 0},
        {"a charge that is not a number", kOwner, "ShooterWeaponOnChangerPowerCharger", netplay::Arguments(pistol, nan),
         Via::Relay, false, 0, 0},
        {"another member's reload", kHostile, "ShooterWeaponReload", netplay::Arguments(pistol), Via::Relay, true, 0, 0},
        {"another member's reload past the relay", kHostile, "ShooterWeaponReload", netplay::Arguments(pistol),
         Via::Receivers, true, 0, 0},
        {"another member's finish reload past the relay", kHostile, "ShooterWeaponOnFinishReload",
         netplay::Arguments(pistol), Via::Receivers, true, 0, 0},
        {"another member's aim past the relay", kHostile, "ShooterWeaponOnEnableAim", netplay::Arguments(pistol),
         Via::Receivers, true, 0, 0},
        {"another member's charge past the relay", kHostile, "ShooterWeaponOnChangerPowerCharger",
         netplay::Arguments(pistol, 1.0f), Via::Receivers, true, 0, 0},
        {"another member's shot past the relay", kHostile, "ShooterWeaponShotWithPosition",
         netplay::Arguments(pistol, aim), Via::Receivers, true, 0, 0},
        {"another member's empty clip past the relay", kHostile, "ShooterWeaponEmptyClip", netplay::Arguments(pistol),
         Via::Receivers, true, 0, 0},
        {"another member's arrow placement past the relay", kHostile, "SetArrowPositionRotation",
         netplay::Arguments(Number(room.views[kOwner]) + 1, chest, std::string(R"({"x":0,"y":9,"z":0})"),
                            std::string(R"({"x":0,"y":0,"z":0,"w":1})")),
         Via::Receivers, true, 0, 0},
        {"another member's arrow removal past the relay", kHostile, "DestroyArrow",
         netplay::Arguments(Number(room.views[kOwner]) + 1), Via::Receivers, true, 0, 0},
    };
    // Recorded shots add up over the rows, so each row counts from here. The second row starts at
    // 1 and ends at 2, which makes one shot handed over.
    std::array<int, ArmedRoom::kClients> shotsBefore{};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        room.ClearSeen();
        for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
            // Without this, a refusal logged for an earlier row could satisfy the check of a later
            // one.
            world.ClearLog(c);
            shotsBefore[c] = world.On(c, [&] {
                const Ref<RecordingWeapon> w = room.Recorder(kOwner);
                return static_cast<int>(w->aimedShots.size()) + w->plainShots;
            });
        }
        if (row.via == Via::Relay) {
            world.On(row.from, [&] {
                // SendCall reports success even for the hostile member; the refusal only turns up
                // afterwards in that member's log.
                EXPECT_TRUE(room.Sync(kOwner)->Get<netplay::NetView>()->SendCall(row.method, Target::Others, row.args));
            });
            if (row.refused) {
                EXPECT_TRUE(world.Until([&] { return world.Logged(row.from, "only the view's owner may call " + row.method); }));
            }
        } else {
            // Describes the call as if it had arrived from the other member on the owner's view,
            // which is what the receivers judge it by.
            netplay::CallInfo info;
            info.sender = room.ActorOf(row.from);
            info.viewId = room.views[kOwner];
            info.method = row.method;
            info.target = Target::Others;
            for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
                // A call to the others does not run on its sender, so the direct route skips it
                // too; the owner's own client is included.
                if (c == row.from) continue;
                world.On(c, [&] {
                    // Ran means only that the method was found and called. The refusal happens
                    // inside it, which is why the log is checked as well.
                    EXPECT_EQ(netplay::RemoteMethods::Invoke(*room.Sync(kOwner), row.method, row.args, info),
                              netplay::RemoteMethods::Result::Ran);
                });
                EXPECT_TRUE(world.Logged(c, "refused")) << c;
            }
        }
        // Shots handed to client c's copy since the row began, with and without an aim position.
        const auto handed = [&](std::size_t c) {
            return world.On(c, [&] {
                const Ref<RecordingWeapon> w = room.Recorder(kOwner);
                return static_cast<int>(w->aimedShots.size()) + w->plainShots - shotsBefore[c];
            });
        };
        // Rows that expect nothing have no arrival to wait for and rely on the steps below.
        if (row.events > 0 || row.shots > 0) {
            EXPECT_TRUE(world.Until([&] {
                return handed(1) == row.shots && handed(2) == row.shots &&
                       static_cast<int>(room.seen[1][kOwner][0].order.size()) == row.events;
            }));
        }
        world.Step(10);
        for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
            SCOPED_TRACE(c);
            // The owner's own client should see nothing in any row, whether the call was its own
            // or another member's.
            const bool copy = c != kOwner;
            EXPECT_EQ(room.SeenTotal(c), copy ? row.events : 0);
            EXPECT_EQ(handed(c), copy ? row.shots : 0);
            for (std::size_t p = 0; p < ArmedRoom::kClients; ++p) EXPECT_FLOAT_EQ(room.HealthOn(c, p), 100.0f) << p;
            // Holds for the rows with network shots too: replaying a shot takes no round from the
            // copy's clip.
            EXPECT_EQ(world.On(c, [&] { return room.Gun(kOwner, false)->loadedRounds; }), 12);
        }
        if (std::string(row.what) == "a charge that is not a number") {
            EXPECT_TRUE(world.Logged(1, "ShooterWeaponOnChangerPowerCharger with an amount that is not a number was ignored"));
        }
    }
    // The shot handed over carries its aim position and no sender.
    for (std::size_t c : {1u, 2u}) {
        world.On(c, [&] {
            const Ref<RecordingWeapon> w = room.Recorder(kOwner);
            // Only the first row hands over an aimed shot, so a second entry would mean that the
            // refused one got through.
            ASSERT_EQ(w->aimedShots.size(), 1U);
            EXPECT_EQ(w->aimedShots[0], aim);
            EXPECT_FALSE(w->senderGiven);
        });
    }
}

// An arrow between team mates does no damage and no hit reaction; between enemies it does, and
// a sender tagged "Enemy" on its own account (an AI enemy) always deals its damage.
TEST(MP_Projectile, ArrowsSpareTeamMatesAndHurtEnemies) {
    RegisterTypes();
    ArmedRoom room;
    RoomWorld& world = room.world;
    // Player 1's own client: the arrows of player 0's copy and of a bot reach player 1's character.
    constexpr std::size_t kTarget = 1;
    // Created and released inside `world.On` on the target's client, so the object is handled on
    // the thread it belongs to.
    Ref<SceneObject> bot;
    world.On(kTarget, [&] {
        bot = SceneObject::Create("Bot");
        bot->SetTag("Enemy");
        // Same x as player 1 and 3.5 units away along z, which gives the bot a straight shot at
        // the chest.
        bot->GetTransform().SetPosition({-11.0f, 1.2f, -18.5f});
        (void)bot->AddComponent<TestPlayer>();
        (void)engine::Clone(engine::Builtin::Load<SceneObject>("Templates/Weapons/Bow"), bot);
    });
    struct Row {
        const char* what;
        bool fromBot;
        // Equal teams appear in the first and the last row; the bot's tag is what turns the
        // expected health from 100 into 70.
        std::int64_t shooterTeam;
        std::int64_t targetTeam;
        float health;
    };
    const Row rows[] = {
        {"a team mate's arrow", false, 7, 7, 100.0f},
        {"an enemy's arrow", false, 7, 8, 70.0f},
        {"an AI enemy of the same team id", true, 7, 7, 70.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The bow's listener refers to this local, so it has to be removed before the row ends.
        std::vector<kit::Damage> dealt;
        world.On(kTarget, [&] {
            // Each row starts from full health; otherwise the third row would end at 70 - 30 = 40
            // instead of 70.
            room.Sync(kTarget)->Get<kit::CharacterController>()->ResetHealth();
            room.Sync(kTarget)->Get<TestPlayer>()->playerTeamId = row.targetTeam;
            const Ref<SceneObject> shooter = row.fromBot ? bot : room.Sync(0)->Owner();
            shooter->Get<TestPlayer>()->playerTeamId = row.shooterTeam;
            const Ref<kit::ShooterWeapon> bow = row.fromBot ? bot->FindInChildren<kit::ShooterWeapon>(true) : room.Gun(0, true);
            // Loads a single arrow so that the shot is accepted whatever the earlier rows used up.
            bow->loadedRounds = 1;
            bow->damageDealt.AddListener([&dealt](const kit::Damage& d) { dealt.push_back(d); });
            EXPECT_TRUE(bow->Shoot(room.Chest(kTarget)->GetTransform().Position(), shooter));
        });
        // The event also arrives for a spared team mate, with a damage value of 0, so this wait
        // works for every row.
        EXPECT_TRUE(world.Until([&] { return !dealt.empty(); }));
        world.Step(5);
        ASSERT_EQ(dealt.size(), 1U);
        // The receiver can be a body part, so the player is found by climbing its parents.
        EXPECT_TRUE(world.On(kTarget, [&] { return dealt[0].receiver->FindInParents<SyncPlayer>() == room.Sync(kTarget); }));
        EXPECT_FLOAT_EQ(room.HealthOn(kTarget, kTarget), row.health);
        // Health 100 stands for 0 damage and no hit reaction, 70 for 30 damage with one.
        const bool spared = row.health == 100.0f;
        EXPECT_EQ(dealt[0].damageValue, spared ? 0 : 30);
        EXPECT_EQ(dealt[0].hitReaction, !spared);
        EXPECT_FALSE(dealt[0].activeRagdoll);
        world.On(kTarget, [&] {
            // No listener id was kept, so the listeners of every weapon on this client are
            // cleared, the bot's and the players' alike.
            for (const Ref<kit::ShooterWeapon>& w : engine::FindObjectsOfType<kit::ShooterWeapon>(true)) {
                w->damageDealt.RemoveAllListeners();
            }
            dealt.clear();
        });
        world.Step(20);  // the bow's next shot time
    }
    world.On(kTarget, [&] { bot = nullptr; });
}

// An arrow stuck in a player's own character shows at the same place on every copy; arrows of
// one character count up by one; a pick-up made of a stuck arrow is removed for everyone.
TEST(ArrowView, AnArrowInTheLocalPlayerShowsAtTheSamePlaceOnEveryCopy) {
    RegisterTypes();
    ArmedRoom room;
    RoomWorld& world = room.world;
    constexpr std::size_t kShooter = 0;
    constexpr std::size_t kTarget = 1;
    // Different teams make the arrow hurt. They are set only on player 1's client, as the hit
    // happens there.
    world.On(kTarget, [&] {
        room.Sync(kShooter)->Owner()->Get<TestPlayer>()->playerTeamId = 1;
        room.Sync(kTarget)->Get<TestPlayer>()->playerTeamId = 2;
    });
    // Every client replays player 0's shot; only on player 1's own client does it strike player
    // 1, elsewhere it flies off over the level.
    const auto shootEverywhere = [&] {
        for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
            world.On(c, [&] {
                const Ref<SceneObject> shooter = room.Sync(kShooter)->Owner();
                const Ref<kit::ShooterWeapon> bow = room.Gun(kShooter, true);
                // Each client fires its own copy of the bow, so each copy needs an arrow loaded.
                bow->loadedRounds = 1;
                // Elsewhere the arrow is sent far upwards, so it can end up in the chest there
                // only by being placed to match player 1's client.
                const glm::vec3 at = c == kTarget ? room.Chest(kTarget)->GetTransform().Position()
                                                  : shooter->GetTransform().Position() + glm::vec3(0, 60, 1);
                EXPECT_TRUE(bow->Shoot(at, shooter)) << c;
            });
        }
    };
    // A character's arrows are numbered from its view's number plus one: with view number 1001 the
    // first arrow is 1002 and the next 1003.
    const std::int32_t first = Number(room.views[kShooter]) + 1;
    shootEverywhere();
    // No steps are taken after the shots, so the arrow must be findable by its id as soon as Shoot
    // returns.
    for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
        EXPECT_TRUE(world.On(c, [&] { return static_cast<bool>(ArrowView::Find(first)); })) << c;
    }
    // Compares with the chest of client c's own copy of player 1, since each client has separate
    // objects.
    const auto stuckIn = [&](std::size_t c, std::int32_t id) {
        return world.On(c, [&] {
            const Ref<ArrowView> arrow = ArrowView::Find(id);
            return arrow && arrow->GetTransform().Parent() == room.Chest(kTarget);
        });
    };
    EXPECT_TRUE(world.Until([&] { return stuckIn(0, first) && stuckIn(1, first) && stuckIn(2, first); }));
    world.Step(10);
    // Returns the local position first and the world position second. The arrow must exist on that
    // client, which the wait above has made sure of.
    const auto pose = [&](std::size_t c, std::int32_t id) {
        return world.On(c, [&] {
            const engine::Transform& t = ArrowView::Find(id)->GetTransform();
            return std::pair(t.LocalPosition(), t.Position());
        });
    };
    const auto [local, placed] = pose(kTarget, first);
    EXPECT_LT(glm::length(local), 1.0f) << "the arrow sits in the chest";
    for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(stuckIn(c, first));
        // Both positions are compared: the local one shows the arrow sits alike in the chest, the
        // world one that it appears at the same place in the level.
        const auto [l, w] = pose(c, first);
        EXPECT_LT(glm::distance(l, local), 0.05f);
        EXPECT_LT(glm::distance(w, placed), 0.05f);
        // Each client's arrow belongs to that client's own copy of the shooter, so both sides are
        // read on the same client.
        EXPECT_EQ(world.On(c, [&] { return ArrowView::Find(first)->owner; }) ==
                      world.On(c, [&] { return room.Sync(kShooter)->Owner(); }),
                  true);
    }
    // One hit of 30 from full health, 100 - 30 = 70; the copies' placed arrows must not add to it.
    EXPECT_FLOAT_EQ(room.HealthOn(kTarget, kTarget), 70.0f);

    // The next arrow of the same character has the next id on every client.
    world.Step(20);  // the bow's next shot time
    shootEverywhere();
    for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
        EXPECT_TRUE(world.On(c, [&] { return static_cast<bool>(ArrowView::Find(first + 1)); })) << c;
    }
    EXPECT_TRUE(world.Until([&] { return stuckIn(0, first + 1) && stuckIn(1, first + 1) && stuckIn(2, first + 1); }));

    // The first arrow became a pick-up everywhere; removing it is told on the collector's view.
    // An id with no arrow and an arrow that is no pick-up change nothing.
    for (std::size_t c = 0; c < ArmedRoom::kClients; ++c) {
        // This component is what makes the arrow a pick-up. The second arrow is left without it
        // for the check below.
        world.On(c, [&] { (void)ArrowView::Find(first)->Owner()->AddComponent<kit::ItemCollection>(); });
    }
    // The order matters: the two ids that should change nothing go first, while the pick-up still
    // exists, and the id that removes it goes last.
    for (const std::int32_t id : {first + 50, first + 1, first}) {
        world.On(kTarget, [&] {
            EXPECT_TRUE(room.Sync(kTarget)->Get<netplay::NetView>()->SendCall("DestroyArrow", Target::Others,
                                                                               netplay::Arguments(id)));
        });
        world.Step(10);
    }
    const auto exists = [&](std::size_t c, std::int32_t id) {
        return world.On(c, [&] { return static_cast<bool>(ArrowView::Find(id)); });
    };
    // The collector is client 1 and the call goes to the others, so only clients 0 and 2 lose the
    // arrow; the second arrow must survive there.
    for (std::size_t c : {0u, 2u}) {
        EXPECT_TRUE(world.Until([&] { return !exists(c, first); })) << c;
        EXPECT_TRUE(exists(c, first + 1)) << c;
    }
    EXPECT_TRUE(exists(kTarget, first)) << "the collector removes its own pick-up itself";
}

}  // namespace
}  // namespace game::test
