/*
 * Watches one object in a networked character's hierarchy and, on the client that controls the
 * character's view, sends its changes to the others as buffered calls. Creation finds the view and
 * builds the child paths; the activate, deactivate and destroy steps then send the parent's path
 * plus this object's index. Changes among direct children take another route: they are gathered
 * into one delayed report that compares the current children with the stored list. The two routes
 * meet at removal, where a child stays silent if its parent reports for it.
 */
#include <game/multiplayer/Objects/SyncObject.h>

#include <game/multiplayer/Core/StaticMethods.h>

#include <character/Item.h>
#include <character/ItemManager.h>

#include <base/Log.h>
#include <base/Text.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <algorithm>
#include <string_view>

namespace game {

namespace {

constexpr const char* kContext = "SyncObject";

}  // namespace

// The view is not handed over, so creation looks it up for the new child. Child mirroring starts
// off, which means an object below such a child has to report its own removal.
SyncObject::SyncObject(const Inherited& from)
    : syncImmediateChildren(false), isLeftHanded(from.isLeftHanded), isWeaponHolder(from.isWeaponHolder),
      debugging(from.debugging) {}

// Only the settings are stored; the paths, the child list and the remembered index are worked out
// at run time.
void SyncObject::Serialize(engine::Archive& a) {
    a.Field("view", view);
    a.Field("syncEnable", syncEnable);
    a.Field("syncDisable", syncDisable);
    a.Field("syncDestroy", syncDestroy);
    a.Field("syncImmediateChildren", syncImmediateChildren);
    a.Field("isLeftHanded", isLeftHanded);
    a.Field("isWeaponHolder", isWeaponHolder);
    a.Field("debugging", debugging);
}

bool SyncObject::OwnedHere() const { return view && view->OwnedHere(); }

void SyncObject::Trace(const char* line) const {
    if (debugging) base::Log::Info(kContext, line);
}

// The live index counts while there is a parent; after detachment the last remembered one is used,
// or -1 if none was ever taken.
int SyncObject::OwnSiblingIndex() const {
    const engine::Ref<engine::SceneObject> self = Owner();
    return self && self->GetTransform().Parent() ? static_cast<int>(self->GetTransform().SiblingIndex()) : siblingIndex_;
}

// Without a parent `toParentTree` is left empty, and the activate, deactivate and destroy steps
// take that as nothing to send.
void SyncObject::BuildPaths() {
    const engine::Ref<engine::SceneObject> self = Owner();
    const engine::Ref<engine::SceneObject> root = view ? view->Owner() : nullptr;
    if (!self || !root) return;
    const engine::Ref<engine::SceneObject> parent = self->GetTransform().Parent();
    toParentTree = parent ? StaticMethods::BuildChildTree(root, parent, debugging) : std::vector<int>{};
    treeToThis = StaticMethods::BuildChildTree(root, self, debugging);
    siblingIndex_ = OwnSiblingIndex();
}

void SyncObject::OnCreate() {
    if (!view) view = netplay::Network::ViewOf(*this);
    // Has to follow the view lookup, because ownership is read from the view. On a copy the paths
    // stay unbuilt, so the emptiness checks keep it silent as well.
    if (OwnedHere()) BuildPaths();
}

void SyncObject::OnActivate() {
    // The object is named by its parent's path and a one-entry index list: a third child sends
    // {2}.
    if (!syncEnable || toParentTree.empty() || !OwnedHere()) return;
    Trace("ENABLE MESSAGE SENT");
    (void)view->Rpc("NetworkSetActive", net::room::Target::OthersBuffered, toParentTree,
                    std::vector<int>{OwnSiblingIndex()}, true);
}

bool SyncObject::Dying() const {
    const engine::Ref<engine::SceneObject> self = Owner();
    return !self || self->IsPendingDestroy() || self->IsDestroyed();
}

bool SyncObject::ParentReportsChildren() const {
    const engine::Ref<engine::SceneObject> self = Owner();
    const engine::Ref<engine::SceneObject> parent = self ? self->GetTransform().Parent() : nullptr;
    const engine::Ref<SyncObject> mirror = parent ? parent->Get<SyncObject>() : nullptr;
    return mirror && mirror->syncImmediateChildren && mirror->OwnedHere();
}

void SyncObject::OnDeactivate() {
    // Done before the `Dying` check so that an object on its way out also refreshes its index
    // while its parent can still be reached.
    if (const auto self = Owner(); self && self->GetTransform().Parent()) siblingIndex_ = OwnSiblingIndex();
    // Siblings going in the same frame shift indices; the destroy report names this object.
    if (Dying()) return;
    if (!syncDisable || toParentTree.empty() || !OwnedHere()) return;
    Trace("DISABLE MESSAGE SENT");
    (void)view->Rpc("NetworkSetActive", net::room::Target::OthersBuffered, toParentTree,
                    std::vector<int>{OwnSiblingIndex()}, false);
}

void SyncObject::OnDestroyed() {
    if (!syncDestroy || toParentTree.empty() || !OwnedHere()) return;
    // A parent that mirrors its children reports this removal with the indices before the
    // frame's removals; a second report by index would take a sibling on the others.
    if (ParentReportsChildren()) return;
    Trace("DESTROY MESSAGE SENT");
    (void)view->Rpc("Item_NetworkDestroy", net::room::Target::OthersBuffered, toParentTree,
                    std::vector<int>{OwnSiblingIndex()});
}

bool SyncObject::IsInChildrenStatsList(const engine::Ref<engine::SceneObject>& object) const {
    return std::any_of(children.begin(), children.end(), [&object](const ChildrenStates& c) {
        return c.gameObject && object && c.gameObject->Id() == object->Id();
    });
}

// Compares pointers, so two null references would match. `ReportChildren` passes a list without
// nulls, and a stored child whose reference has gone null therefore counts as removed.
bool SyncObject::GOInList(const engine::Ref<engine::SceneObject>& object, const std::vector<ChildrenStates>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&object](const ChildrenStates& c) { return c.gameObject.Get() == object.Get(); });
}

