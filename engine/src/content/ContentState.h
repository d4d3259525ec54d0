#pragma once

#include "content/JsonArchive.h"

#include <engine/content/Asset.h>
#include <engine/content/Bundle.h>
#include <engine/content/ContentError.h>
#include <engine/core/Ref.h>
#include <engine/content/Scene.h>
#include <engine/core/SceneObject.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine::detail {

/// Where content files come from: the content folder or an opened bundle. Paths are
/// relative, with '/' separators.
class ContentSource {
public:
    virtual ~ContentSource() = default;
    [[nodiscard]] virtual std::optional<std::string> Read(std::string_view relativePath) const = 0;
    /// How errors name the file ("content/Resources/Templates/Bot.template.json").
    [[nodiscard]] virtual std::string Label(std::string_view relativePath) const = 0;
};

/// A template: its root object (in the client's template scene, never loaded) and where each
/// file-local id sits below the root, as child indices ("a:b" for ids inside nested instances).
struct TemplateData {
    Ref<SceneObject> root;
    std::map<std::string, std::vector<std::size_t>, std::less<>> idPaths;
    std::string file;
};

/// Loaded assets of one source, one shared instance per path.
struct AssetCache {
    std::map<std::string, Ref<RefCounted>, std::less<>> assets;  // key: kind + ':' + path
    std::map<std::string, std::shared_ptr<TemplateData>, std::less<>> templates;
    std::set<std::string, std::less<>> loadingTemplates;  // to refuse a template that contains itself
    /// Empties the caches; templates are destroyed.
    void Clear();
};

struct SourceRef {
    std::shared_ptr<const ContentSource> source;
    std::shared_ptr<AssetCache> cache;
};
/// Sources searched in order: a bundle's own files, then the built-in resources.
using SourceChain = std::vector<SourceRef>;

/// Content files read from a folder (a bundle's source folder).
[[nodiscard]] std::shared_ptr<const ContentSource> MakeFolderSource(std::string folder);

/// Safe relative content paths only: no "..", no absolute paths, no backslashes.
[[nodiscard]] bool IsSafeContentPath(std::string_view path);

std::shared_ptr<TemplateData> LoadTemplate(const SourceChain& chain, std::string_view path, ContentErrors* errors);
Ref<RefCounted> LoadAsset(const SourceChain& chain, std::string_view path, std::type_index type, ContentErrors* errors);
AssetLoader LoaderFor(SourceChain chain, ContentErrors* errors);
/// The chain of the built-in resources of this thread's content root.
SourceChain BuiltinChain();
AssetLoader BuiltinAssetLoader();

/// The sources a bundle's content loads from: its own files, then the built-in resources.
struct BundleAccess {
    static SourceChain ChainOf(const Bundle& bundle);
};

/// Per-client content state.
struct ContentState {
    ContentState();
    ~ContentState();
    ContentState(const ContentState&) = delete;
    ContentState& operator=(const ContentState&) = delete;

    Ref<Scene> templateScene;  // holds templates; never loaded, so their components run no hook
    std::string builtinRoot;
    std::shared_ptr<AssetCache> builtin = std::make_shared<AssetCache>();
    std::vector<Ref<Bundle>> bundles;  // open bundles, in the order they opened
    std::vector<Ref<BundleOpenOperation>> openings;  // stepped once per frame
    std::vector<Ref<Component>> tracked;  // destroyed content components; references released later
    std::size_t pruneCursor = 0;
    bool tagsLoaded = false;

    void Track(const Ref<Component>& component) { tracked.push_back(component); }
    /// Frees tracked components nobody else holds; `all` (at a scene change) first empties the
    /// references of every tracked one, which frees cycles between them.
    void Prune(bool all);
};

/// This thread's client's content state; nullptr without a client.
ContentState* CurrentContent();
/// The template scene of this thread's client (made on first use).
Ref<Scene> TemplateScene();

}  // namespace engine::detail
