#pragma once

#include <engine/content/Asset.h>
#include <engine/content/ContentError.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

namespace detail {
struct BundleData;
struct BundleAccess;
}  // namespace detail

class BundleOpenOperation;

/// An asset bundle: a ZIP archive of content (scenes, templates, data assets, text, sprite
/// and sound metadata) with a manifest, "bundle.json". Data only: nothing in it runs as code.
/// Opened per client; assets loaded from it are shared per path until `Close`. Where the file
/// comes from (a download, the install) is the bundle manager's business; this class opens a
/// file that is already on disk.
class Bundle final : public RefCounted {
public:
    /// Opens and checks the whole archive now; empty with `errors` filled when the file is
    /// missing, damaged or truncated, or its manifest is wrong.
    [[nodiscard]] static Ref<Bundle> Open(const std::string& file, ContentErrors* errors = nullptr);
    /// Opens over several frames (one entry checked per step); see `BundleOpenOperation`.
    [[nodiscard]] static Ref<BundleOpenOperation> OpenAsync(const std::string& file);

    /// The id the manifest gives ("forest").
    [[nodiscard]] const std::string& Id() const noexcept;
    [[nodiscard]] const std::string& File() const noexcept;
    [[nodiscard]] bool IsOpen() const noexcept;
    /// Whether an asset or scene is stored under that path ("Templates/Bot", any kind).
    [[nodiscard]] bool Contains(std::string_view path) const;
    /// Scene paths inside the bundle, in the archive's sorted order ("scenes/Story_Forest").
    [[nodiscard]] std::vector<std::string> ScenePaths() const;
    /// The scene name of each scene path (the part after the last '/'): what `Scenes` loads.
    [[nodiscard]] std::vector<std::string> SceneNames() const;
    [[nodiscard]] bool ContainsScene(std::string_view sceneName) const;

    /// Loads as `Builtin::Load` does, from this bundle's files (templates in it may use the
    /// built-in resources too). Empty once closed.
    template <class T>
    [[nodiscard]] Ref<T> Load(std::string_view path) {
        if constexpr (std::is_same_v<T, SceneObject>) {
            return LoadTemplate(path);
        } else if constexpr (std::derived_from<T, Component>) {
            const Ref<SceneObject> root = LoadTemplate(path);
            return root.IsNull() ? Ref<T>() : root->template Get<T>();
        } else {
            return RefCast<T>(LoadAsset(path, typeid(T)));
        }
    }
    [[nodiscard]] Ref<SceneObject> LoadTemplate(std::string_view path);
    [[nodiscard]] Ref<RefCounted> LoadAsset(std::string_view path, std::type_index type);
    /// The text of a scene file of this bundle, for the scene loader.
    [[nodiscard]] std::optional<std::string> SceneText(std::string_view sceneName, std::string* label) const;
    /// The baked navigation mesh beside a scene of this bundle ("<scene>.nav"), if it has one.
    [[nodiscard]] std::optional<std::string> SceneNavMesh(std::string_view sceneName, std::string* label) const;

    /// Forgets the bundle's files and the assets loaded from it (templates are destroyed;
    /// objects already cloned from them stay).
    void Close();

    /// The bundles this client has open, in the order they opened.
    [[nodiscard]] static std::vector<Ref<Bundle>> OpenBundles();

    ~Bundle() override;

private:
    friend class BundleOpenOperation;
    friend struct detail::BundleAccess;
    Bundle();
    std::unique_ptr<detail::BundleData> data_;
};

/// A bundle being opened: `Progress` from 0 to 1, `IsDone`, then `Result` (empty on failure,
/// with `Errors` saying why). Stepped by the client's frame; main loop only.
class BundleOpenOperation final : public RefCounted {
public:
    [[nodiscard]] double Progress() const noexcept { return progress_; }
    [[nodiscard]] bool IsDone() const noexcept { return done_; }
    [[nodiscard]] const Ref<Bundle>& Result() const noexcept { return result_; }
    [[nodiscard]] const ContentErrors& Errors() const noexcept { return errors_; }
    /// Runs one step now (the frame calls it once per frame).
    void Step();

private:
    friend class Bundle;
    BundleOpenOperation() = default;
    std::string file_;
    Ref<Bundle> pending_;
    Ref<Bundle> result_;
    ContentErrors errors_;
    std::vector<std::string> names_;
    std::size_t next_ = 0;
    double progress_ = 0;
    bool started_ = false;
    bool done_ = false;
};

}  // namespace engine
