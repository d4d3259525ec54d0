#pragma once

#include <engine/content/ContentError.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/content/Scene.h>

#include <base/Status.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace detail {
class ContentBuilder;
}

/// A scene being loaded. It is read and checked in its first step, built over the next frames
/// (`Progress` climbs to 0.9), then waits until `SetAllowActivation(true)`; it is activated in
/// the scene-activation phase of a frame (`Progress` 1, `IsDone`). A failed load is done at
/// once with `Failed()` and its errors; the active scene stays. Main loop only.
class LoadOperation final : public RefCounted {
public:
    [[nodiscard]] double Progress() const noexcept { return progress_; }
    [[nodiscard]] bool IsDone() const noexcept { return done_; }
    [[nodiscard]] bool Failed() const noexcept { return failed_; }
    [[nodiscard]] const ContentErrors& Errors() const noexcept { return errors_; }
    [[nodiscard]] bool AllowActivation() const noexcept { return allowActivation_; }
    void SetAllowActivation(bool allow) noexcept { allowActivation_ = allow; }
    [[nodiscard]] const std::string& SceneName() const noexcept { return name_; }
    /// The scene once built (not loaded until activated); empty before and on failure.
    [[nodiscard]] const Ref<Scene>& GetScene() const noexcept { return scene_; }
    /// Raised once when the operation is done (activated or failed).
    Event<Ref<LoadOperation>>& Completed() noexcept { return completed_; }

    LoadOperation();
    ~LoadOperation() override;

private:
    friend class Scenes;
    friend struct ScenesAccess;
    std::string name_;
    int buildIndex_ = -1;
    std::unique_ptr<detail::ContentBuilder> builder_;
    Ref<Scene> scene_;
    ContentErrors errors_;
    Event<Ref<LoadOperation>> completed_;
    double progress_ = 0;
    bool allowActivation_ = true;
    bool built_ = false;
    bool done_ = false;
    bool failed_ = false;
};

/// Loading scenes from content, one at a time: the new scene replaces the active one; objects
/// kept across scenes stay. Built-in scenes are `<content root>/scenes/<name>.scene.json`,
/// listed in `scenes/index.json` (`{"scenes": ["Boot", "Home"]}`: the list gives the scene
/// index); scenes of open bundles load by name with index -1.
///
/// Activation follows the frame: in its scene-activation phase the old scene unloads
/// (`Unloaded`), every object of the new one gets `OnCreate`/`OnActivate` in file order, then
/// `Loaded` is raised; `OnStart` comes in the next frame.
class Scenes final {
public:
    /// Reads, checks and builds the scene now; it is activated in this frame's (or, outside a
    /// frame, the next frame's) scene-activation phase. Failed, with the errors logged and the
    /// active scene kept, when the scene is unknown or broken.
    static base::Status Load(std::string_view name);
    static base::Status Load(int buildIndex);
    /// The same over several frames.
    [[nodiscard]] static Ref<LoadOperation> LoadAsync(std::string_view name);
    [[nodiscard]] static Ref<LoadOperation> LoadAsync(int buildIndex);

    [[nodiscard]] static Ref<Scene> Active();
    /// Raised with the scene (its `BuildIndex()`, -1 for bundle scenes) after it loaded or
    /// unloaded.
    static Event<Ref<Scene>>& Loaded();
    static Event<Ref<Scene>>& Unloaded();

    /// The build's scene list (`scenes/index.json` of the content root), in index order.
    [[nodiscard]] static std::vector<std::string> BuildList();
    /// The index of a built-in scene; -1 when it is not listed.
    [[nodiscard]] static int BuildIndexOf(std::string_view name);

    /// Objects built per frame by asynchronous loads.
    static constexpr std::size_t kObjectsPerStep = 64;
};

}  // namespace engine
