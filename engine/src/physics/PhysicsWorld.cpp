/*
 * Mirrors the engine's colliders and rigid bodies into a Bullet dynamics world that CurrentWorld
 * makes on first use and steps in the fixed-step phase. Components register under a sequence
 * number, and later changes merely mark entries dirty; Sync then compares entries with their
 * transforms and builds or moves the Bullet objects. A collider's shape ends up either as a child
 * of its body's compound or in a standalone collision object, with inCompound telling which.
 * Bullet objects carry that sequence, the layer, role flags and a pointer to their entry, which
 * the pair filter and the lookups read back. Entries must therefore keep their addresses and
 * outlive the Bullet objects made from them.
 */
#include "physics/PhysicsWorld.h"
#include "core/ClientState.h"

#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/content/Builtin.h>

#include <base/Files.h>
#include <base/Json.h>
#include <base/Log.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

namespace engine::physics {
namespace {

// Two touching surfaces use the average of their friction and bounciness.
bool CombineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b,
                      int, int) {
    // Bullet calls this hook just for objects flagged CF_CUSTOM_MATERIAL_CALLBACK, so
    // MakeStandalone and ApplyBodySettings both set that flag. Friction 0.6 against 0.2 gives (0.6
    // + 0.2) * 0.5 = 0.4, where Bullet's own rule would multiply them to 0.12.
    cp.m_combinedFriction = (a->getCollisionObject()->getFriction() + b->getCollisionObject()->getFriction()) * 0.5f;
    cp.m_combinedRestitution =
        (a->getCollisionObject()->getRestitution() + b->getCollisionObject()->getRestitution()) * 0.5f;
    return true;
}

// Bullet asks this when the bounds of two objects start to overlap and then keeps the pair in its
// cache. A rule that changes later has no effect on a cached pair until one of the objects is
// added again, which is what ReaddObject is for.
class PairFilter final : public btOverlapFilterCallback {
public:
    explicit PairFilter(const World& world) : world_(world) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return a != nullptr && b != nullptr && world_.PairAllowed(a, b);
    }

private:
    const World& world_;  // the filter is a member of the world it asks
};

// An empty pointer means no world has been made for this client: ExistingWorld hands it out as it
// is, CurrentWorld fills it.
struct WorldHolder {
    std::unique_ptr<World> world;
};

// glm matrices are stored by column, so index 3 is the translation.
glm::vec3 PositionOf(const glm::mat4& m) { return glm::vec3(m[3]); }

// Bit b of matrix[a] says whether layers a and b touch. The table starts with all bits set, so a
// file that is absent or unreadable leaves the layers touching one another.
void ReadCollisionMatrix(std::array<std::uint32_t, 32>& matrix) {
    matrix.fill(0xffffffffu);
    const std::optional<std::string> text = base::ReadWholeFile(ContentRoot() + "/tags-and-layers.json");
    if (!text) return;
    std::optional<base::Json> j = base::json::TryParse(*text);
    if (!j || !j->is_object()) return;  // content loading reports a broken file
    const base::Json& pairs = base::json::GetArray(*j, "ignoredCollisions");
    // Names as this file defines them: content may not have loaded the layer table yet.
    std::map<std::string, int, std::less<>> names;
    for (const auto& [number, name] : base::json::GetObject(*j, "layers").items()) {
        // Layer numbers are object keys in the file and so arrive as strings. Numbers outside
        // 0..31 and names that are not strings are dropped; a name given to two layers keeps the
        // one read last.
        std::optional<std::int64_t> layer = base::json::AsInt64(base::Json(number));
        if (layer && *layer >= 0 && *layer < 32 && name.is_string()) names[name.get<std::string>()] = static_cast<int>(*layer);
    }
    // Accepts a layer as a number or a name and gives -1 for what it cannot resolve. Names defined
    // in the file win over those in the current layer table.
    auto layerOf = [&names](const base::Json& v) -> int {
        if (v.is_number_integer()) {
            const auto n = v.get<std::int64_t>();
            return n >= 0 && n < 32 ? static_cast<int>(n) : -1;
        }
        if (!v.is_string()) return -1;
        const std::string name = v.get<std::string>();
        if (auto it = names.find(name); it != names.end()) return it->second;
        return Layers::Current().NameToLayer(name);
    };
    for (const base::Json& pair : pairs) {
        if (!pair.is_array() || pair.size() != 2) {
            base::Log::Error("engine.physics", "tags-and-layers.json: an entry of \"ignoredCollisions\" is not a pair of layers; skipped");
            continue;
        }
        const int a = layerOf(pair[0]);
        const int b = layerOf(pair[1]);
        if (a < 0 || b < 0) {
            base::Log::Error("engine.physics", "tags-and-layers.json: \"ignoredCollisions\" names an unknown layer: " + pair.dump());
            continue;
        }
        // Both rows change so that the table stays symmetric and a lookup gives the same answer in
        // either order. The pair [2, 5] clears bit 5 in row 2 and bit 2 in row 5.
        matrix[static_cast<std::size_t>(a)] &= ~(1u << b);
        matrix[static_cast<std::size_t>(b)] &= ~(1u << a);
    }
}

}  // namespace

// Looks without creating: null when there is no current client or nothing has asked CurrentWorld
// for a world yet.
World* ExistingWorld() {
    Client* client = Client::Current();
    return client == nullptr ? nullptr : client->Extension<WorldHolder>().world.get();
}

World* CurrentWorld() {
    Client* client = Client::Current();
    if (client == nullptr) return nullptr;
    WorldHolder& holder = client->Extension<WorldHolder>();
    if (!holder.world) {
        holder.world = std::make_unique<World>();
        // Registered together with the creation of the world, so later calls do not add a second
        // step. The callbacks fetch the world from the client at each run instead of keeping its
        // pointer, and do nothing when the holder is empty.
        client->AddSystem(FramePhase::FixedSteps, "physics", [client] {
            if (World* w = client->Extension<WorldHolder>().world.get()) {
                w->Step(static_cast<float>(client->GetClock().FixedStep()));
            }
        });
        client->AddDebugOverlaySource("physics", [client](DebugOverlay& overlay) {
            if (World* w = client->Extension<WorldHolder>().world.get()) w->DrawDebug(overlay);
        });
    }
    return holder.world.get();
}