void SyncObject::AddThisComponent(const engine::Ref<engine::SceneObject>& child) const {
    // A child that already has the component keeps its own settings.
    if (!child || child->Get<SyncObject>()) return;
    // Added with its settings in place, so its own creation and enable steps, which run at
    // once, already report the new child.
    (void)child->AddComponent<SyncObject>(Inherited{isLeftHanded, isWeaponHolder, debugging});
}

// The first item whose trimmed model name equals the child's name without its clone suffix wins.
// Callers treat any negative result as no match.
int SyncObject::MatchingItem(const engine::Ref<engine::SceneObject>& child) const {
    const engine::Ref<engine::SceneObject> root = view ? view->Owner() : nullptr;
    const engine::Ref<kit::ItemManager> items = root ? root->Get<kit::ItemManager>() : nullptr;
    if (!items || !child) return -1;
    const std::string wanted = engine::WithoutCloneSuffix(child->Name());
    for (const engine::Ref<kit::Item>& item : items->Items()) {
        if (item && item->modelObject && base::Trim(item->modelObject->Name()) == wanted) return item->id;
    }
    return -1;
}

void SyncObject::OnChildrenChanged() {
    if (!syncImmediateChildren || !OwnedHere() || IsScheduled("ReportChildren")) return;
    // Changes of one frame (children destroyed one by one) go out as one report against the
    // list as it was before them, so every index names the child the owner had there.
    const engine::Ref<SyncObject> self(this);
    Schedule("ReportChildren", 0.0, [self] {
        if (self) self->ReportChildren();
    });
}

// With A, B, C stored and A, D present, `destroyed` becomes {1, 2}, and D's item id is announced
// if it has one. A child moved to another parent counts as removed too. The stored list starts
// empty, so the first report treats every child then present as new.
void SyncObject::ReportChildren() {
    if (!syncImmediateChildren || !OwnedHere() || !Owner()) return;
    const engine::Transform& t = Owner()->GetTransform();
    std::vector<ChildrenStates> now;
    now.reserve(t.ChildCount());
    for (std::size_t i = 0; i < t.ChildCount(); ++i) {
        const engine::Ref<engine::SceneObject> child = t.Child(i);
        if (child) now.push_back({child->Name(), child, child->IsActiveInHierarchy()});
    }
    std::vector<int> instantiated;
    std::vector<int> destroyed;
    for (const ChildrenStates& c : now) {
        // A new child without a matching item still gets its component but is not announced, since
        // the others are told item ids only.
        if (IsInChildrenStatsList(c.gameObject)) continue;
        AddThisComponent(c.gameObject);
        if (const int id = MatchingItem(c.gameObject); id >= 0) instantiated.push_back(id);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (!GOInList(children[i].gameObject, now)) destroyed.push_back(static_cast<int>(i));
    }
    // Replaced only after both comparisons, which need the old list, and even when nothing is
    // sent, so the next report starts from here.
    children = std::move(now);
    // Sent ahead of the new items because these indices count positions in the old list.
    if (!destroyed.empty() && !treeToThis.empty()) {
        Trace("DESTROY CHILD MESSAGE SENT");
        (void)view->Rpc("Item_NetworkDestroy", net::room::Target::OthersBuffered, treeToThis, destroyed);
    }
    if (!instantiated.empty() && !treeToThis.empty()) {
        Trace("INSTANTIATE CHILD MESSAGE SENT");
        treeToThis = StaticMethods::BuildChildTree(view->Owner(), Owner(), debugging);
        (void)view->Rpc("NetworkInstantiate", net::room::Target::OthersBuffered, treeToThis, instantiated, isLeftHanded,
                        isWeaponHolder);
    }
}

}  // namespace game
