#pragma once

// The client's Bullet world behind the physics components and queries. Internal: Bullet's
// types stay out of the public headers.

#include <engine/core/DebugOverlay.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
#include <engine/physics/RigidBody.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace engine {

/// The world's door into the components' private state.
class PhysicsWorldAccess final {
public:
    static std::uint64_t& Sequence(Collider& c) noexcept { return c.sequence_; }
    static std::uint64_t& Sequence(RigidBody& b) noexcept { return b.sequence_; }
    static std::uint64_t Sequence(const RigidBody& b) noexcept { return b.sequence_; }
    static glm::vec3& StoredVelocity(RigidBody& b) noexcept { return b.velocity_; }
    static glm::vec3& StoredAngularVelocity(RigidBody& b) noexcept { return b.angularVelocity_; }
    static std::uint32_t SettingsVersion(const RigidBody& b) noexcept { return b.settingsVersion_; }
};

namespace physics {

inline btVector3 ToBt(glm::vec3 v) { return {v.x, v.y, v.z}; }
inline glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat ToGlm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

/// A collider's shape at one scale, with the triangle storage a mesh shape points into.
struct ShapeHolder {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    bool concave = false;
};

/// The collider's shape scaled by `scale`, around the collider's centre; nothing for an empty
/// mesh. `forceConvex` makes a mesh its hull.
std::unique_ptr<ShapeHolder> BuildShape(const Collider& collider, glm::vec3 scale, bool forceConvex);
/// The collider's centre in its object's local space.
glm::vec3 LocalCenter(const Collider& collider);
/// The world pose of the collider's shape for the object placed at (position, rotation, scale).
btTransform ShapePose(const Collider& collider, glm::vec3 position, glm::quat rotation, glm::vec3 scale);

// Bits of btCollisionObject::getUserIndex3(); userIndex is the collider (or body) sequence,
// userIndex2 the layer.
enum ObjectFlags : int {
    kTrigger = 1,
    kMoving = 2,    // has a body: its own, or the body it follows
    kDynamic = 4,   // a dynamic body
    kBody = 8,      // the compound of a body; children are colliders
};

struct ColliderEntry {
    Ref<Collider> collider;
    std::unique_ptr<ShapeHolder> shape;
    std::unique_ptr<btCollisionObject> object;  // standalone; empty inside a body's compound
    std::uint64_t body = 0;                     // attached body sequence, 0 = static
    bool inCompound = false;
    btTransform relative = btTransform::getIdentity();  // its place in the body's compound
    bool built = false;
    bool dirty = true;
    bool recheckBody = false;  // a body joined: the one it belongs to may have changed
    glm::mat4 world{1.0f};
    glm::vec3 scale{1.0f};
    Ref<SceneObject> parent;  // to tell a re-parenting that left the pose as it was
    std::uint64_t stamp = 0;  // the transform's world stamp when last synced
    int layer = 0;
    std::uint32_t shapeVersion = 0;
    bool trigger = false;
};

struct BodyEntry {
    Ref<RigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rb;
    std::vector<std::uint64_t> parts;  // collider sequences, by compound child index
    // The entries of `parts`, rebuilt with them: a part leaves only through a rebuild.
    std::vector<ColliderEntry*> partEntries;
    bool dirty = true;
    std::uint32_t settings = 0xffffffffu;
    glm::mat4 world{1.0f};  // the pose last written or read, to tell a teleport
    std::uint64_t stamp = 0;  // the transform's world stamp `world` (and `scale`) belong to
    bool stampKnown = false;
    glm::vec3 velocityBefore{0.0f};  // at the start of the step, for the hooks
    glm::vec3 scale{1.0f};
    int layer = 0;
};

struct PairKey {
    std::uint64_t a = 0;  // the lower sequence
    std::uint64_t b = 0;
    bool trigger = false;
    friend auto operator<=>(const PairKey&, const PairKey&) = default;
};

/// Two colliders touching at one step; their contact points (seen from a) are a range of the
/// owning set's flat contact buffer.
struct PairRecord {
    PairKey key;
    Ref<Collider> a;
    Ref<Collider> b;
    Ref<RigidBody> bodyA;  // as attached when the pair was seen
    Ref<RigidBody> bodyB;
    glm::vec3 impulse{0.0f};  // on a
    glm::vec3 velocityA{0.0f};  // the bodies' velocities before the step they were seen at
    glm::vec3 velocityB{0.0f};
    std::uint64_t bodiesVersion = 0;  // the world's velocity version the velocities belong to
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t order = 0;  // when first seen, while collecting
    bool ended = false;  // handed to the pending exits (its collider left)
};

/// Pairs and their contacts in two flat arrays, reused from step to step so that collecting
/// and diffing them allocates nothing once warm.
struct PairSet {
    std::vector<PairRecord> pairs;
    std::vector<ContactPoint> contacts;
    std::vector<glm::vec3> impulses;  // per contact, while collecting
    void Clear() {
        pairs.clear();
        contacts.clear();
        impulses.clear();
    }
};

class World final {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    void Register(Collider& collider);
    void Unregister(Collider& collider);
    void RegisterBody(RigidBody& body);
    void UnregisterBody(RigidBody& body);
    void MarkDirty(Collider& collider);
    void MarkBodyDirty(RigidBody& body);
    /// Brings Bullet in line with the components and transforms.
    void Sync();
    void SyncIfStructureChanged() {
        if (structureChanged_) Sync();
    }
    /// One fixed step: sync, simulate, write back, hooks.
    void Step(float dt);