World::World() {
    static std::once_flag once;
    // gContactAddedCallback is one global shared by all Bullet worlds in the process, so it is set
    // once, however many worlds are made.
    std::call_once(once, [] { gContactAddedCallback = &CombineMaterials; });
    // The order follows the dependencies: the dispatcher needs the configuration, and the dynamics
    // world keeps plain pointers to all four parts, which this class owns.
    configuration_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(configuration_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       configuration_.get());
    filter_ = std::make_unique<PairFilter>(*this);
    world_->getPairCache()->setOverlapFilterCallback(filter_.get());
    world_->setGravity(ToBt(gravity_));
    // Static colliders update their bounds only when moved (see Sync), not every step.
    world_->setForceUpdateAllAabbs(false);
    // Can come after the filter is installed, because no object has been added yet and so no pair
    // has been asked about.
    ReadCollisionMatrix(matrix_);
}

World::~World() {
    // Bullet holds plain pointers to these objects, so they leave the world while both sides still
    // exist. The world goes next, and the entries that own the objects and shapes go last.
    for (auto& [seq, body] : bodies_) {
        if (body.rb) world_->removeRigidBody(body.rb.get());
    }
    for (auto& [seq, entry] : colliders_) {
        if (entry.object) world_->removeCollisionObject(entry.object.get());
    }
    world_.reset();
    // The slots point into bodies_ and would dangle once it is cleared.
    bodySlots_.fill({});
    bodies_.clear();
    colliders_.clear();
}

const ColliderEntry* World::FindCollider(std::uint64_t sequence) const {
    auto it = colliders_.find(sequence);
    return it == colliders_.end() ? nullptr : &it->second;
}

BodyEntry* World::FindBody(std::uint64_t sequence) {
    return const_cast<BodyEntry*>(std::as_const(*this).FindBody(sequence));
}

const BodyEntry* World::FindBody(std::uint64_t sequence) const {
    // Bodies are asked for by sequence many times a step (velocities, pairs, hooks): a slot
    // remembers the last answer for its sequences; a body that leaves is forgotten there.
    if (sequence == 0) return nullptr;
    // Sequences with the same remainder share a slot and push each other out, which costs another
    // map lookup but never gives a wrong entry, since the full sequence is compared. A failed
    // lookup is not remembered, so a body registered later is found.
    BodySlot& slot = bodySlots_[sequence % bodySlots_.size()];
    if (slot.sequence == sequence) return slot.entry;
    auto it = bodies_.find(sequence);
    if (it == bodies_.end()) return nullptr;
    slot = {sequence, const_cast<BodyEntry*>(&it->second)};
    return slot.entry;
}

// Null for a body that is not registered, and also for one that is registered but has not been
// through RebuildBody yet.
btRigidBody* World::BulletBody(const RigidBody& body) {
    BodyEntry* entry = FindBody(PhysicsWorldAccess::Sequence(body));
    return entry == nullptr ? nullptr : entry->rb.get();
}

// For a registered collider this is the body that the last Sync settled on, which may lag behind
// the scene until the next one. An unregistered collider has no such record and is asked directly.
Ref<RigidBody> World::BodyOf(const Collider& collider) const {
    const ColliderEntry* entry = FindCollider(collider.Sequence());
    if (entry == nullptr) return collider.AttachedRigidBody();
    const BodyEntry* body = FindBody(entry->body);
    return body == nullptr ? Ref<RigidBody>() : body->body;
}

glm::vec3 World::VelocityBeforeStep(const RigidBody& body) const {
    const BodyEntry* entry = FindBody(PhysicsWorldAccess::Sequence(body));
    return entry == nullptr ? glm::vec3(0.0f) : entry->velocityBefore;
}

namespace {

// World objects point back at the entry that owns them (set when made, gone with the entry);
// queries' own objects point at nothing.
const ColliderEntry* EntryOf(const btCollisionObject* object) {
    // The kBody flag must be tested before the cast, because the user pointer of a rigid body is a
    // BodyEntry. Bullet starts user index 3 at -1, which has all bits set, so an object that never
    // got flags also gives null here.
    return (object->getUserIndex3() & kBody) != 0 ? nullptr : static_cast<const ColliderEntry*>(object->getUserPointer());
}

}  // namespace

// A rigid body leads straight to its entry, a standalone collider that moves with a body goes
// through that body's sequence, and a static collider has none.
const BodyEntry* World::BodyEntryOf(const btCollisionObject* object) const {
    if ((object->getUserIndex3() & kBody) != 0) return static_cast<const BodyEntry*>(object->getUserPointer());
    if ((object->getUserIndex3() & kMoving) == 0) return nullptr;
    const ColliderEntry* e = EntryOf(object);
    return e == nullptr ? nullptr : FindBody(e->body);
}

// For a compound, childIndex picks the part, as partEntries is filled in the same order as the
// child shapes. With three parts, index 2 gives the third, while -1 or 5 falls back to the first.
// The result points into the entry and must not be kept after the collider is unregistered.
const Ref<Collider>* World::ColliderRefOf(const btCollisionObject* object, int childIndex) const {
    if (object == nullptr) return nullptr;
    if ((object->getUserIndex3() & kBody) != 0) {
        const auto* body = static_cast<const BodyEntry*>(object->getUserPointer());
        if (body == nullptr || body->partEntries.empty()) return nullptr;
        const std::size_t index = childIndex >= 0 && static_cast<std::size_t>(childIndex) < body->partEntries.size()
                                      ? static_cast<std::size_t>(childIndex)
                                      : 0;
        const ColliderEntry* entry = body->partEntries[index];
        return entry == nullptr || entry->collider.IsNull() ? nullptr : &entry->collider;
    }
    const ColliderEntry* entry = EntryOf(object);
    return entry == nullptr || entry->collider.IsNull() ? nullptr : &entry->collider;
}

