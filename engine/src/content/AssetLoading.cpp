/*
 * Finds content by relative path in a chain of sources, each paired with a cache, and turns the
 * files into assets and template objects. LoadAsset and LoadTemplate walk the chain in order,
 * asking a source's cache before its files, and cache what they build. References inside a file
 * are resolved through LoaderFor, starting at the source that held the file. Builtin wraps this
 * for the Resources folder under the content root, logging failures and keeping them per thread.
 * ContentState holds a client's builtin cache, template scene and tracked components, and its
 * constructor adds the systems that prune and step them.
 */
#include "content/ContentClone.h"
#include "content/ContentState.h"
#include "content/SceneBuilder.h"

#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/content/ComponentRegistry.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/render/Mesh.h>

#include <base/Files.h>
#include <base/Log.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>

namespace engine {
namespace {

// Guards the shared default alone; contentRoot is thread-local and needs no lock.
std::mutex defaultRootMutex;
std::string& DefaultRootStorage() {
    // A function-local static is built on first use, so it is ready whichever thread's contentRoot
    // initialiser asks for it first.
    static std::string root = "content";
    return root;
}
std::string DefaultRoot() {
    std::lock_guard lock(defaultRootMutex);
    return DefaultRootStorage();
}
// A thread copies the default when its own contentRoot is initialised. A later
// SetDefaultContentRoot does not reach threads that already have their copy.
thread_local std::string contentRoot = DefaultRoot();
thread_local ContentErrors lastErrors;

}  // namespace

void SetDefaultContentRoot(std::string root) {
    std::lock_guard lock(defaultRootMutex);
    DefaultRootStorage() = std::move(root);
}
// Affects the calling thread. The builtin cache is not touched here; BuiltinChain notices the new
// root on its next call and clears it.
void SetContentRoot(std::string root) { contentRoot = std::move(root); }
const std::string& ContentRoot() { return contentRoot; }

namespace detail {
namespace {

class DirectorySource final : public ContentSource {
public:
    explicit DirectorySource(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::string> Read(std::string_view relativePath) const override {
        // Checked before the path is joined to the folder, so "../x" is refused. The caller sees
        // the same empty result as for a file that is absent.
        if (!IsSafeContentPath(relativePath)) return std::nullopt;
        return base::ReadWholeFile(folder_ + "/" + std::string(relativePath));
    }
    std::string Label(std::string_view relativePath) const override { return folder_ + "/" + std::string(relativePath); }

private:
    std::string folder_;
};

// The caller must have checked that at + 3 is inside the string. The casts through unsigned char
// keep bytes from 0x80 up from being sign-extended where char is signed. Bytes 00 00 01 00 give
// 256.
std::uint32_t BigEndian32(const std::string& b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}
// Same precondition as BigEndian32, with the low byte first: 00 01 00 00 gives 256.
std::uint32_t LittleEndian32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

std::optional<std::pair<int, int>> PngSize(const std::string& b) {
    // The 24 bytes are the 8-byte signature, the chunk length and type (4 each), then width and
    // height (4 each). IHDR is the first chunk of a PNG, so fixed offsets will do and no pixels
    // are decoded.
    if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0) return std::nullopt;
    return std::make_pair(static_cast<int>(BigEndian32(b, 16)), static_cast<int>(BigEndian32(b, 20)));
}

std::optional<std::pair<int, int>> JpegSize(const std::string& b) {
    if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8) return std::nullopt;
    std::size_t at = 2;
    // Walks the segments that follow the two-byte start marker. The bound keeps at + 8, the
    // furthest byte read below, inside the string.
    while (at + 9 < b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
                                   static_cast<unsigned char>(b[at + 3]);
        // Markers C0 to CF begin a frame and carry its size, except C4, C8 and CC, which share the
        // range but are not frame headers.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // After marker, length and a precision byte, the height comes before the width. FF C0
            // 00 11 08 01 E0 02 80 holds height 480 and width 640, returned as (640, 480).
            const int height = (static_cast<unsigned char>(b[at + 5]) << 8) | static_cast<unsigned char>(b[at + 6]);
            const int width = (static_cast<unsigned char>(b[at + 7]) << 8) | static_cast<unsigned char>(b[at + 8]);
            return std::make_pair(width, height);
        }
        // The length counts its own two bytes, so less than 2 is malformed. The marker's two bytes
        // are added on top: a segment at 2 with length 16 puts the next one at 20.
        if (length < 2) return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<double> WavLength(const std::string& b) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return std::nullopt;
    std::size_t at = 12;
    std::uint32_t byteRate = 0;
    while (at + 8 <= b.size()) {
        const std::string id = b.substr(at, 4);
        const std::uint32_t size = LittleEndian32(b, at + 4);
        // The byte rate lies 8 bytes into the chunk body, after the 8-byte chunk header, hence at
        // + 16.
        if (id == "fmt " && at + 20 <= b.size()) byteRate = LittleEndian32(b, at + 16);
        // Seconds are data bytes over bytes per second: 176400 / 88200 gives 2.0. The "fmt " chunk
        // has to come before "data", or the rate is still 0 and no length is returned.
        if (id == "data") return byteRate == 0 ? std::nullopt : std::optional<double>(double(size) / byteRate);
        at += 8 + size + (size & 1u);
    }
    return std::nullopt;
}

// Keeps what follows the last slash: "ui/icons/star" gives "star". Nothing is cut at a dot,
// because content paths come without the extension that ReadAsset appends.
std::string FileStem(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

enum class AssetKind { Text, Sprite, Audio, Mesh, Data };

AssetKind KindOf(std::type_index type) {
    if (type == typeid(TextAsset)) return AssetKind::Text;
    if (type == typeid(SpriteAsset)) return AssetKind::Sprite;
    if (type == typeid(AudioClipAsset)) return AssetKind::Audio;
    if (type == typeid(MeshAsset)) return AssetKind::Mesh;
    // A type that is none of the four above is looked up as an .asset.json document.
    return AssetKind::Data;
}

// Null has two meanings: with nothing added to errors, this source has no such file; with an entry
// added, the file is there but broken. LoadAsset relies on that difference, so a new failure
// branch must report through error. The index from is the position of source in chain and is
// needed for references inside data assets.
Ref<RefCounted> ReadAsset(const SourceChain& chain, std::size_t from, const ContentSource& source,
                          std::string_view path, AssetKind kind, ContentErrors* errors) {
    const std::string p(path);
    auto error = [&](const std::string& file, const std::string& at, const std::string& message) {
        if (errors != nullptr) errors->push_back({source.Label(file), at, message});
    };
    switch (kind) {
        case AssetKind::Text:
            // The order is the precedence: if both a.txt and a.json exist, a.txt is returned.
            for (const char* ext : {".txt", ".json", ".csv", ".xml", ".bytes"}) {
                if (std::optional<std::string> text = source.Read(p + ext)) return Ref<RefCounted>(new TextAsset(std::move(*text)));
            }
            return {};
        case AssetKind::Sprite: {
            for (const char* ext : {".png", ".jpg", ".jpeg"}) {
                std::optional<std::string> bytes = source.Read(p + ext);
                if (!bytes) continue;
                // The parser is picked by extension, not by content, so PNG bytes in a .jpg file
                // are reported as unreadable.
                auto size = std::string(ext) == ".png" ? PngSize(*bytes) : JpegSize(*bytes);
                if (!size) {
                    error(p + ext, "", "not a readable image");
                    return {};
                }
                return Ref<RefCounted>(new SpriteAsset(FileStem(path), size->first, size->second));
            }
            // Reached when the source has no image under this path; the JSON then states name and
            // size itself.
            if (std::optional<std::string> text = source.Read(p + ".sprite.json")) {
                std::optional<base::Json> j = base::json::TryParse(*text);
                if (!j || !j->is_object()) {
                    error(p + ".sprite.json", "", "not a JSON object");
                    return {};
                }
                return Ref<RefCounted>(new SpriteAsset(base::json::GetText(*j, "name", FileStem(path)),
                                                       base::json::GetInt(*j, "width"), base::json::GetInt(*j, "height")));
            }
            return {};
        }
        case AssetKind::Audio: {
            if (std::optional<std::string> bytes = source.Read(p + ".wav")) {
                std::optional<double> length = WavLength(*bytes);
                if (!length) {
                    error(p + ".wav", "", "not a readable WAV file");
                    return {};
                }
                return Ref<RefCounted>(new AudioClipAsset(FileStem(path), *length));
            }
            for (const char* ext : {".ogg", ".mp3"}) {
                // Reading serves to find out whether the file exists. The bytes are dropped and
                // the length is recorded as 0, since WavLength is the sole measuring code here.
                if (source.Read(p + ext)) return Ref<RefCounted>(new AudioClipAsset(FileStem(path), 0));
            }
            if (std::optional<std::string> text = source.Read(p + ".clip.json")) {
                std::optional<base::Json> j = base::json::TryParse(*text);
                if (!j || !j->is_object()) {
                    error(p + ".clip.json", "", "not a JSON object");
                    return {};
                }
                return Ref<RefCounted>(new AudioClipAsset(base::json::GetText(*j, "name", FileStem(path)),
                                                          base::json::GetDouble(*j, "length")));
            }
            return {};
        }
        case AssetKind::Mesh: {
            for (const char* ext : {".gltf", ".glb"}) {
                std::optional<std::string> bytes = source.Read(p + ext);
                if (!bytes) continue;
                std::string why;
                Ref<MeshAsset> mesh = MeshAsset::Parse(*bytes, source.Label(p + ext), &why);
                if (mesh.IsNull()) {
                    error(p + ext, "", "not a readable glTF 2.0 mesh: " + why);
                    return {};
                }
                return Ref<RefCounted>(mesh.Get());
            }
            return {};
        }
        case AssetKind::Data: {
            const std::string file = p + ".asset.json";
            std::optional<std::string> text = source.Read(file);
            if (!text) return {};
            std::optional<base::Json> j = base::json::TryParse(*text);
            if (!j || !j->is_object()) {
                error(file, "", "the file is not a JSON object (or not valid JSON)");
                return {};
            }
            // Checked before the other keys, so a document of another format is not read by these
            // rules.
            if (base::json::GetText(*j, "format") != "asset/1") {
                error(file, "format", "expected \"format\": \"asset/1\"");
                return {};
            }
            for (const auto& [key, value] : j->items()) {
                (void)value;
                // Goes to the caller's list and not to local, so an unknown key is reported
                // without refusing the asset.
                if (key != "format" && key != "type" && key != "fields") error(file, key, "unknown key \"" + key + "\"");
            }
            const std::string typeName = base::json::GetText(*j, "type");
            const TypeInfo* type = ComponentRegistry::Find(typeName);
            // The registry also holds component types, which cannot be made as data assets.
            if (type == nullptr || type->IsComponentType()) {
                error(file, "type", "unknown data-asset type \"" + typeName + "\"");
                return {};
            }
            Ref<DataAsset> asset = type->makeAsset();
            const base::Json empty = base::Json::object();
            const base::Json* fields = base::json::Find(*j, "fields");
            // A document without "fields" passes through the same reader and checks as one with an
            // empty object.
            if (fields == nullptr) fields = &empty;
            // Collects problems separately, so a failure is noticed even when the caller passed no
            // list. One entry is enough to refuse the asset at the end.
            ContentErrors local;
            // A placeholder keeps its fields as raw JSON; nothing but their being an object is
            // checked.
            if (auto* placeholder = dynamic_cast<PlaceholderAsset*>(asset.Get())) {
                if (fields->is_object()) placeholder->SetFields(*fields);
                else local.push_back({source.Label(file), "fields", "\"fields\" is an object"});
            } else if (auto* controller = dynamic_cast<AnimatorControllerAsset*>(asset.Get())) {
                // A controller document has a shape of its own; its reader checks it whole.
                std::string problem;
                std::optional<AnimatorController> read = AnimatorController::FromJson(fields->dump(), &problem);
                if (read) {
                    // Problems found here go into local, so the controller is still stored below
                    // but the asset is refused afterwards.
                    for (ContentError& e : Animator::CheckBehaviours(*read, source.Label(file))) local.push_back(std::move(e));
                    controller->controller = std::make_shared<const AnimatorController>(std::move(*read));
                } else {
                    local.push_back({source.Label(file), "fields", problem.empty() ? "not a valid animator controller" : problem});
                }
            } else {
                // References are searched from this source onward, never in earlier ones: found at
                // index 1 of three sources, the asset sees sources 1 and 2.
                SourceChain rest(chain.begin() + static_cast<std::ptrdiff_t>(from), chain.end());
                // The loader writes into local as well, so a reference that reports an error while
                // loading makes this asset fail too.
                const AssetLoader loader = LoaderFor(rest, &local);
                ReadContext context;
                context.file = source.Label(file);
                context.mode = ReadMode::Strict;
                context.errors = &local;
                context.assets = &loader;
                DataAsset& target = *asset;
                ReadFields(*fields, [type, &target](Archive& a) { type->serializeAsset(target, a); }, context, "fields");
                // The checks run only when the fields were read without errors, so they do not
                // judge half-filled values. A problem from the rig check likewise skips the type's
                // own check.
                if (const auto* rig = dynamic_cast<const HumanoidRigAsset*>(asset.Get()); rig && local.empty()) {
                    for (ContentError& e : rig->Check(source.Label(file))) local.push_back(std::move(e));
                }
                if (type->checkAsset != nullptr && local.empty()) {
                    for (FieldProblem& p : type->checkAsset(target)) {
                        local.push_back({source.Label(file), "fields." + p.field, std::move(p.message)});
                    }
                }
            }
            if (!local.empty()) {
                if (errors != nullptr) errors->insert(errors->end(), local.begin(), local.end());
                return {};
            }
            return Ref<RefCounted>(asset.Get());
        }
    }
    return {};
}

// The prefix keeps kinds apart in the one asset map: "text:ui/star" and "sprite:ui/star" are
// separate entries for the same path.
const char* KindKey(AssetKind kind) {
    switch (kind) {
        case AssetKind::Text: return "text:";
        case AssetKind::Sprite: return "sprite:";
        case AssetKind::Audio: return "audio:";
        case AssetKind::Mesh: return "mesh:";
        case AssetKind::Data: return "data:";
    }
    return "";
}

// Runs once per content root: the flag is set up front and BuiltinChain resets it when the root
// changes. An absent file is skipped silently, while a malformed one is logged and ignored.
void EnsureProjectSettings(ContentState& content) {
    if (content.tagsLoaded) return;
    content.tagsLoaded = true;
    if (std::optional<std::string> text = base::ReadWholeFile(ContentRoot() + "/tags-and-layers.json")) {
        std::optional<base::Json> j = base::json::TryParse(*text);
        if (!j || !j->is_object()) {
            base::Log::Error("engine.content", ContentRoot() + "/tags-and-layers.json is not a JSON object; ignored");
        } else {
            for (const base::Json& tag : base::json::GetArray(*j, "tags")) {
                if (tag.is_string()) Tags::Current().Define(tag.get<std::string>());
            }
            for (const auto& [number, name] : base::json::GetObject(*j, "layers").items()) {
                // JSON object keys are text, so the layer number has to be converted; a key that
                // does not convert is skipped.
                std::optional<std::int64_t> layer = base::json::AsInt64(base::Json(number));
                if (layer && name.is_string()) Layers::Current().Define(static_cast<int>(*layer), name.get<std::string>());
            }
        }
    }
    // Registering the names lets ReadAsset find such asset types instead of reporting them as
    // unknown.
    if (std::optional<std::string> text = base::ReadWholeFile(ContentRoot() + "/placeholder-types.json")) {
        std::optional<base::Json> j = base::json::TryParse(*text);
        if (!j || !j->is_object()) {
            base::Log::Error("engine.content", ContentRoot() + "/placeholder-types.json is not a JSON object; ignored");
        } else {
            for (const base::Json& name : base::json::GetArray(*j, "components")) {
                if (name.is_string()) ComponentRegistry::RegisterPlaceholder(name.get<std::string>());
            }
            for (const base::Json& name : base::json::GetArray(*j, "assets")) {
                if (name.is_string()) ComponentRegistry::RegisterPlaceholderAsset(name.get<std::string>());
            }
        }
    }
}

}  // namespace

// Accepts relative paths with forward slashes whose parts are neither empty, "." nor "..". A NUL
// is refused because C file functions would end the name there.
bool IsSafeContentPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    // The "<=" matters for a trailing slash: "a/" has size 2, and the pass with start 2 sees an
    // empty part and refuses it. For "a/b" start ends at 4, past size 3, and the path is accepted.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

void AssetCache::Clear() {
    for (auto& [path, tpl] : templates) {
        // Template roots are objects in the template scene, so they are destroyed explicitly
        // before the map lets go of them. References that callers still hold then point to
        // destroyed objects.
        if (tpl && tpl->root) DestroyNow(tpl->root);
    }
    templates.clear();
    assets.clear();
}

// Returns null without an error when the path is refused or no source has the file. A file that is
// found but fails ends the search, so a later source cannot stand in for it.
std::shared_ptr<TemplateData> LoadTemplate(const SourceChain& chain, std::string_view path, ContentErrors* errors) {
    if (!IsSafeContentPath(path)) return {};
    const std::string file = std::string(path) + ".template.json";
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const SourceRef& s = chain[i];
        if (auto it = s.cache->templates.find(path); it != s.cache->templates.end()) return it->second;
        std::optional<std::string> text = s.source->Read(file);
        if (!text) continue;
        const std::string label = s.source->Label(file);
        // A nested template comes back into this function through LoaderFor. If a contains b and b
        // contains a, the second request for a finds its own mark here and stops instead of
        // recursing without end.
        if (s.cache->loadingTemplates.count(path) != 0) {
            if (errors != nullptr) errors->push_back({label, "", "the template contains itself"});
            return {};
        }
        // Fetched before the path is marked as loading, so this early return leaves no mark
        // behind.
        const Ref<Scene> scene = TemplateScene();
        if (scene.IsNull()) {
            if (errors != nullptr) errors->push_back({label, "", "templates load only on a thread that runs a client"});
            return {};
        }
        // Text that does not parse becomes a default Json value and is left to the builder's
        // validation.
        std::optional<base::Json> json = base::json::TryParse(*text);
        s.cache->loadingTemplates.insert(std::string(path));
        ContentBuilder builder(label, json ? std::move(*json) : base::Json(), ContentBuilder::Kind::Template,
                               SourceChain(chain.begin() + static_cast<std::ptrdiff_t>(i), chain.end()), scene);
        const bool built = builder.Validate() && builder.Build(static_cast<std::size_t>(-1));
        // Erased before the result is looked at, since a mark left after a failure would make the
        // next attempt report self-containment.
        s.cache->loadingTemplates.erase(std::string(path));
        if (!built) {
            if (errors != nullptr) errors->insert(errors->end(), builder.Errors().begin(), builder.Errors().end());
            return {};
        }
        // Entered in the cache after success only, so a failed template is read afresh on the next
        // request.
        auto data = std::make_shared<TemplateData>();
        data->root = builder.Root();
        data->idPaths = builder.IdPaths();
        data->file = label;
        s.cache->templates.emplace(std::string(path), data);
        return data;
    }
    return {};
}

Ref<RefCounted> LoadAsset(const SourceChain& chain, std::string_view path, std::type_index type, ContentErrors* errors) {
    if (!IsSafeContentPath(path)) return {};
    const AssetKind kind = KindOf(type);
    const std::string key = std::string(KindKey(kind)) + std::string(path);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const SourceRef& s = chain[i];
        if (auto it = s.cache->assets.find(key); it != s.cache->assets.end()) return it->second;
        // The growth of the list tells a broken file from an absent one, so the distinction
        // depends on the caller passing a list.
        const std::size_t before = errors != nullptr ? errors->size() : 0;
        Ref<RefCounted> made = ReadAsset(chain, i, *s.source, path, kind, errors);
        if (made.IsNull()) {
            if (errors != nullptr && errors->size() != before) return {};  // found but broken: stop here
            continue;
        }
        // The stored path is the one asked for, without extension or source folder. Results that
        // are not an Asset have no path to set.
        if (auto* asset = dynamic_cast<Asset*>(made.Get())) asset->SetPath(std::string(path));
        s.cache->assets.emplace(key, made);
        return made;
    }
    return {};
}