    [[nodiscard]] btCollisionWorld& Bullet() noexcept { return *world_; }
    [[nodiscard]] const ColliderEntry* FindCollider(std::uint64_t sequence) const;
    [[nodiscard]] BodyEntry* FindBody(std::uint64_t sequence);
    [[nodiscard]] const BodyEntry* FindBody(std::uint64_t sequence) const;
    [[nodiscard]] btRigidBody* BulletBody(const RigidBody& body);
    /// The body a collider moves with, as the world last saw it (its own look-up for a collider
    /// that left the world).
    [[nodiscard]] Ref<RigidBody> BodyOf(const Collider& collider) const;
    /// The body's velocity at the start of the last step (before contacts were solved).
    [[nodiscard]] glm::vec3 VelocityBeforeStep(const RigidBody& body) const;
    /// The collider an object (and compound child) stands for; empty when unknown.
    [[nodiscard]] Ref<Collider> ColliderOf(const btCollisionObject* object, int childIndex) const;
    /// The entry's own reference, valid until the collider leaves the world; for the step's
    /// walks, which copy it only into the pairs they keep.
    [[nodiscard]] const Ref<Collider>* ColliderRefOf(const btCollisionObject* object, int childIndex) const;
    [[nodiscard]] std::size_t ColliderCount() const noexcept { return colliders_.size(); }
    [[nodiscard]] std::size_t BodyCount() const noexcept { return bodies_.size(); }

    void SetIgnored(const Collider& a, const Collider& b, bool ignore);
    [[nodiscard]] bool IsIgnored(std::uint64_t a, std::uint64_t b) const;
    void SetLayerIgnored(int a, int b, bool ignore);
    [[nodiscard]] bool LayersTouch(int a, int b) const noexcept {
        return a >= 0 && a < 32 && b >= 0 && b < 32 && (matrix_[static_cast<std::size_t>(a)] & (1u << b)) != 0;
    }
    [[nodiscard]] std::uint32_t LayerRow(int layer) const noexcept {
        return layer >= 0 && layer < 32 ? matrix_[static_cast<std::size_t>(layer)] : 0u;
    }
    /// Whether two world objects may form a pair (layers, bodies, ignored pairs).
    [[nodiscard]] bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const;

    void SetGravity(glm::vec3 gravity);
    [[nodiscard]] glm::vec3 Gravity() const noexcept { return gravity_; }