Ref<Collider> World::ColliderOf(const btCollisionObject* object, int childIndex) const {
    const Ref<Collider>* found = ColliderRefOf(object, childIndex);
    return found == nullptr ? Ref<Collider>() : *found;
}

// The rules run from cheap flag tests to the search through ignored pairs. The answer must not
// depend on the order of a and b, because the broadphase may pass them either way round.
bool World::PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const {
    const int fa = a->getUserIndex3();
    const int fb = b->getUserIndex3();
    if (fa < 0 || fb < 0) return true;  // a query's own object: the query filters
    const bool trigger = ((fa | fb) & kTrigger) != 0;
    // Something must move; without a dynamic body only triggers report anything.
    if (((fa | fb) & kMoving) == 0) return false;
    // Kinematic against static or kinematic has no response to compute, so such a pair is dropped
    // unless one side is a trigger.
    if (((fa | fb) & kDynamic) == 0 && !trigger) return false;
    if (!LayersTouch(a->getUserIndex2(), b->getUserIndex2())) return false;
    auto bodyOf = [](const btCollisionObject* o, int flags) -> std::uint64_t {
        // The user index is a signed int, so it passes through unsigned before it is widened.
        // Sequence 0x80000000 is stored as a negative int; widened directly it would become
        // 0xFFFFFFFF80000000 and match no entry.
        if ((flags & kBody) != 0) return static_cast<std::uint64_t>(static_cast<unsigned>(o->getUserIndex()));
        const ColliderEntry* e = EntryOf(o);
        return e == nullptr ? 0 : e->body;
    };
    // A body's triggers, and its child colliders left out of the compound, are standalone objects
    // that carry the body's sequence. Without this test they would pair with the body they belong
    // to.
    if ((fa & kMoving) != 0 && (fb & kMoving) != 0) {
        const std::uint64_t ba = bodyOf(a, fa);
        if (ba != 0 && ba == bodyOf(b, fb)) return false;  // parts of one body never touch
    }
    // Ignoring is recorded per collider, but Bullet pairs whole bodies. The pair is dropped only
    // if all combinations of parts are ignored: with parts 3 and 4 against collider 9 and just {3,
    // 9} ignored, 4 against 9 keeps it. An empty ignore set skips building the part lists.
    if (!ignored_.empty()) {
        auto partsOf = [this](const btCollisionObject* o, int flags) {
            std::vector<std::uint64_t> parts;
            const auto seq = static_cast<std::uint64_t>(static_cast<unsigned>(o->getUserIndex()));
            if ((flags & kBody) != 0) {
                if (const BodyEntry* body = FindBody(seq)) parts = body->parts;
            } else {
                parts.push_back(seq);
            }
            return parts;
        };
        const std::vector<std::uint64_t> pa = partsOf(a, fa);
        const std::vector<std::uint64_t> pb = partsOf(b, fb);
        // A side without parts leaves nothing to compare, so the ignore set cannot rule the pair
        // out.
        bool any = pa.empty() || pb.empty();
        for (std::uint64_t x : pa) {
            for (std::uint64_t y : pb) {
                if (!IsIgnored(x, y)) any = true;
            }
        }
        if (!any) return false;
    }
    return true;
}

bool World::IsIgnored(std::uint64_t a, std::uint64_t b) const {
    if (ignored_.empty()) return false;
    // Keys hold the smaller sequence first, as SetIgnored writes them, so (9, 3) and (3, 9) both
    // look up {3, 9}.
    return ignored_.contains({std::min(a, b), std::max(a, b)});
}

void World::SetIgnored(const Collider& a, const Collider& b, bool ignore) {
    auto& ca = const_cast<Collider&>(a);
    auto& cb = const_cast<Collider&>(b);
    // A collider that has not joined yet gets its sequence now, so the pair is remembered.
    if (PhysicsWorldAccess::Sequence(ca) == 0) PhysicsWorldAccess::Sequence(ca) = nextSequence_++;
    if (PhysicsWorldAccess::Sequence(cb) == 0) PhysicsWorldAccess::Sequence(cb) = nextSequence_++;
    const std::uint64_t sa = PhysicsWorldAccess::Sequence(ca);
    const std::uint64_t sb = PhysicsWorldAccess::Sequence(cb);
    const std::pair key{std::min(sa, sb), std::max(sa, sb)};
    if (ignore) {
        // When the set did not change, the cached pairs are still right, and adding the objects
        // again would be wasted work.
        if (!ignored_.insert(key).second) return;
    } else if (ignored_.erase(key) == 0) {
        return;
    }
    // Pairs are filtered when made: re-adding lets the broadphase ask again.
    for (std::uint64_t s : {sa, sb}) {
        auto it = colliders_.find(s);
        if (it == colliders_.end()) continue;
        // A registered collider with no object of its own may be part of a compound; the whole
        // body is then added again, since the broadphase knows just the body.
        if (it->second.object) {
            ReaddObject(it->second.object.get());
        } else if (BodyEntry* body = FindBody(it->second.body); body != nullptr && body->rb) {
            ReaddObject(body->rb.get());
        }
    }
}

void World::SetLayerIgnored(int a, int b, bool ignore) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) {
        base::Log::Error("engine.physics", "IgnoreLayerCollision: layers must be 0..31");
        return;
    }
    const bool touching = LayersTouch(a, b);
    // Already in the wanted state. Asking to ignore a pair that does not touch gives false ==
    // false and returns before any object is added again.
    if (touching == !ignore) return;
    if (ignore) {
        matrix_[static_cast<std::size_t>(a)] &= ~(1u << b);
        matrix_[static_cast<std::size_t>(b)] &= ~(1u << a);
    } else {
        matrix_[static_cast<std::size_t>(a)] |= 1u << b;
        matrix_[static_cast<std::size_t>(b)] |= 1u << a;
    }
    // A pair affected by this change has an object on layer a or b, so objects on other layers can
    // stay in the broadphase. Parts of a compound are covered by their body, which is filtered by
    // its own layer.
    for (auto& [seq, body] : bodies_) {
        if (body.rb && (body.layer == a || body.layer == b)) ReaddObject(body.rb.get());
    }
    for (auto& [seq, entry] : colliders_) {
        if (entry.object && (entry.layer == a || entry.layer == b)) ReaddObject(entry.object.get());
    }
}

