#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <netplay/NetView.h>

#include <string>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// One direct child as seen at the last change of an object's children.
struct ChildrenStates {
    std::string name;
    engine::Ref<engine::SceneObject> gameObject;
    bool active = true;
};

/// Mirrors structural changes inside a character's hierarchy (switching an object on or off,
/// destroying it, items appearing under it or leaving it) from the character's owner to the
/// other clients, as buffered calls on the character's view, so a later joiner ends in the same
/// structure. The receiving side is the character's `SyncPlayer`. Objects are named by child
/// paths from the view's object.
///
/// Main loop only. Nothing is sent unless the view is controlled here; paths are built in the
/// creation step, so the view must be set up before the object is first activated.
class SyncObject : public engine::Component {
public:
    /// What a parent hands the `SyncObject` it gives a new child.
    struct Inherited {
        bool isLeftHanded = false;
        bool isWeaponHolder = false;
        bool debugging = false;
    };

    SyncObject() = default;
    explicit SyncObject(const Inherited& from);

    void Serialize(engine::Archive& a);

    /// The character's view; found on the object or its nearest parent at creation when unset.
    engine::Ref<netplay::NetView> view;
    bool syncEnable = true;
    bool syncDisable = true;
    bool syncDestroy = true;
    bool syncImmediateChildren = true;
    bool isLeftHanded = false;
    bool isWeaponHolder = false;
    bool debugging = false;
    /// The direct children as seen at the last change (empty at creation).
    std::vector<ChildrenStates> children;
    /// Path from the view's object to this object's parent, and to this object.
    std::vector<int> toParentTree;
    std::vector<int> treeToThis;

    [[nodiscard]] bool IsInChildrenStatsList(const engine::Ref<engine::SceneObject>& object) const;
    [[nodiscard]] static bool GOInList(const engine::Ref<engine::SceneObject>& object,
                                       const std::vector<ChildrenStates>& list);
    /// Gives `child` its own `SyncObject` (switch and destroy mirroring, no children mirroring).
    void AddThisComponent(const engine::Ref<engine::SceneObject>& child) const;

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroyed() override;
    /// Reported in the next frame's delayed-call pass, once for all changes of a frame.
    void OnChildrenChanged() override;

private:
    [[nodiscard]] bool OwnedHere() const;
    [[nodiscard]] bool Dying() const;
    [[nodiscard]] bool ParentReportsChildren() const;
    void ReportChildren();
    [[nodiscard]] int OwnSiblingIndex() const;
    void Trace(const char* line) const;
    /// The item id whose model matches `child`'s name, or -1.
    [[nodiscard]] int MatchingItem(const engine::Ref<engine::SceneObject>& child) const;
    void BuildPaths();

    /// Kept from creation: the destroy step can no longer walk to its parent.
    int siblingIndex_ = -1;
};

}  // namespace game
