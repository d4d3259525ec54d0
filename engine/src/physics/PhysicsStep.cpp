// The world's step: the simulation, the dynamic bodies' poses written back, the contact pairs
// collected and diffed against the last step's, and the hooks delivered in their fixed order.
#include "physics/PhysicsWorld.h"
#include "core/ClientState.h"

#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

#include <algorithm>
#include <array>

namespace engine::physics {
namespace {

constexpr float kContactSlop = 0.01f;  // contacts this close count as touching

}  // namespace

void World::Step(float dt) {
    if (stepping_ || !(dt > 0.0f)) return;
    stepping_ = true;
    Sync();
    ++velocityVersion_;
    for (const auto& slot : bodyOrder_.list) {
        BodyEntry& entry = *slot.second;
        entry.velocityBefore = entry.rb ? ToGlm(entry.rb->getLinearVelocity()) : glm::vec3(0.0f);
        if (entry.rb) {
            // A body that cannot turn and does not turn goes without the gyroscopic term: for a
            // zero spin the library's term is a zero vector, so it costs a solve and adds nothing.
            btRigidBody& rb = *entry.rb;
            const bool idle = rb.getAngularFactor().isZero() && rb.getAngularVelocity().isZero();
            const int flags = rb.getFlags();
            const int want = idle ? flags & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY : flags | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
            if (want != flags) rb.setFlags(want);
        }
    }
    world_->stepSimulation(dt, 0, dt);
    SleepStatics();
    // Dynamic bodies write their pose back, in creation order.
    for (const auto& slot : bodyOrder_.list) {
        BodyEntry& entry = *slot.second;
        if (!entry.rb || entry.body->IsKinematic() || !entry.rb->isActive()) continue;
        SceneObject* owner = detail::Lifecycle::OwnerOf(*entry.body);  // no Ref: its count is atomic
        if (owner == nullptr) continue;
        const btTransform& pose = entry.rb->getWorldTransform();
        const glm::quat rotation = glm::normalize(ToGlm(pose.getRotation()));
        const glm::vec3 com = entry.body->CenterOfMass() * entry.scale;
        Transform& t = owner->GetTransform();
        const std::uint64_t before = t.WorldStamp();
        t.SetPositionAndRotation(ToGlm(pose.getOrigin()) - rotation * com, rotation);
        entry.world = t.LocalToWorld();
        // The next sync need not read again what was just written: the body and the parts on its
        // own object that were up to date take the new pose under the new stamp. Anything else
        // (a part on a child object, a stale entry) is looked at as before.
        const std::uint64_t after = t.WorldStamp();
        const bool current = entry.stampKnown && entry.stamp == before;
        entry.stamp = after;
        entry.stampKnown = current;
        if (!current) continue;
        for (ColliderEntry* part : entry.partEntries) {
            if (part == nullptr || part->stamp != before || detail::Lifecycle::OwnerOf(*part->collider) != owner) continue;
            part->stamp = after;
            part->world = entry.world;
        }
    }
    CollectPairs(collected_);
    DeliverHooks();
    stepping_ = false;
}

void World::CollectPairs(PairSet& out) {
    out.Clear();
    raw_.Clear();
    // Only a body of several parts needs each point's child index to name the collider.
    auto single = [](const btCollisionObject* o) {
        if ((o->getUserIndex3() & kBody) == 0) return true;
        const auto* body = static_cast<const BodyEntry*>(o->getUserPointer());
        return body == nullptr || body->parts.size() <= 1;
    };
    const int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const bool trigger = ((o0->getUserIndex3() | o1->getUserIndex3()) & kTrigger) != 0;
        const bool single0 = single(o0);
        const bool single1 = single(o1);
        const Ref<Collider>* c0 = nullptr;
        const Ref<Collider>* c1 = nullptr;
        const BodyEntry* b0 = nullptr;
        const BodyEntry* b1 = nullptr;
        bool bodiesKnown = false;
        for (int j = 0; j < n; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > (trigger ? 0.0f : kContactSlop)) continue;
            if (!single0 || c0 == nullptr) c0 = ColliderRefOf(o0, pt.m_index0);
            if (!single1 || c1 == nullptr) c1 = ColliderRefOf(o1, pt.m_index1);
            if (c0 == nullptr || c1 == nullptr || c0->Get() == c1->Get()) continue;
            const std::uint64_t s0 = (*c0)->Sequence();
            const std::uint64_t s1 = (*c1)->Sequence();
            if (IsIgnored(s0, s1)) continue;
            const bool swapped = s1 < s0;
            const PairKey key{std::min(s0, s1), std::max(s0, s1), trigger};
            // Points of one pair come together; a pair met again later is merged below.
            if (rawPairs_.empty() || rawPairs_.back().key != key) {
                if (!bodiesKnown) {
                    b0 = BodyEntryOf(o0);
                    b1 = BodyEntryOf(o1);
                    bodiesKnown = true;
                }
                RawPair& r = rawPairs_.emplace_back();
                r.key = key;
                r.a = swapped ? c1 : c0;
                r.b = swapped ? c0 : c1;
                r.bodyA = swapped ? b1 : b0;
                r.bodyB = swapped ? b0 : b1;
                r.first = static_cast<std::uint32_t>(raw_.contacts.size());
            }
            if (trigger) continue;
            // normalWorldOnB points from body1 to body0.
            const glm::vec3 normal = ToGlm(pt.m_normalWorldOnB) * (swapped ? -1.0f : 1.0f);
            const glm::vec3 point = swapped ? ToGlm(pt.getPositionWorldOnA()) : ToGlm(pt.getPositionWorldOnB());
            raw_.contacts.push_back({point, normal, pt.getDistance()});
            raw_.impulses.push_back(normal * pt.getAppliedImpulse());
            rawPairs_.back().count++;
        }
    }
    // Sorted by key, each pair once: its first sighting names the sides, its points follow in
    // the order met. The sort moves small items (key and place) rather than the records.
    const std::size_t count = rawPairs_.size();
    sortScratch_.resize(count);
    for (std::size_t i = 0; i < count; ++i) sortScratch_[i] = {rawPairs_[i].key, static_cast<std::uint32_t>(i)};
    std::sort(sortScratch_.begin(), sortScratch_.end(), [](const SortItem& x, const SortItem& y) {
        return x.key != y.key ? x.key < y.key : x.index < y.index;
    });
    for (std::size_t i = 0; i < count;) {
        const std::uint32_t headIndex = sortScratch_[i].index;
        const RawPair& head = rawPairs_[headIndex];
        const PairKey key = head.key;
        PairRecord& merged = out.pairs.emplace_back();
        merged.key = key;
        merged.a = *head.a;
        merged.b = *head.b;
        if (head.bodyA != nullptr) {
            merged.bodyA = head.bodyA->body;
            merged.velocityA = head.bodyA->velocityBefore;
        }
        if (head.bodyB != nullptr) {
            merged.bodyB = head.bodyB->body;
            merged.velocityB = head.bodyB->velocityBefore;
        }
        merged.bodiesVersion = velocityVersion_;
        merged.order = headIndex;
        merged.first = static_cast<std::uint32_t>(out.contacts.size());
        for (; i < count && sortScratch_[i].key == key; ++i) {
            const RawPair& r = rawPairs_[sortScratch_[i].index];
            for (std::uint32_t k = r.first; k < r.first + r.count; ++k) {
                out.contacts.push_back(raw_.contacts[k]);
                merged.impulse += raw_.impulses[k];
            }
        }
        merged.count = static_cast<std::uint32_t>(out.contacts.size()) - merged.first;
    }
    rawPairs_.clear();
    raw_.Clear();
}