void World::ReaddObject(btCollisionObject* object) {
    // No broadphase handle means the object is not in the world, so it has no pairs to refresh.
    if (object->getBroadphaseHandle() == nullptr) return;
    if (auto* rb = btRigidBody::upcast(object); rb != nullptr && (object->getUserIndex3() & kBody) != 0) {
        // Rigid bodies need their own remove and add calls, which also keep the dynamics world's
        // body lists up to date.
        world_->removeRigidBody(rb);
        world_->addRigidBody(rb);
    } else {
        world_->removeCollisionObject(object);
        world_->addCollisionObject(object);
        if ((object->getUserIndex3() & (kMoving | kBody)) == 0) {
            // A static collider is normally asleep here, and Bullet does not process a pair of two
            // sleeping objects. Waking it lets its new pairs with sleeping bodies be worked out in
            // the next step.
            WakeStatic(static_cast<std::uint64_t>(static_cast<unsigned>(object->getUserIndex())), *object);
        }
    }
}

void World::SetGravity(glm::vec3 gravity) {
    // Kept besides the copy in Bullet because ApplyBodySettings reads it for bodies that are built
    // or changed later.
    gravity_ = gravity;
    world_->setGravity(ToBt(gravity));
    for (auto& [seq, body] : bodies_) {
        if (body.rb && body.body && !body.body->UseGravity()) body.rb->setGravity(btVector3(0, 0, 0));
    }
}

// ---- registration ---------------------------------------------------------------------------

void World::Register(Collider& collider) {
    // The number is stored in the component through this reference, so a collider that leaves and
    // comes back keeps it, along with its ignored pairs. 0 means none yet. Colliders and bodies
    // draw from the same counter, so a number is not shared between them.
    std::uint64_t& seq = PhysicsWorldAccess::Sequence(collider);
    if (seq == 0) seq = nextSequence_++;
    if (colliders_.contains(seq)) return;
    ColliderEntry entry;
    entry.collider = Ref<Collider>(&collider);
    // The order list refers to the entry inside the map, so Unregister has to take it off the list
    // before erasing it. No shape is built here; the next Sync does that.
    colliderOrder_.Add(seq, colliders_.emplace(seq, std::move(entry)).first->second);
    structureChanged_ = true;
}

void World::RemoveStandalone(ColliderEntry& entry) {
    if (entry.object) {
        world_->removeCollisionObject(entry.object.get());
        entry.object.reset();
    }
}

void World::Unregister(Collider& collider) {
    const std::uint64_t seq = PhysicsWorldAccess::Sequence(collider);
    auto it = colliders_.find(seq);
    if (it == colliders_.end()) return;
    ColliderEntry& entry = it->second;
    RemoveStandalone(entry);
    const std::uint64_t bodySeq = entry.inCompound ? entry.body : 0;
    entry.inCompound = false;
    // Taking the shape out does two things: RebuildBody skips an entry without a shape, so the
    // collider stays out of the new compound although it is still in colliders_, and the shape
    // outlives the old compound that points at it.
    std::unique_ptr<ShapeHolder> shape = std::move(entry.shape);
    if (bodySeq != 0) {
        if (BodyEntry* body = FindBody(bodySeq)) {
            body->parts.erase(std::remove(body->parts.begin(), body->parts.end(), seq), body->parts.end());
            RebuildBody(bodySeq, *body);  // the compound must drop the shape before it goes
        }
    }
    EndPairsOf(seq);
    colliderOrder_.Remove(seq);
    colliders_.erase(it);
    shape.reset();
    structureChanged_ = true;
}

void World::RegisterBody(RigidBody& body) {
    std::uint64_t& seq = PhysicsWorldAccess::Sequence(body);
    if (seq == 0) seq = nextSequence_++;
    if (bodies_.contains(seq)) return;
    BodyEntry entry;
    entry.body = Ref<RigidBody>(&body);
    bodyOrder_.Add(seq, bodies_.emplace(seq, std::move(entry)).first->second);
    ++velocityVersion_;
    // Colliders below it now move with it: each looks again which body it belongs to (its
    // shape is rebuilt only when that changes).
    for (auto& [cseq, c] : colliders_) c.recheckBody = true;
    structureChanged_ = true;
}

void World::UnregisterBody(RigidBody& body) {
    const std::uint64_t seq = PhysicsWorldAccess::Sequence(body);
    auto it = bodies_.find(seq);
    if (it == bodies_.end()) return;
    BodyEntry& entry = it->second;
    if (entry.rb) {
        // Bullet's velocities go back into the component, since the Bullet body is about to be
        // destroyed. RebuildBody starts from these values if the body is registered again.
        PhysicsWorldAccess::StoredVelocity(body) = ToGlm(entry.rb->getLinearVelocity());
        PhysicsWorldAccess::StoredAngularVelocity(body) = ToGlm(entry.rb->getAngularVelocity());
        world_->removeRigidBody(entry.rb.get());
    }
    for (auto& [cseq, c] : colliders_) {
        if (c.body == seq) {
            c.dirty = true;
            // The compound goes with the body, so these parts would have no collision object at
            // all. Clearing built makes the next Sync build them again, as static colliders or as
            // parts of another body.
            if (c.inCompound) {
                c.inCompound = false;
                c.built = false;
            }
        }
    }
    bodyOrder_.Remove(seq);
    // The slot must be forgotten before the erase, or FindBody would return a pointer to the
    // destroyed entry.
    if (BodySlot& slot = bodySlots_[seq % bodySlots_.size()]; slot.sequence == seq) slot = {};
    bodies_.erase(it);
    ++velocityVersion_;
    structureChanged_ = true;
}

void World::MarkDirty(Collider& collider) {
    auto it = colliders_.find(PhysicsWorldAccess::Sequence(collider));
    if (it == colliders_.end()) return;
    it->second.dirty = true;
    structureChanged_ = true;
}

