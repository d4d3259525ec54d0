/*
 * Checks a content folder without running it and gathers what it finds in one ContentCheckReport.
 * CheckContent makes the folder the global content root, creates a client if the thread has none,
 * then goes through settings, the scene index, scenes, navigation meshes, Resources and each
 * bundle source folder. A Checker validates scenes and tries to load the other content, using the
 * built-in source chain or, for a bundle folder, a chain with that folder in front. The client is
 * released and the previous root put back before the report is returned.
 */
#include <engine/content/CheckContent.h>
#include <engine/render/Mesh.h>

#include "content/ContentState.h"
#include "content/SceneBuilder.h"

#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/content/Scenes.h>
#include <engine/navigation/NavMesh.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> ReadFile(const fs::path& file) {
    // Binary mode keeps the bytes unchanged, which .glb and .nav files need. An empty file gives
    // an empty string; nullopt means it could not be opened.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// Reads from disk on each call and holds no contents itself; reuse comes from the AssetCache
// beside it in the chain.
class FolderSource final : public detail::ContentSource {
public:
    explicit FolderSource(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::string> Read(std::string_view relativePath) const override {
        if (!detail::IsSafeContentPath(relativePath)) return std::nullopt;
        return ReadFile(folder_ + "/" + std::string(relativePath));
    }
    std::string Label(std::string_view relativePath) const override { return folder_ + "/" + std::string(relativePath); }

private:
    std::string folder_;
};

// Files under `folder` whose names end with `suffix`, sorted, as paths relative to it.
std::vector<std::string> FilesEndingWith(const fs::path& folder, std::string_view suffix) {
    std::vector<std::string> found;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return found;
    // The error_code forms make a failing walk end early with what was found so far, where the
    // plain forms would throw.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // generic_string uses forward slashes on every platform, which content paths rely on.
        const std::string relative = fs::relative(it->path(), folder, ec).generic_string();
        if (relative.ends_with(suffix)) found.push_back(relative);
    }
    // Directory order is unspecified; sorting keeps the report's order the same from run to run.
    std::sort(found.begin(), found.end());
    return found;
}

// Does not check the suffix: a path shorter than it would wrap the subtraction. Callers pass paths
// found by that same suffix, so "props/crate.template.json" gives "props/crate".
std::string Strip(const std::string& path, std::string_view suffix) { return path.substr(0, path.size() - suffix.size()); }

class Checker {
public:
    explicit Checker(ContentCheckReport& report) : report_(report) {}

    void Add(const ContentErrors& errors) {
        for (const ContentError& e : errors) {
            // Errors are told apart by their text, so a fault in one template that several scenes
            // use is reported once.
            if (seen_.insert(e.Text()).second) report_.errors.push_back(e);
        }
    }
    void Scene(const std::string& label, const std::string& text, const detail::SourceChain& chain) {
        ++report_.files;
        std::optional<base::Json> json = base::json::TryParse(text);
        // Text that does not parse goes on as a default Json, leaving Validate to report it. The
        // scene reference is null because nothing is built here.
        detail::ContentBuilder builder(label, json ? std::move(*json) : base::Json(), detail::ContentBuilder::Kind::Scene, chain,
                                       Ref<engine::Scene>());
        if (!builder.Validate()) Add(builder.Errors());
    }
    // The folder only supplies the names; the content itself is read through the chain, so the
    // chain must have a source that covers the folder.
    void Sources(const detail::SourceChain& chain, const fs::path& folder) {
        for (const std::string& t : FilesEndingWith(folder, ".template.json")) {
            ++report_.files;
            ContentErrors errors;
            // The general message is added only when a load fails without giving a reason, so no
            // failure passes silently and no reason is doubled.
            if (!detail::LoadTemplate(chain, Strip(t, ".template.json"), &errors) && errors.empty()) {
                errors.push_back({(folder / t).string(), "", "the template did not load"});
            }
            Add(errors);
        }
        for (const std::string& a : FilesEndingWith(folder, ".asset.json")) {
            ++report_.files;
            ContentErrors errors;
            if (detail::LoadAsset(chain, Strip(a, ".asset.json"), typeid(DataAsset), &errors).IsNull() && errors.empty()) {
                errors.push_back({(folder / a).string(), "", "the data asset did not load"});
            }
            Add(errors);
        }
        for (const char* ext : {".gltf", ".glb"}) {
            for (const std::string& m : FilesEndingWith(folder, ext)) {
                ++report_.files;
                ContentErrors errors;
                if (detail::LoadAsset(chain, Strip(m, ext), typeid(MeshAsset), &errors).IsNull() && errors.empty()) {
                    errors.push_back({(folder / m).string(), "", "the mesh did not load"});
                }
                Add(errors);
            }
        }
    }

    // Baked navigation meshes sit beside their scenes and must read back whole.
    void NavMeshes(const fs::path& folder) {
        for (const std::string& n : FilesEndingWith(folder, ".nav")) {
            ++report_.files;
            const fs::path file = folder / n;
            std::error_code ec;
            // A missing scene does not stop the check: the mesh is still read below, so one file
            // can give two errors.
            if (!fs::exists(folder / (Strip(n, ".nav") + ".scene.json"), ec)) {
                Add({{file.string(), "", "no scene " + Strip(n, ".nav") + ".scene.json beside this navigation mesh"}});
            }
            const std::optional<std::string> bytes = ReadFile(file);
            // This text stands when the file could not be read, since NavMeshData::Read is then
            // not called.
            std::string error = "cannot read the file";
            if (!bytes || !NavMeshData::Read(std::as_bytes(std::span<const char>(bytes->data(), bytes->size())), error)) {
                Add({{file.string(), "", error}});
            }
        }
    }

private:
    // Held by reference, so the report must outlive the Checker.
    ContentCheckReport& report_;
    std::set<std::string> seen_;
};