namespace {

bool AnyWants(const std::vector<Ref<Component>>& components, ContactHooks::Hook hook) {
    return std::any_of(components.begin(), components.end(),
                       [hook](const Ref<Component>& c) { return c && ContactHooks::Wants(*c, hook); });
}

// The components a side's hooks go to: its object's, then its body's object's; none when no
// one there takes this hook, which is most pairs (a floor, a walker's capsule).
void CollectReceivers(const Collider& collider, const Ref<RigidBody>& body, ContactHooks::Hook hook,
                      std::vector<Ref<Component>>& out) {
    out.clear();
    const SceneObject* owner = detail::Lifecycle::OwnerOf(collider);
    if (owner == nullptr) return;
    const SceneObject* bodyOwner = body ? detail::Lifecycle::OwnerOf(*body) : nullptr;
    if (bodyOwner == owner) bodyOwner = nullptr;
    const std::vector<Ref<Component>>& own = owner->Components();
    if (!AnyWants(own, hook) && (bodyOwner == nullptr || !AnyWants(bodyOwner->Components(), hook))) return;
    out.insert(out.end(), own.begin(), own.end());
    if (bodyOwner != nullptr) {
        const std::vector<Ref<Component>>& more = bodyOwner->Components();
        out.insert(out.end(), more.begin(), more.end());
    }
}

enum Phase : int { kExit = 0, kEnter = 1, kStay = 2 };

ContactHooks::Hook HookOf(bool trigger, int phase) {
    switch (phase) {
        case kExit: return trigger ? ContactHooks::kTriggerExit : ContactHooks::kCollisionExit;
        case kEnter: return trigger ? ContactHooks::kTriggerEnter : ContactHooks::kCollisionEnter;
        default: return trigger ? ContactHooks::kTriggerStay : ContactHooks::kCollisionStay;
    }
}

}  // namespace

