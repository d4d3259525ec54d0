#pragma once

#include <engine/content/Asset.h>
#include <engine/content/ContentError.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <concepts>
#include <string>
#include <string_view>
#include <typeindex>

namespace engine {

/// The content folder of this thread ("content" under the working folder until set). The app
/// sets it from its settings; tests point it at their own folders. Changing it empties this
/// client's built-in caches.
void SetContentRoot(std::string root);
[[nodiscard]] const std::string& ContentRoot();
/// The root new threads start with.
void SetDefaultContentRoot(std::string root);

/// Resources built into the app: files under `<content root>/Resources/`, loaded by path
/// without extension ("Templates/Bot", "GameData"). One shared instance per path and client;
/// nothing (with a logged warning naming the file and JSON path) when the file is missing or
/// broken. Main loop only.
///
/// Files by kind: templates `<path>.template.json`, data assets `<path>.asset.json`, text
/// `<path>.txt` / `.json`, sprites `<path>.png` / `.jpg` / `.sprite.json`, audio clips
/// `<path>.wav` / `.ogg` / `.clip.json`.
class Builtin final {
public:
    /// The asset of type `T` under `path`: a `SceneObject` (a template's root object, which
    /// never runs hooks; `Clone` it), a component type (that component of the template's root),
    /// or an asset type (`TextAsset`, `SpriteAsset`, `AudioClipAsset`, a registered data asset).
    template <class T>
    [[nodiscard]] static Ref<T> Load(std::string_view path) {
        if constexpr (std::is_same_v<T, SceneObject>) {
            return LoadTemplate(path);
        } else if constexpr (std::derived_from<T, Component>) {
            const Ref<SceneObject> root = LoadTemplate(path);
            return root.IsNull() ? Ref<T>() : root->template Get<T>();
        } else {
            static_assert(std::derived_from<T, Asset>, "Builtin::Load takes a SceneObject, a component or an asset type");
            return RefCast<T>(LoadAsset(path, typeid(T)));
        }
    }
    [[nodiscard]] static Ref<SceneObject> LoadTemplate(std::string_view path);
    /// The asset under `path` of that type (an asset class or a registered data-asset class).
    [[nodiscard]] static Ref<RefCounted> LoadAsset(std::string_view path, std::type_index type);
    /// The problems of the last failed load on this thread.
    [[nodiscard]] static const ContentErrors& LastErrors();
    /// Forgets every loaded asset of this client (templates are destroyed).
    static void Clear();
};

}  // namespace engine