// The lambdas copy the chain but keep errors as a bare pointer, so that list must outlive the
// loader. ReadAsset meets this by declaring both in one block. loadTemplate hands out the cached
// root itself, not a copy.
AssetLoader LoaderFor(SourceChain chain, ContentErrors* errors) {
    AssetLoader loader;
    loader.loadTemplate = [chain, errors](std::string_view path) -> Ref<SceneObject> {
        std::shared_ptr<TemplateData> tpl = LoadTemplate(chain, path, errors);
        return tpl ? tpl->root : Ref<SceneObject>();
    };
    loader.loadAsset = [chain, errors](std::string_view path, std::type_index type) {
        return LoadAsset(chain, path, type, errors);
    };
    return loader;
}

SourceChain BuiltinChain() {
    ContentState* content = CurrentContent();
    auto source = std::make_shared<DirectorySource>(ContentRoot() + "/Resources");
    // Without a client the cache is new on each call, so nothing carries over to the next one.
    if (content == nullptr) return {SourceRef{source, std::make_shared<AssetCache>()}};
    // Cache keys hold paths relative to the root, so old entries would wrongly answer for a new
    // root. Clearing tagsLoaded makes the settings files be read again from there.
    if (content->builtinRoot != ContentRoot()) {
        content->builtin->Clear();
        content->builtinRoot = ContentRoot();
        content->tagsLoaded = false;
    }
    EnsureProjectSettings(*content);
    return {SourceRef{source, content->builtin}};
}