void World::FillCollision(const PairSet& set, const PairRecord& pair, bool flip) {
    Collision& c = collision_;
    c.thisCollider = flip ? pair.b : pair.a;
    c.collider = flip ? pair.a : pair.b;
    c.rigidBody = flip ? pair.bodyA : pair.bodyB;
    c.impulse = flip ? -pair.impulse : pair.impulse;
    c.contacts.assign(set.contacts.begin() + pair.first, set.contacts.begin() + pair.first + pair.count);
    if (flip) {
        for (ContactPoint& p : c.contacts) p.normal = -p.normal;
    }
    const Ref<RigidBody>& mine = flip ? pair.bodyB : pair.bodyA;
    glm::vec3 va{0.0f};
    glm::vec3 vb{0.0f};
    if (pair.bodiesVersion == velocityVersion_) {
        // Seen at this step with the same bodies: what a look-up would answer.
        va = flip ? pair.velocityB : pair.velocityA;
        vb = flip ? pair.velocityA : pair.velocityB;
    } else {
        va = mine ? VelocityBeforeStep(*mine) : glm::vec3(0.0f);
        vb = c.rigidBody ? VelocityBeforeStep(*c.rigidBody) : glm::vec3(0.0f);
    }
    c.relativeVelocity = va - vb;
}