void CheckSettingsFile(const fs::path& file, Checker& checker, ContentCheckReport& report) {
    std::optional<std::string> text = ReadFile(file);
    // Settings files are optional: one that cannot be read is neither counted nor reported.
    if (!text) return;
    ++report.files;
    std::optional<base::Json> json = base::json::TryParse(*text);
    if (!json || !json->is_object()) checker.Add({{file.string(), "", "not a JSON object (or not valid JSON)"}});
}

}  // namespace

std::shared_ptr<const detail::ContentSource> detail::MakeFolderSource(std::string folder) {
    return std::make_shared<FolderSource>(std::move(folder));
}

ContentCheckReport CheckContent(const std::string& root) {
    ContentCheckReport report;
    Checker checker(report);
    // Kept as a copy, since the next line changes the global value and the end of the function
    // needs the old one.
    const std::string previousRoot = ContentRoot();
    SetContentRoot(root);
    std::unique_ptr<Client> own;
    // A client already current on this thread is used as it is; own then stays null and the reset
    // at the end does nothing.
    if (Client::Current() == nullptr) own = std::make_unique<Client>(Client::Options{nullptr, "check-content"});
    const fs::path base(root);
    std::error_code ec;
    if (!fs::is_directory(base, ec)) {
        checker.Add({{root, "", "the content folder does not exist"}});
    } else {
        CheckSettingsFile(base / "tags-and-layers.json", checker, report);
        CheckSettingsFile(base / "placeholder-types.json", checker, report);
        const detail::SourceChain builtin = detail::BuiltinChain();
        // scenes: every file is checked; every listed scene must have one
        const fs::path index = base / "scenes" / "index.json";
        // The index may be absent. When present, its names must have scene files, while the loop
        // further down also checks scene files it does not list.
        if (std::optional<std::string> text = ReadFile(index)) {
            ++report.files;
            std::optional<base::Json> json = base::json::TryParse(*text);
            if (!json || !json->is_object() || !base::json::Find(*json, "scenes") || !(*json)["scenes"].is_array()) {
                checker.Add({{index.string(), "", "expected {\"scenes\": [names in index order]}"}});
            } else {
                const base::Json& list = (*json)["scenes"];
                for (std::size_t i = 0; i < list.size(); ++i) {
                    // Positions count from zero, so a fault in the third name is reported at
                    // "scenes[2]".
                    const std::string path = "scenes[" + std::to_string(i) + "]";
                    // The text test has to come first, because get<std::string> on another kind of
                    // value would throw.
                    if (!list[i].is_string() || !detail::IsSafeContentPath(list[i].get<std::string>())) {
                        checker.Add({{index.string(), path, "a scene name is a text"}});
                    } else if (!fs::exists(base / "scenes" / (list[i].get<std::string>() + ".scene.json"), ec)) {
                        checker.Add({{index.string(), path, "no file scenes/" + list[i].get<std::string>() + ".scene.json"}});
                    }
                }
            }
        }
        for (const std::string& s : FilesEndingWith(base / "scenes", ".scene.json")) {
            const fs::path file = base / "scenes" / s;
            // An unreadable file is passed on as empty text, which is not valid JSON, so it goes
            // through the same path as a broken scene.
            checker.Scene(file.string(), ReadFile(file).value_or(""), builtin);
        }
        checker.NavMeshes(base / "scenes");
        checker.Sources(builtin, base / "Resources");
        // bundle sources: what the build packs into bundles
        std::vector<fs::path> bundles;
        if (fs::is_directory(base / "bundles", ec)) {
            for (const auto& entry : fs::directory_iterator(base / "bundles", ec)) {
                if (entry.is_directory(ec)) bundles.push_back(entry.path());
            }
        }
        std::sort(bundles.begin(), bundles.end());
        for (const fs::path& folder : bundles) {
            const fs::path manifest = folder / "bundle.json";
            // Counted even when the manifest is missing, since each bundle folder must have one.
            ++report.files;
            std::optional<std::string> text = ReadFile(manifest);
            std::optional<base::Json> json = text ? base::json::TryParse(*text) : std::nullopt;
            if (!json || !json->is_object() || base::json::GetText(*json, "format") != "bundle/1" ||
                base::json::GetText(*json, "id").empty()) {
                // A bad manifest does not end the check of this folder; its contents are still
                // loaded below.
                checker.Add({{manifest.string(), "", "a bundle source needs bundle.json: {\"format\": \"bundle/1\", \"id\": ...}"}});
            } else if (base::json::GetText(*json, "id") != folder.filename().string()) {
                // A folder bundles/forest must name the id "forest".
                checker.Add({{manifest.string(), "id", "the id must be the folder's name, \"" + folder.filename().string() + "\""}});
            }
            detail::SourceChain chain;
            // A new cache for each bundle keeps assets with the same path in two bundles apart.
            // The folder stands before the built-in sources, as a real bundle's entries do.
            chain.push_back({std::make_shared<FolderSource>(folder.string()), std::make_shared<detail::AssetCache>()});
            for (const detail::SourceRef& s : builtin) chain.push_back(s);
            checker.Sources(chain, folder);
            for (const std::string& s : FilesEndingWith(folder, ".scene.json")) {
                const fs::path file = folder / s;
                checker.Scene(file.string(), ReadFile(file).value_or(""), chain);
            }
            checker.NavMeshes(folder);
            chain.front().cache->Clear();
        }
    }
    // The client goes before the root changes back, so its teardown still runs with the checked
    // folder as root.
    own.reset();
    SetContentRoot(previousRoot);
    return report;
}

}  // namespace engine