AssetLoader BuiltinAssetLoader() { return LoaderFor(BuiltinChain(), nullptr); }

ContentState::ContentState() {
    if (Client* client = Client::Current()) {
        // The callbacks capture nothing and look the state up on each run, so they hold no pointer
        // to this object.
        client->AddSystem(FramePhase::DeferredDestroy, "content references", [] {
            if (ContentState* c = CurrentContent()) c->Prune(false);
        }, 1000);
        client->AddSystem(FramePhase::Frame, "bundle opening", [] {
            ContentState* c = CurrentContent();
            if (c == nullptr || c->openings.empty()) return;
            // Steps a copy, because a Step that changes openings would invalidate the loop's
            // iterators. Finished operations are then removed from the live list.
            const std::vector<Ref<BundleOpenOperation>> steps = c->openings;
            for (const Ref<BundleOpenOperation>& op : steps) op->Step();
            std::erase_if(c->openings, [](const Ref<BundleOpenOperation>& op) { return op->IsDone(); });
        });
    }
}

ContentState::~ContentState() {
    for (const Ref<Component>& c : tracked) ReleaseContentReferences(*c);
    tracked.clear();
    // The maps are emptied directly rather than through AssetCache::Clear, so DestroyNow is not
    // called on template roots here.
    builtin->templates.clear();
    builtin->assets.clear();
}