void World::MarkBodyDirty(RigidBody& body) {
    if (BodyEntry* entry = FindBody(PhysicsWorldAccess::Sequence(body))) {
        entry->dirty = true;
        structureChanged_ = true;
    }
}

void World::EndPairsOf(std::uint64_t seq) {
    // Marked rather than erased: hooks being delivered may still read the record.
    for (PairRecord& pair : pairs_.pairs) {
        if (pair.ended || (pair.key.a != seq && pair.key.b != seq)) continue;
        pair.ended = true;
        // The pair is copied with its contacts so that its exit can still be reported after the
        // collider is gone. The copy is marked as not ended, while the original is.
        PairRecord copy = pair;
        copy.ended = false;
        // The copy's contact range is moved to the new list. With 5 contacts pending, a pair with
        // first 12 and count 3 has contacts 12 to 14 appended as 5 to 7, and its first becomes 5.
        copy.first = static_cast<std::uint32_t>(pendingExits_.contacts.size());
        pendingExits_.contacts.insert(pendingExits_.contacts.end(), pairs_.contacts.begin() + pair.first,
                                      pairs_.contacts.begin() + pair.first + pair.count);
        pendingExits_.pairs.push_back(std::move(copy));
    }
}

// ---- sync -----------------------------------------------------------------------------------

void World::BuildCollider(std::uint64_t seq, ColliderEntry& entry) {
    RemoveStandalone(entry);
    const Collider& c = *entry.collider;
    BodyEntry* body = FindBody(entry.body);
    const bool dynamicPart = body != nullptr && body->body && !body->body->IsKinematic() && !c.IsTrigger();
    // The body's present compound may still point at the old shape until RebuildBody runs, so the
    // shape is parked and freed at the end of Sync.
    if (entry.shape) retired_.push_back(std::move(entry.shape));
    entry.shape = BuildShape(c, entry.scale, dynamicPart);
    entry.trigger = c.IsTrigger();
    entry.shapeVersion = c.ShapeVersion();
    entry.built = true;
    entry.inCompound = false;
    if (!entry.shape) return;  // an empty mesh: nothing to collide with
    if (body != nullptr && !c.IsTrigger()) {
        // The body decides, when it is built next, whether this is part of its shape.
        entry.inCompound = true;
        // The assumption that the collider belongs to the compound can be reversed: RebuildBody
        // gives it a standalone object if the body's own object has colliders.
        body->dirty = true;
        return;
    }
    MakeStandalone(seq, entry);
}

btTransform World::RelativePose(const ColliderEntry& entry, const BodyEntry& body) const {
    const Transform& bt = body.body->GetTransform();
    const glm::quat bodyRotation = bt.Rotation();
    btTransform frame;
    frame.setIdentity();
    frame.setRotation(ToBt(bodyRotation));
    // Bullet places a body's origin at its centre of mass, so parts are measured from there. An
    // unrotated body at height 1 with scale 2 and centre of mass at 0.5 has its frame at 1 + 0.5 *
    // 2 = 2, and a shape at height 1 gets a relative height of -1.
    frame.setOrigin(ToBt(bt.Position() + bodyRotation * (body.body->CenterOfMass() * body.scale)));
    const Transform& ct = entry.collider->GetTransform();
    return frame.inverse() * ShapePose(*entry.collider, ct.Position(), ct.Rotation(), entry.scale);
}

// Gives the collider a collision object of its own, static without a body and kinematic with one.
// The position comes from entry.world, which must be up to date, and any earlier object is removed
// first so that the collider is not in the world twice.
void World::MakeStandalone(std::uint64_t seq, ColliderEntry& entry) {
    RemoveStandalone(entry);
    if (!entry.shape) return;
    const Collider& c = *entry.collider;
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(entry.shape->shape.get());
    const glm::vec3 position = PositionOf(entry.world);
    const glm::quat rotation = c.GetTransform().Rotation();
    object->setWorldTransform(ShapePose(c, position, rotation, entry.scale));
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    int ours = 0;
    if (entry.trigger) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        ours |= kTrigger;
    }
    if (entry.body != 0) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        // A kinematic object is moved from outside and has no simulated motion to keep it awake,
        // so deactivation is switched off.
        object->setActivationState(DISABLE_DEACTIVATION);
        ours |= kMoving;
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    }
    object->setCollisionFlags(flags);
    if (entry.body == 0) WakeStatic(seq, *object);
    object->setFriction(c.Material().friction);
    object->setRestitution(c.Material().bounciness);
    object->setUserIndex(static_cast<int>(seq));
    // Bullet keeps this raw address, so the entry may not move or be destroyed while the object
    // exists.
    object->setUserPointer(&entry);
    object->setUserIndex2(entry.layer);
    object->setUserIndex3(ours);
    entry.object = std::move(object);
    world_->addCollisionObject(entry.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
}