    bool debugDraw = false;
    std::vector<std::pair<glm::vec3, glm::vec3>> debugRays;
    /// Records colliders, the last step's contacts and the rays since the last pass (then forgets them).
    void DrawDebug(DebugOverlay& overlay);

private:
    void BuildCollider(std::uint64_t sequence, ColliderEntry& entry);
    void MakeStandalone(std::uint64_t sequence, ColliderEntry& entry);
    [[nodiscard]] btTransform RelativePose(const ColliderEntry& entry, const BodyEntry& body) const;
    void RemoveStandalone(ColliderEntry& entry);
    void RebuildBody(std::uint64_t sequence, BodyEntry& entry);
    void ApplyBodySettings(BodyEntry& entry);
    void ReaddObject(btCollisionObject* object);
    void WakeStatic(std::uint64_t sequence, btCollisionObject& object);
    void SleepStatics();
    void EndPairsOf(std::uint64_t sequence);
    void CollectPairs(PairSet& pairs);
    void DeliverHooks();
    void FillCollision(const PairSet& set, const PairRecord& pair, bool flip);
    [[nodiscard]] const BodyEntry* BodyEntryOf(const btCollisionObject* object) const;

    std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btOverlapFilterCallback> filter_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;

    /// The entries of a map in sequence order, for the walks of every step: a vector reads
    /// faster than the map's tree, whose nodes keep the entries in place.
    template <class Entry>
    struct StepOrder {
        std::vector<std::pair<std::uint64_t, Entry*>> list;
        void Add(std::uint64_t seq, Entry& entry) {
            auto at = std::lower_bound(list.begin(), list.end(), seq, [](const auto& e, std::uint64_t s) { return e.first < s; });
            list.insert(at, {seq, &entry});
        }
        void Remove(std::uint64_t seq) {
            auto at = std::lower_bound(list.begin(), list.end(), seq, [](const auto& e, std::uint64_t s) { return e.first < s; });
            if (at != list.end() && at->first == seq) list.erase(at);
        }
    };

    std::map<std::uint64_t, ColliderEntry> colliders_;
    StepOrder<ColliderEntry> colliderOrder_;
    // Shapes replaced during a sync stay alive until the bodies that point at them are rebuilt.
    std::vector<std::unique_ptr<ShapeHolder>> retired_;
    std::map<std::uint64_t, BodyEntry> bodies_;
    StepOrder<BodyEntry> bodyOrder_;
    struct BodySlot {
        std::uint64_t sequence = 0;
        BodyEntry* entry = nullptr;
    };
    mutable std::array<BodySlot, 512> bodySlots_{};  // FindBody's last answers, by sequence
    std::set<std::pair<std::uint64_t, std::uint64_t>> ignored_;
    std::array<std::uint32_t, 32> matrix_{};
    PairSet pairs_;         // the last step's pairs, sorted by key
    PairSet collected_;     // this step's while collecting and diffing; then the step before's
    PairSet pendingExits_;  // pairs of colliders that left since the last step, in leaving order
    PairSet delivering_;    // the pending exits being delivered now
    PairSet raw_;           // the contacts and impulses of rawPairs_, before sorting and merging
    /// A pair as met in the manifolds: the entries' own references, valid while the pairs are
    /// collected (nothing joins or leaves then).
    struct RawPair {
        PairKey key;
        const Ref<Collider>* a = nullptr;
        const Ref<Collider>* b = nullptr;
        const BodyEntry* bodyA = nullptr;
        const BodyEntry* bodyB = nullptr;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    std::vector<RawPair> rawPairs_;
    struct SortItem {
        PairKey key;
        std::uint32_t index = 0;
    };
    struct HookEvent {
        int phase = 0;
        PairKey key;
        const PairSet* set = nullptr;
        std::uint32_t index = 0;
        std::uint32_t order = 0;
    };
    std::vector<HookEvent> events_;
    std::vector<HookEvent> ordered_;  // events_ in delivery order
    std::vector<SortItem> sortScratch_;
    std::vector<Ref<Component>> receivers_;
    Collision collision_;
    std::uint64_t velocityVersion_ = 1;  // changes with each step and whenever a body joins or leaves
    std::vector<std::uint64_t> awakeStatics_;  // static colliders to put to sleep after the next step
    glm::vec3 gravity_{0.0f, -9.81f, 0.0f};
    std::uint64_t nextSequence_ = 1;
    bool structureChanged_ = false;
    bool stepping_ = false;
};

/// This thread's client's world, made on first use; nullptr without a client.
World* CurrentWorld();
/// The world when it exists already; nullptr otherwise (no world is made).
World* ExistingWorld();

}  // namespace physics
}  // namespace engine