void ContentState::Prune(bool all) {
    if (all) {
        for (const Ref<Component>& c : tracked) ReleaseContentReferences(*c);
        tracked.clear();  // every tracked component is destroyed; whoever still holds one keeps it
        pruneCursor = 0;
        return;
    }
    // A slice per frame: a quarter of the list, at least 256, so the list stays near a few
    // frames' worth of destroyed components however many are destroyed per frame.
    const std::size_t slice = std::max<std::size_t>(256, tracked.size() / 4);
    // With 4000 tracked components a call makes 1000 checks; with 100 it makes up to 256, going
    // round the list more than once. The cursor persists between calls, so the next slice resumes
    // where this one stopped.
    for (std::size_t n = 0; n < slice && !tracked.empty(); ++n) {
        if (pruneCursor >= tracked.size()) pruneCursor = 0;
        const Ref<Component>& c = tracked[pruneCursor];
        // A count of 1 means this list holds the last reference. The last element fills the gap,
        // which avoids shifting but does not keep the order; the cursor stays put so the moved
        // element is checked next.
        if (c->RefCount() == 1) {
            tracked[pruneCursor] = std::move(tracked.back());
            tracked.pop_back();
        } else {
            ++pruneCursor;
        }
    }
}

ContentState* CurrentContent() {
    Client* client = Client::Current();
    return client == nullptr ? nullptr : &client->Extension<ContentState>();
}