// Replaces the Bullet body and its compound completely, because parts, scale or centre of mass may
// have changed. It also settles for each collider of this body whether it is a part or stands
// alone.
void World::RebuildBody(std::uint64_t seq, BodyEntry& entry) {
    entry.dirty = false;
    const RigidBody& body = *entry.body;
    btVector3 velocity = ToBt(PhysicsWorldAccess::StoredVelocity(*entry.body));
    btVector3 angular = ToBt(PhysicsWorldAccess::StoredAngularVelocity(*entry.body));
    // An existing Bullet body has the latest velocities, so they carry over the rebuild; the
    // stored ones serve for a body that is built for the first time.
    if (entry.rb) {
        velocity = entry.rb->getLinearVelocity();
        angular = entry.rb->getAngularVelocity();
        world_->removeRigidBody(entry.rb.get());
    }
    // The body points at the compound, so it is destroyed before the compound is replaced.
    entry.rb.reset();
    entry.compound = std::make_unique<btCompoundShape>(false);
    entry.parts.clear();
    entry.partEntries.clear();
    // The shape is the non-trigger colliders on the body's own object; a body with none there
    // takes those of the child objects that move with it.
    const SceneObject* bodyOwner = body.Owner().Get();
    // Has to be known before the next loop, because one collider on the body's own object is
    // enough to turn those on child objects into standalone ones.
    bool hasOwn = false;
    for (const auto& [cseq, c] : colliders_) {
        if (c.body == seq && c.shape && !c.trigger && c.collider->Owner().Get() == bodyOwner) hasOwn = true;
    }
    for (auto& [cseq, c] : colliders_) {
        if (c.body != seq || !c.shape || c.trigger) continue;
        const bool member = !hasOwn || c.collider->Owner().Get() == bodyOwner;
        if (member && !c.inCompound) {
            // A child collider may have had its own object while the body still had colliders of
            // its own. It must leave the world now, or it would collide both alone and through the
            // compound.
            RemoveStandalone(c);
            c.inCompound = true;
        } else if (!member && c.inCompound) {
            c.inCompound = false;
            MakeStandalone(cseq, c);
        }
        if (!c.inCompound) continue;
        c.relative = RelativePose(c, entry);
        c.shape->shape->setUserIndex(static_cast<int>(cseq));
        // The compound borrows the shape, which the collider entry still owns. The child and both
        // lists grow together, so child index i, parts[i] and partEntries[i] mean the same
        // collider.
        entry.compound->addChildShape(c.relative, c.shape->shape.get());
        entry.parts.push_back(cseq);
        entry.partEntries.push_back(&c);
    }
    // Mass 0 is a placeholder that ApplyBodySettings replaces. There is no motion state, so poses
    // are set on the body directly.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, entry.compound.get());
    entry.rb = std::make_unique<btRigidBody>(info);
    entry.rb->setUserIndex(static_cast<int>(seq));
    entry.rb->setUserPointer(&entry);
    const glm::vec3 com = body.CenterOfMass() * entry.scale;
    const Transform& t = body.GetTransform();
    btTransform pose;
    pose.setIdentity();
    pose.setOrigin(ToBt(t.Position() + t.Rotation() * com));
    pose.setRotation(ToBt(t.Rotation()));
    entry.rb->setWorldTransform(pose);
    entry.rb->setInterpolationWorldTransform(pose);
    entry.world = t.LocalToWorld();
    entry.stampKnown = false;  // the next sync looks at the scale and pose again
    // Differs from the component's version, so ApplyBodySettings does not return early and the new
    // Bullet body receives its settings.
    entry.settings = 0xffffffffu;
    ApplyBodySettings(entry);
    // ApplyBodySettings has just zeroed a kinematic body's velocities, and the old ones must not
    // come back.
    if (!body.IsKinematic()) {
        entry.rb->setLinearVelocity(velocity);
        entry.rb->setAngularVelocity(angular);
    }
    // A body without parts is still simulated, so gravity and velocity move it, but a mask of 0
    // keeps it from pairing with anything.
    const short mask = entry.parts.empty() ? short(0) : short(btBroadphaseProxy::AllFilter);
    world_->addRigidBody(entry.rb.get(), btBroadphaseProxy::DefaultFilter, mask);
}

// Copies the component's settings to Bullet if their version changed since the last time. Callers
// that need it to run regardless, after a rebuild or a layer change, first overwrite
// entry.settings.
void World::ApplyBodySettings(BodyEntry& entry) {
    const RigidBody& body = *entry.body;
    const std::uint32_t version = PhysicsWorldAccess::SettingsVersion(body);
    if (entry.settings == version) return;
    entry.settings = version;
    btRigidBody& rb = *entry.rb;
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    int ours = kBody | kMoving;
    if (body.IsKinematic()) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        rb.setMassProps(0.0f, btVector3(0, 0, 0));
        rb.setActivationState(DISABLE_DEACTIVATION);
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
    } else {
        ours |= kDynamic;
        btVector3 inertia(0, 0, 0);
        const float mass = body.Mass();
        if (entry.compound->getNumChildShapes() > 0) {
            entry.compound->calculateLocalInertia(mass, inertia);
        } else {
            inertia = btVector3(0.4f, 0.4f, 0.4f) * mass;  // a unit sphere stands in for no shape
        }
        rb.setMassProps(mass, inertia);
        // Bullet's setActivationState does not leave DISABLE_DEACTIVATION, so a body that was
        // kinematic must be forced out of it or it would never sleep again.
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }
    // Comes after setMassProps, which turns on CF_STATIC_OBJECT for a mass of 0. Writing the whole
    // flag set removes it again, so a kinematic body does not count as static.
    rb.setCollisionFlags(flags);
    rb.setUserIndex2(entry.layer);
    // Drag 3 gives damping 3 / 4 = 0.75, and Bullet then leaves 1 - 0.75 = 0.25 of the speed after
    // one second, which is 1 / (1 + 3). Drag 0 gives no damping.
    rb.setUserIndex3(ours);
    // Drag d slows a body by the factor 1 / (1 + d) per second, as damping in 0..1.
    rb.setDamping(body.Drag() / (1.0f + body.Drag()), body.AngularDrag() / (1.0f + body.AngularDrag()));
    const FreezeAxes axes = body.Constraints();
    rb.setLinearFactor(btVector3(HasAxis(axes, FreezeAxes::PositionX) ? 0.0f : 1.0f,
                                 HasAxis(axes, FreezeAxes::PositionY) ? 0.0f : 1.0f,
                                 HasAxis(axes, FreezeAxes::PositionZ) ? 0.0f : 1.0f));
    rb.setAngularFactor(btVector3(HasAxis(axes, FreezeAxes::RotationX) ? 0.0f : 1.0f,
                                  HasAxis(axes, FreezeAxes::RotationY) ? 0.0f : 1.0f,
                                  HasAxis(axes, FreezeAxes::RotationZ) ? 0.0f : 1.0f));
    if (body.UseGravity()) {
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(ToBt(gravity_));
    } else {
        // Without this flag Bullet would give the body the world's gravity again whenever it is
        // added to the world, as RebuildBody and ReaddObject do.
        rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(btVector3(0, 0, 0));
    }
    float friction = 0.6f;
    float bounciness = 0.0f;
    // A Bullet body has one friction and one bounciness, so the first part speaks for the whole
    // compound. The preset values serve a body without parts.
    if (!entry.parts.empty()) {
        if (const ColliderEntry* first = FindCollider(entry.parts.front())) {
            friction = first->collider->Material().friction;
            bounciness = first->collider->Material().bounciness;
        }
    }
    rb.setFriction(friction);
    rb.setRestitution(bounciness);
    // Works out the world-space inertia from the mass properties and the current rotation, so it
    // follows both; RebuildBody sets the pose before it calls this method.
    rb.updateInertiaTensor();
}

