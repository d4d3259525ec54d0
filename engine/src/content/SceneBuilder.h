#pragma once

#include "content/ContentState.h"
#include "content/JsonArchive.h"

#include <engine/content/ComponentRegistry.h>
#include <engine/content/ContentError.h>

#include <base/Json.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::detail {

/// Reads a scene or template file in two phases. `Validate` reads everything into fresh,
/// unattached components and checks every type, field, id, reference and method without
/// making an object; `Build` then makes the objects (in steps, for asynchronous loads) in an
/// unloaded scene and settles references. A failure in either phase leaves nothing behind.
class ContentBuilder final {
public:
    enum class Kind { Scene, Template };

    ContentBuilder(std::string file, base::Json document, Kind kind, SourceChain chain, Ref<Scene> target);
    ~ContentBuilder();
    ContentBuilder(const ContentBuilder&) = delete;
    ContentBuilder& operator=(const ContentBuilder&) = delete;

    /// Phase one; false when the file has errors (see `Errors`).
    bool Validate();
    /// Phase two: builds up to `maxObjects` more objects; true once everything is built and
    /// references are settled. On failure `Failed()` turns true and what was built is destroyed.
    bool Build(std::size_t maxObjects);
    void Abort();
    /// The unloaded scene to build into; set before `Build`.
    void SetTarget(Ref<Scene> target) { target_ = std::move(target); }

    [[nodiscard]] bool Failed() const noexcept { return failed_; }
    [[nodiscard]] bool Done() const noexcept { return done_; }
    [[nodiscard]] const ContentErrors& Errors() const noexcept { return errors_; }
    [[nodiscard]] std::size_t ObjectCount() const noexcept { return objects_.size(); }
    [[nodiscard]] std::size_t BuiltCount() const noexcept { return cursor_; }
    /// The scene's name as the file gives it ("" when absent).
    [[nodiscard]] const std::string& SceneName() const noexcept { return sceneName_; }
    /// For templates: the root object and where each id sits below it.
    [[nodiscard]] Ref<SceneObject> Root() const;
    [[nodiscard]] std::map<std::string, std::vector<std::size_t>, std::less<>> IdPaths() const;

private:
    struct Props {
        std::optional<std::string> name;
        std::optional<bool> active;
        std::optional<std::string> tag;
        std::optional<int> layer;
        std::optional<glm::vec3> position;
        std::optional<glm::quat> rotation;
        std::optional<glm::vec3> scale;
    };
    struct PComponent {
        const TypeInfo* type = nullptr;
        Ref<Component> instance;  // added components: the one to attach; overrides: none
        std::optional<bool> enabled;
        const base::Json* fields = nullptr;
        std::string path;
        std::size_t overrideOf = static_cast<std::size_t>(-1);  // index on the template object
    };
    struct Location {  // an object of the file, or one inside a template instance
        std::size_t object = 0;
        std::string inner;  // template-local id path ("" for the object itself)
    };
    struct POverride {
        std::string inner;
        std::vector<std::size_t> childPath;
        Props props;
        std::vector<PComponent> components;
    };
    struct PObject {
        std::string id;
        std::string path;
        std::ptrdiff_t parent = -1;
        const base::Json* json = nullptr;
        Props props;
        std::shared_ptr<TemplateData> tpl;
        std::vector<PComponent> components;  // plain objects: all; instances: root overrides and additions
        std::vector<POverride> overrides;
        Ref<SceneObject> built;
    };
    struct Fixup {
        Slot slot;
        RefSpec spec;
        std::string path;
        Ref<Component> keep;  // the component the slot belongs to
        std::shared_ptr<EventBinding> binding;  // bindings only
    };
    class Handler;

    void Error(const std::string& path, std::string message);
    void ReadTop();
    void CollectObject(const base::Json& j, const std::string& path, std::ptrdiff_t parent);
    bool ReadProps(const base::Json& j, const std::string& path, Props& props, bool allowTreeKeys);
    void CollectComponents(const base::Json& list, const std::string& path, const SceneObject* templateObject,
                           std::vector<PComponent>& out);
    void ReadObjectFields(std::size_t index);
    void ReadComponent(PComponent& c, const Ref<Component>& target, bool final, std::size_t object);
    [[nodiscard]] std::vector<Component*> CandidatesAt(const Location& at) const;
    [[nodiscard]] std::optional<Location> Locate(const RefSpec& spec, const std::string& path);
    [[nodiscard]] const POverride* OverrideAt(const PObject& o, std::string_view inner) const;
    void BuildObject(PObject& o);
    void ApplyProps(SceneObject& object, const Props& props);
    [[nodiscard]] Object* Resolve(const RefSpec& spec) const;
    void Finish();

    std::string file_;
    base::Json document_;
    Kind kind_;
    SourceChain chain_;
    AssetLoader loader_;
    Ref<Scene> target_;
    std::string sceneName_;
    ContentErrors errors_;
    std::vector<PObject> objects_;  // file order, depth-first
    std::map<std::string, std::size_t, std::less<>> ids_;
    std::vector<Fixup> fixups_;
    Ref<SceneObject> staging_;  // parent of root template instances while they are placed
    std::size_t cursor_ = 0;
    bool validated_ = false;
    bool failed_ = false;
    bool done_ = false;
};

/// Reads the placement keys of an object entry ("position", "rotation", "scale").
[[nodiscard]] std::optional<glm::quat> EulerOrQuaternion(const base::Json& j);

}  // namespace engine::detail