// The scene is created on first request and then reused. Null means this thread has no client,
// which LoadTemplate reports as an error.
Ref<Scene> TemplateScene() {
    Client* client = Client::Current();
    if (client == nullptr) return {};
    ContentState& content = client->Extension<ContentState>();
    if (content.templateScene.IsNull()) content.templateScene = client->CreateScene("(templates)", -1);
    return content.templateScene;
}

}  // namespace detail

// Returns the shared cached root, so changing it affects later callers of the same path too.
Ref<SceneObject> Builtin::LoadTemplate(std::string_view path) {
    ContentErrors errors;
    std::shared_ptr<detail::TemplateData> tpl = detail::LoadTemplate(detail::BuiltinChain(), path, &errors);
    if (!tpl) {
        // An empty list here means the path was refused or no file was found, so an entry is added
        // and LastErrors has something to show after a failure.
        if (errors.empty()) errors.push_back({ContentRoot() + "/Resources/" + std::string(path), "", "no such template"});
        for (const ContentError& e : errors) base::Log::Warning("engine.content", e.Text());
        lastErrors = std::move(errors);
        return {};
    }
    return tpl->root;
}

Ref<RefCounted> Builtin::LoadAsset(std::string_view path, std::type_index type) {
    ContentErrors errors;
    Ref<RefCounted> asset = detail::LoadAsset(detail::BuiltinChain(), path, type, &errors);
    if (asset.IsNull()) {
        if (errors.empty()) errors.push_back({ContentRoot() + "/Resources/" + std::string(path), "", "no such asset"});
        for (const ContentError& e : errors) base::Log::Warning("engine.content", e.Text());
        // Replaced on failure and left alone on success, so LastErrors describes this thread's
        // latest failure and not necessarily its latest call.
        lastErrors = std::move(errors);
    }
    return asset;
}

const ContentErrors& Builtin::LastErrors() { return lastErrors; }

// Destroys the template roots that LoadTemplate has handed out. Without a client there is no
// lasting cache and nothing happens.
void Builtin::Clear() {
    if (detail::ContentState* content = detail::CurrentContent()) content->builtin->Clear();
}

}  // namespace engine