void World::Sync() {
    // Cleared at the start, so a change marked while this runs is still pending afterwards.
    structureChanged_ = false;
    // Colliders first: they decide which bodies need a new compound.
    for (auto [seq, entryAt] : colliderOrder_.list) {
        ColliderEntry& entry = *entryAt;
        const Collider& collider = *entry.collider;
        // Read through the back-link: a Ref's count is an atomic, and this runs per collider per step.
        SceneObject* owner = detail::Lifecycle::OwnerOf(collider);
        if (owner == nullptr) continue;
        const Transform& t = owner->GetTransform();
        const std::uint64_t stamp = t.WorldStamp();
        const int layer = owner->Layer();
        bool rebuild = entry.dirty || !entry.built || entry.shapeVersion != collider.ShapeVersion() ||
                       entry.trigger != collider.IsTrigger() || layer != entry.layer;
        // Most colliders stand still: one stamp compare and they are done.
        if (!rebuild && !entry.recheckBody && stamp == entry.stamp) continue;
        entry.stamp = stamp;
        const glm::mat4 world = t.LocalToWorld();
        const bool moved = world != entry.world;
        // Reading the scale is skipped while the world matrix is the same, since the scale cannot
        // have changed without it.
        const glm::vec3 scale = moved || entry.dirty ? t.LossyScale() : entry.scale;
        Ref<SceneObject> parent = t.Parent();
        const bool reparented = parent.Get() != entry.parent.Get();
        if (reparented) entry.parent = std::move(parent);
        if (entry.dirty || entry.recheckBody || reparented) {
            // Joining or leaving a body: a body added or removed, or a new parent.
            const Ref<RigidBody> attached = collider.AttachedRigidBody();
            std::uint64_t body = 0;
            // A body that is inactive, or active but not registered here, counts as no body, and
            // the collider is treated as static. RegisterBody sets recheckBody on the colliders,
            // so they join once the body arrives.
            if (attached && attached->IsActiveAndEnabled()) body = PhysicsWorldAccess::Sequence(*attached);
            if (body != 0 && !bodies_.contains(body)) body = 0;
            if (body != entry.body) {
                // The old body still has this shape in its compound and must be rebuilt without
                // it.
                if (entry.inCompound) {
                    if (BodyEntry* old = FindBody(entry.body)) old->dirty = true;
                    entry.inCompound = false;
                }
                entry.body = body;
                rebuild = true;
            }
        }
        if (glm::any(glm::epsilonNotEqual(scale, entry.scale, 1e-6f))) rebuild = true;
        entry.world = world;
        entry.layer = layer;
        entry.dirty = false;
        entry.recheckBody = false;
        if (rebuild) {
            if (entry.inCompound) {
                // Marked here because BuildCollider returns early for an empty shape and would
                // then leave the body with the old one in its compound.
                if (BodyEntry* b = FindBody(entry.body)) b->dirty = true;
            }
            entry.scale = scale;
            BuildCollider(seq, entry);
            continue;
        }
        if (entry.inCompound) {
            // A part on a child object that moved against its body: the body is built again.
            if (BodyEntry* b = FindBody(entry.body); b != nullptr && b->body && detail::Lifecycle::OwnerOf(*b->body) != owner) {
                // Just parts on other objects are compared, since a collider on the body's own
                // object moves with it. The body may have moved too, so the relative poses are
                // compared and not the world poses.
                const btTransform now = RelativePose(entry, *b);
                // Two rows of the rotation are enough: the third is the cross product of the first
                // two and cannot change alone.
                if (!(now.getOrigin() - entry.relative.getOrigin()).fuzzyZero() ||
                    !(now.getBasis()[0] - entry.relative.getBasis()[0]).fuzzyZero() ||
                    !(now.getBasis()[1] - entry.relative.getBasis()[1]).fuzzyZero()) {
                    b->dirty = true;
                }
            }
            continue;
        }
        if (entry.object && moved) {
            entry.object->setWorldTransform(ShapePose(collider, PositionOf(world), t.Rotation(), entry.scale));
            // The bounds are refreshed by hand because the world is set not to update sleeping
            // objects, and a static collider is normally asleep.
            world_->updateSingleAabb(entry.object.get());
            if (entry.body == 0) WakeStatic(seq, *entry.object);
        }
    }
    for (auto [seq, entryAt] : bodyOrder_.list) {
        BodyEntry& entry = *entryAt;
        const RigidBody& body = *entry.body;
        SceneObject* owner = detail::Lifecycle::OwnerOf(body);
        if (owner == nullptr) continue;
        const Transform& t = owner->GetTransform();
        // The pose and scale last seen (or written back by the step) under this stamp are still
        // the transform's: a body that only moved by the simulation skips both reads.
        const std::uint64_t stamp = t.WorldStamp();
        const bool unchanged = entry.stampKnown && stamp == entry.stamp;
        if (owner->Layer() != entry.layer) {
            entry.layer = owner->Layer();
            entry.settings = 0xffffffffu;
            if (entry.rb) {
                ApplyBodySettings(entry);
                // The broadphase decided its pairs under the old layer, so the body is added again
                // after its new layer has been written to Bullet.
                ReaddObject(entry.rb.get());
            }
        }
        if (!unchanged) {
            const glm::vec3 scale = t.LossyScale();
            if (glm::any(glm::epsilonNotEqual(scale, entry.scale, 1e-6f))) {
                entry.scale = scale;
                entry.dirty = true;
            }
        }
        if (entry.dirty || !entry.rb) {
            // The rebuild takes pose and settings from the component itself, so the rest of the
            // loop is not needed. It also clears stampKnown, which makes the next Sync read the
            // transform once more.
            RebuildBody(seq, entry);
            continue;
        }
        // Runs before the stamp test because settings can change while the transform stands still.
        ApplyBodySettings(entry);
        if (unchanged) continue;
        entry.stamp = stamp;
        entry.stampKnown = true;
        const glm::mat4 world = t.LocalToWorld();
        if (world != entry.world) {
            const glm::vec3 com = body.CenterOfMass() * entry.scale;
            btTransform pose;
            pose.setIdentity();
            pose.setOrigin(ToBt(t.Position() + t.Rotation() * com));
            pose.setRotation(ToBt(t.Rotation()));
            entry.rb->setWorldTransform(pose);
            // A kinematic body keeps its old interpolation transform on purpose: Bullet derives
            // its velocity from the difference between the two poses, and that is how it pushes
            // what it touches.
            if (!body.IsKinematic()) {
                entry.rb->setInterpolationWorldTransform(pose);  // a teleport: no sweep from the old place
                entry.rb->activate(true);
            }
            world_->updateSingleAabb(entry.rb.get());
            entry.world = world;
        }
    }
    // Freed this late because the compounds that pointed at these shapes have been replaced in the
    // loop above.
    retired_.clear();
}