void World::DeliverHooks() {
    // Exits of colliders that leave during these hooks wait for the next step.
    std::swap(delivering_, pendingExits_);
    pendingExits_.Clear();
    std::swap(pairs_, collected_);
    const PairSet& before = collected_;
    const PairSet& now = pairs_;
    events_.clear();
    std::uint32_t order = 0;
    for (std::uint32_t i = 0; i < delivering_.pairs.size(); ++i) {
        events_.push_back({kExit, delivering_.pairs[i].key, &delivering_, i, order++});
    }
    // Both sets are sorted by key: one walk finds the pairs that ended, one those that began.
    std::size_t j = 0;
    for (std::uint32_t i = 0; i < before.pairs.size(); ++i) {
        const PairRecord& p = before.pairs[i];
        if (p.ended) continue;
        while (j < now.pairs.size() && now.pairs[j].key < p.key) ++j;
        if (j == now.pairs.size() || now.pairs[j].key != p.key) events_.push_back({kExit, p.key, &before, i, order++});
    }
    j = 0;
    for (std::uint32_t i = 0; i < now.pairs.size(); ++i) {
        const PairKey& key = now.pairs[i].key;
        while (j < before.pairs.size() && before.pairs[j].key < key) ++j;
        const bool stays = j < before.pairs.size() && before.pairs[j].key == key && !before.pairs[j].ended;
        events_.push_back({stays ? kStay : kEnter, key, &now, i, order++});
    }
    // Fixed order: triggers before collisions; within each, exits, enters, stays; then pairs
    // by creation order of their colliders, the older collider's side first.
    const auto byKey = [](const HookEvent& x, const HookEvent& y) {
        if (x.key.a != y.key.a) return x.key.a < y.key.a;
        if (x.key.b != y.key.b) return x.key.b < y.key.b;
        return x.order < y.order;
    };
    // The walks above made each group (kind and phase) in key order already, but for the exits
    // of colliders that left (in leaving order): the events are spread into their groups, and a
    // group is sorted only when it is not in order yet.
    auto group = [](const HookEvent& e) { return (e.key.trigger ? 0 : 3) + e.phase; };
    std::array<std::uint32_t, 7> starts{};
    for (const HookEvent& e : events_) ++starts[static_cast<std::size_t>(group(e)) + 1];
    for (std::size_t g = 1; g < starts.size(); ++g) starts[g] += starts[g - 1];
    ordered_.resize(events_.size());
    std::array<std::uint32_t, 6> next{};
    std::copy(starts.begin(), starts.end() - 1, next.begin());
    for (const HookEvent& e : events_) ordered_[next[static_cast<std::size_t>(group(e))]++] = e;
    for (std::size_t g = 0; g + 1 < starts.size(); ++g) {
        const auto from = ordered_.begin() + starts[g];
        const auto to = ordered_.begin() + starts[g + 1];
        if (!std::is_sorted(from, to, byKey)) std::sort(from, to, byKey);
    }
    for (const HookEvent& e : ordered_) {
        // Records are never moved while hooks run: a collider leaving only marks its pairs.
        const PairRecord& pair = e.set->pairs[e.index];
        for (int side = 0; side < 2; ++side) {
            const Ref<Collider>& self = side == 0 ? pair.a : pair.b;
            const Ref<Collider>& other = side == 0 ? pair.b : pair.a;
            if (self.IsNull() || other.IsNull()) continue;
            CollectReceivers(*self, side == 0 ? pair.bodyA : pair.bodyB, HookOf(e.key.trigger, e.phase), receivers_);
            if (receivers_.empty()) continue;
            if (e.key.trigger) {
                for (std::size_t r = 0; r < receivers_.size(); ++r) {
                    const Ref<Component>& receiver = receivers_[r];
                    if (!receiver) continue;
                    switch (e.phase) {
                        case kExit: ContactHooks::TriggerExit(*receiver, *other); break;
                        case kEnter: ContactHooks::TriggerEnter(*receiver, *other); break;
                        default: ContactHooks::TriggerStay(*receiver, *other); break;
                    }
                }
            } else {
                FillCollision(*e.set, pair, side == 1);
                for (std::size_t r = 0; r < receivers_.size(); ++r) {
                    const Ref<Component>& receiver = receivers_[r];
                    if (!receiver) continue;
                    switch (e.phase) {
                        case kExit: ContactHooks::CollisionExit(*receiver, collision_); break;
                        case kEnter: ContactHooks::CollisionEnter(*receiver, collision_); break;
                        default: ContactHooks::CollisionStay(*receiver, collision_); break;
                    }
                }
            }
        }
    }
    // Nothing delivered stays held.
    receivers_.clear();
    collision_.thisCollider = {};
    collision_.collider = {};
    collision_.rigidBody = {};
    collision_.contacts.clear();
    events_.clear();
    ordered_.clear();
    collected_.Clear();
    delivering_.Clear();
}

}  // namespace engine::physics
