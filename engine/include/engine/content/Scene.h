#pragma once

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

/// A set of root objects loaded together. A client has one active scene and one persistent
/// scene that no scene change unloads. A scene made with `Client::CreateScene` is not loaded:
/// its objects get no hooks until `Client::ActivateScene`.
class Scene final : public RefCounted {
public:
    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    /// Position in the build's scene list; -1 for scenes from bundles and the persistent one.
    [[nodiscard]] int BuildIndex() const noexcept { return buildIndex_; }
    [[nodiscard]] bool IsLoaded() const noexcept { return loaded_; }
    [[nodiscard]] bool IsPersistent() const noexcept { return persistent_; }
    /// Root objects in file order.
    [[nodiscard]] const std::vector<Ref<SceneObject>>& Roots() const noexcept { return roots_; }

    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}

private:
    friend class Transform;
    friend class SceneObject;
    friend class detail::Lifecycle;
    friend struct detail::ClientState;
    friend class Client;

    std::string name_;
    int buildIndex_ = -1;
    bool loaded_ = false;
    bool persistent_ = false;
    std::vector<Ref<SceneObject>> roots_;
    /// Every root is being destroyed and the list is emptied after: a root leaving it need not
    /// be searched for (an unload of many objects would take time in the square of their count).
    bool clearing_ = false;
};

}  // namespace engine