// Static colliders sleep: Bullet then neither refreshes their bounds every step nor tests them
// against sleeping bodies. One that was added or moved stays awake for the next step, so that
// its pairs with sleeping bodies are brought up to date as before.
void World::WakeStatic(std::uint64_t seq, btCollisionObject& object) {
    if (object.getActivationState() != ACTIVE_TAG) object.forceActivationState(ACTIVE_TAG);
    awakeStatics_.push_back(seq);
}

void World::SleepStatics() {
    // Entries are looked up again by sequence, since a collider may have been unregistered or
    // rebuilt after it was listed. One that has joined a body is passed over, as its object has to
    // stay awake. A sequence listed twice is merely put to sleep twice.
    for (const std::uint64_t seq : awakeStatics_) {
        auto it = colliders_.find(seq);
        if (it == colliders_.end() || !it->second.object || it->second.body != 0) continue;
        it->second.object->forceActivationState(ISLAND_SLEEPING);
    }
    awakeStatics_.clear();
}

// ---- debug ----------------------------------------------------------------------------------

void World::DrawDebug(DebugOverlay& overlay) {
    // Draws from the components and not from the Bullet shapes, so a registered collider shows at
    // its current transform even before Sync has built it.
    if (!debugDraw) return;
    for (const auto& [seq, entry] : colliders_) {
        const Collider& c = *entry.collider;
        if (!c.Owner()) continue;
        const Transform& t = c.GetTransform();
        const glm::vec3 scale = t.LossyScale();
        const glm::vec3 center = t.TransformPoint(LocalCenter(c));
        DebugOverlay::Shape shape;
        shape.text = c.IsTrigger() ? "trigger" : "collider";
        shape.a = center;
        shape.rotation = t.Rotation();
        switch (c.GetKind()) {
            case Collider::Kind::Box:
                shape.kind = DebugOverlay::ShapeKind::Box;
                // Bullet-style half sizes, made positive for mirrored objects: size (2, 1, 4) with
                // scale (1, -3, 0.5) gives (2, 3, 2) * 0.5 = (1, 1.5, 1).
                shape.size = glm::abs(static_cast<const BoxCollider&>(c).Size() * scale) * 0.5f;
                break;
            case Collider::Kind::Sphere:
                shape.kind = DebugOverlay::ShapeKind::Sphere;
                // A sphere cannot be stretched, so the largest scale decides: radius 0.5 with
                // scale (1, 2, 3) is drawn with radius 1.5.
                shape.radius = static_cast<const SphereCollider&>(c).Radius() *
                               std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
                break;
            case Collider::Kind::Capsule: {
                const auto& cap = static_cast<const CapsuleCollider&>(c);
                glm::vec3 axis(0.0f);
                axis[cap.Direction()] = 1.0f;
                const float along = std::abs(scale[cap.Direction()]);
                float across = 0.0f;
                for (int i = 0; i < 3; ++i) {
                    if (i != cap.Direction()) across = std::max(across, std::abs(scale[i]));
                }
                shape.kind = DebugOverlay::ShapeKind::Capsule;
                shape.radius = cap.Radius() * across;
                // Half the distance between the centres of the two round ends. Height 2 and radius
                // 0.5 at scale 1 give 2 * 0.5 - 0.5 = 0.5; height 1 and radius 1 would give -0.5,
                // which is held at 0 and leaves a sphere.
                const float half = std::max(0.0f, cap.Height() * along * 0.5f - shape.radius);
                const glm::vec3 dir = t.Rotation() * axis;
                shape.a = center - dir * half;
                shape.b = center + dir * half;
                break;
            }
            case Collider::Kind::Mesh: {
                const Bounds b = c.WorldBounds();
                shape.kind = DebugOverlay::ShapeKind::Box;
                shape.a = b.center;
                shape.size = b.extents;
                // The bounds are already aligned to the world axes, so the object's rotation set
                // above must be undone.
                shape.rotation = glm::quat(1, 0, 0, 0);
                shape.text += " mesh";
                break;
            }
        }
        overlay.AddShape(std::move(shape));
    }
    for (const ContactPoint& p : pairs_.contacts) {
        DebugOverlay::Shape shape;
        shape.kind = DebugOverlay::ShapeKind::Point;
        shape.a = p.point;
        // For a point shape, b holds the contact normal, a direction and not a second position.
        shape.b = p.normal;
        shape.text = "contact";
        overlay.AddShape(std::move(shape));
    }
    for (const auto& [from, to] : debugRays) {
        DebugOverlay::Shape shape;
        shape.kind = DebugOverlay::ShapeKind::Line;
        shape.a = from;
        shape.b = to;
        shape.text = "ray";
        overlay.AddShape(std::move(shape));
    }
    debugRays.clear();  // drawn once
}

}  // namespace engine::physics
