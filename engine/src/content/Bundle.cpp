/*
 * Opens zip archives as content bundles: an open operation reads the whole archive into an
 * in-memory map, at most one entry per step, and the finished Bundle answers its lookups from that
 * map. Bundle::Open runs the steps to the end at once, while OpenAsync queues the operation in the
 * current thread's ContentState. Templates and assets load through a source chain that puts the
 * bundle's entries in front of the built-in sources. Closing empties the map and the asset cache,
 * after which queries find nothing.
 */
#include <engine/content/Bundle.h>

#include "content/ContentState.h"

#include <engine/content/Builtin.h>

#include <base/Log.h>

#include <zip.h>

#include <algorithm>
#include <map>

namespace engine {
namespace detail {

/// The archive's files, read and checked when it opened (bundles are small data files).
struct BundleData {
    std::string file;
    std::string id;
    bool open = false;
    // Shared with each ZipSource made for this bundle, so a chain can outlive the bundle. It is
    // the same map, not a copy, so Close empties it for those sources too. std::less<> allows
    // lookups by string_view without building a string.
    std::shared_ptr<std::map<std::string, std::string, std::less<>>> entries =
        std::make_shared<std::map<std::string, std::string, std::less<>>>();
    // Each chain built for this bundle carries this one cache, which lets Close clear it in a
    // single place.
    std::shared_ptr<AssetCache> cache = std::make_shared<AssetCache>();
    zip_t* archive = nullptr;  // only while opening
};

namespace {

// 64u << 20 is 67,108,864 bytes (64 MiB) for one entry. An entry of exactly that size still
// passes, as the check uses a plain greater-than.
constexpr zip_uint64_t kMaxEntryBytes = 64u << 20;
constexpr zip_uint64_t kMaxTotalBytes = 512u << 20;
constexpr const char* kSceneSuffix = ".scene.json";

class ZipSource final : public ContentSource {
public:
    ZipSource(std::string file, std::shared_ptr<const std::map<std::string, std::string, std::less<>>> entries)
        : file_(std::move(file)), entries_(std::move(entries)) {}
    std::optional<std::string> Read(std::string_view relativePath) const override {
        auto it = entries_->find(relativePath);
        if (it == entries_->end()) return std::nullopt;
        return it->second;
    }
    std::string Label(std::string_view relativePath) const override { return file_ + ":" + std::string(relativePath); }

private:
    std::string file_;
    std::shared_ptr<const std::map<std::string, std::string, std::less<>>> entries_;
};

// Copies the message into a string before zip_error_fini, because the text from zip_error_strerror
// belongs to the error object.
std::string ZipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The bundle's own source goes first and the built-in ones follow in their existing order;
// CheckContent builds the same order for bundle folders.
SourceChain ChainOf(const BundleData& data) {
    SourceChain chain;
    chain.push_back(SourceRef{std::make_shared<ZipSource>(data.file, data.entries), data.cache});
    for (SourceRef& s : BuiltinChain()) chain.push_back(std::move(s));
    return chain;
}

}  // namespace
}  // namespace detail

detail::SourceChain detail::BundleAccess::ChainOf(const Bundle& bundle) { return detail::ChainOf(*bundle.data_); }

Bundle::Bundle() : data_(std::make_unique<detail::BundleData>()) {}

Bundle::~Bundle() {
    // The archive is still set here only when an opening was dropped half way; Step clears the
    // pointer on success and on failure. zip_discard closes without writing anything.
    if (data_ && data_->archive != nullptr) zip_discard(data_->archive);
}

// Drives the same Step as the asynchronous way, blocking until done. It needs no ContentState, but
// without one the bundle is not entered in the list that OpenBundles returns. The caller's errors
// are replaced, not appended to.
Ref<Bundle> Bundle::Open(const std::string& file, ContentErrors* errors) {
    Ref<BundleOpenOperation> op(new BundleOpenOperation());
    op->file_ = file;
    while (!op->IsDone()) op->Step();
    if (errors != nullptr) *errors = op->Errors();
    return op->Result();
}

Ref<BundleOpenOperation> Bundle::OpenAsync(const std::string& file) {
    Ref<BundleOpenOperation> op(new BundleOpenOperation());
    op->file_ = file;
    if (detail::ContentState* content = detail::CurrentContent()) {
        content->openings.push_back(op);
    } else {
        // With no ContentState there is no queue to hold the operation, so it comes back already
        // done, carrying the error; callers need no null check.
        op->errors_.push_back({file, "", "bundles open only on a thread that runs a client"});
        op->done_ = true;
    }
    return op;
}

// Does one unit of work per call: the first opens the archive and lists its names, each following
// call handles one entry, and the last checks the manifest and publishes the bundle. An archive
// with 3 entries therefore takes 5 calls. Calls after the end do nothing.
void BundleOpenOperation::Step() {
    if (done_) return;
    auto fail = [this](std::string path, std::string message) {
        errors_.push_back({file_, std::move(path), std::move(message)});
        for (const ContentError& e : errors_) base::Log::Error("engine.bundle", "bundle failed to open: " + e.Text());
        if (pending_ && pending_->data_->archive != nullptr) {
            zip_discard(pending_->data_->archive);
            // Must be cleared before the Reset below, or the bundle's destructor would discard the
            // same archive a second time.
            pending_->data_->archive = nullptr;
        }
        pending_.Reset();
        done_ = true;
        progress_ = 1;
    };
    if (!started_) {
        started_ = true;
        pending_ = Ref<Bundle>(new Bundle());
        pending_->data_->file = file_;
        int code = 0;
        zip_t* archive = zip_open(file_.c_str(), ZIP_RDONLY, &code);
        if (archive == nullptr) {
            fail("", "not a readable bundle archive: " + detail::ZipError(code));
            return;
        }
        pending_->data_->archive = archive;
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
            if (name == nullptr) {
                fail("", "an entry of the archive has no readable name");
                return;
            }
            // A position in names_ doubles as the entry's index in the archive, so no name may be
            // skipped here; folder entries are listed too and passed over later.
            names_.emplace_back(name);
        }
        return;
    }
    zip_t* archive = pending_->data_->archive;
    if (next_ < names_.size()) {
        const std::string& name = names_[next_];
        // Advances before any check, so each return below leaves the next call at the following
        // entry.
        const zip_uint64_t index = next_++;
        // Reading fills the first nine tenths: after 2 of 4 entries this is 0.9 * 2 / 4 = 0.45.
        // The rest is left for the manifest step.
        progress_ = 0.9 * static_cast<double>(next_) / static_cast<double>(names_.size());
        if (name.ends_with("/")) return;  // a folder entry
        // One bad path fails the whole bundle instead of dropping just that entry.
        if (!detail::IsSafeContentPath(name)) {
            fail(name, "an entry has an unsafe path");
            return;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        // libzip fills only the fields it knows and marks them in valid, so size means nothing
        // unless ZIP_STAT_SIZE is set.
        if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
            fail(name, "the entry cannot be read");
            return;
        }
        // Both limits are tested on the declared size before any buffer is allocated. With 500 MiB
        // already kept, a 20 MiB entry fails: it is under the entry limit, but 520 MiB is over the
        // total of 512.
        std::size_t total = 0;
        for (const auto& [path, bytes] : *pending_->data_->entries) total += bytes.size();
        if (stat.size > detail::kMaxEntryBytes || total + stat.size > detail::kMaxTotalBytes) {
            fail(name, "the entry is larger than a bundle may hold");
            return;
        }
        zip_file_t* entry = zip_fopen_index(archive, index, 0);
        if (entry == nullptr) {
            fail(name, std::string("the entry cannot be opened: ") + zip_strerror(archive));
            return;
        }
        std::string bytes(static_cast<std::size_t>(stat.size), '\0');
        // An empty entry skips this read and counts as 0 bytes read; the one-byte read below still
        // takes it to its end.
        zip_int64_t got = bytes.empty() ? 0 : zip_fread(entry, bytes.data(), stat.size);
        char extra = 0;
        const zip_int64_t more = got >= 0 ? zip_fread(entry, &extra, 1) : -1;  // reading to the end checks the CRC
        // Copied now because the message belongs to entry, which zip_fclose frees.
        const std::string error = got < 0 || more < 0 ? zip_file_strerror(entry) : "";
        zip_fclose(entry);
        // The data must match the declared size exactly: fewer bytes make got differ from
        // stat.size, and a surplus byte makes more equal 1 instead of 0.
        if (got < 0 || more < 0 || static_cast<zip_uint64_t>(got) != stat.size || more != 0) {
            fail(name, "the entry is damaged" + (error.empty() ? std::string() : ": " + error));
            return;
        }
        // emplace keeps the first entry when a path occurs twice in the archive.
        pending_->data_->entries->emplace(name, std::move(bytes));
        return;
    }
    zip_discard(archive);
    // Everything is in memory now. Clearing the pointer keeps fail and the destructor from
    // discarding the archive again.
    pending_->data_->archive = nullptr;
    const auto& entries = *pending_->data_->entries;
    auto manifest = entries.find("bundle.json");
    if (manifest == entries.end()) {
        fail("bundle.json", "the bundle has no manifest");
        return;
    }
    std::optional<base::Json> json = base::json::TryParse(manifest->second);
    if (!json || !json->is_object() || base::json::GetText(*json, "format") != "bundle/1") {
        fail("bundle.json", "the manifest is not {\"format\": \"bundle/1\", \"id\": ...}");
        return;
    }
    pending_->data_->id = base::json::GetText(*json, "id");
    if (pending_->data_->id.empty()) {
        fail("bundle.json", "the manifest names no \"id\"");
        return;
    }
    pending_->data_->open = true;
    // pending_ gives up its reference here, so the lines below must use result_.
    result_ = std::move(pending_);
    // The list holds a reference, so a bundle opened on a thread with a ContentState stays alive
    // until it is closed or that list lets it go, even if the caller drops it.
    if (detail::ContentState* content = detail::CurrentContent()) content->bundles.push_back(result_);
    base::Log::Info("engine.bundle", "bundle opened: \"" + result_->Id() + "\" from " + file_);
    progress_ = 1;
    done_ = true;
}

// Id and File keep their values after Close, which clears only the entries and the cache.
const std::string& Bundle::Id() const noexcept { return data_->id; }
const std::string& Bundle::File() const noexcept { return data_->file; }
bool Bundle::IsOpen() const noexcept { return data_->open; }

bool Bundle::Contains(std::string_view path) const {
    if (!data_->open) return false;
    // The path comes without its extension. For "ui/menu" the search starts at "ui/menu.", which
    // finds "ui/menu.png"; the dot keeps "ui/menubar.png" from matching.
    const std::string prefix = std::string(path) + ".";
    auto it = data_->entries->lower_bound(prefix);
    return it != data_->entries->end() && it->first.starts_with(prefix) &&
           it->first.find('/', prefix.size()) == std::string::npos;
}

// Gives full paths without the suffix, in the map's sorted order: "levels/one.scene.json" becomes
// "levels/one".
std::vector<std::string> Bundle::ScenePaths() const {
    std::vector<std::string> paths;
    if (!data_->open) return paths;
    const std::string suffix = detail::kSceneSuffix;
    for (const auto& [name, bytes] : *data_->entries) {
        if (name.ends_with(suffix)) paths.push_back(name.substr(0, name.size() - suffix.size()));
    }
    return paths;
}

// Keeps only the part after the last slash, so scenes of the same name in two folders appear
// twice.
std::vector<std::string> Bundle::SceneNames() const {
    std::vector<std::string> names;
    for (const std::string& path : ScenePaths()) {
        const std::size_t slash = path.rfind('/');
        names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
    }
    return names;
}

// Compares short names: "one" finds "levels/one", but "levels/one" itself does not.
bool Bundle::ContainsScene(std::string_view sceneName) const {
    const std::vector<std::string> names = SceneNames();
    return std::find(names.begin(), names.end(), sceneName) != names.end();
}

// When several folders hold a scene of this name, the first path in sorted order wins. The label
// is written only when a scene is found.
std::optional<std::string> Bundle::SceneText(std::string_view sceneName, std::string* label) const {
    for (const std::string& path : ScenePaths()) {
        const std::size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name != sceneName) continue;
        const std::string entry = path + detail::kSceneSuffix;
        if (label != nullptr) *label = data_->file + ":" + entry;
        return data_->entries->at(entry);
    }
    return std::nullopt;
}

// Picks the scene by the same rule as SceneText, so text and mesh belong together. If that scene
// has no mesh the answer is nullopt, without trying later scenes of the same name.
std::optional<std::string> Bundle::SceneNavMesh(std::string_view sceneName, std::string* label) const {
    for (const std::string& path : ScenePaths()) {
        const std::size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name != sceneName) continue;
        const std::string entry = path + ".nav";
        const auto found = data_->entries->find(entry);
        if (found == data_->entries->end()) return std::nullopt;
        if (label != nullptr) *label = data_->file + ":" + entry;
        return found->second;
    }
    return std::nullopt;
}

Ref<SceneObject> Bundle::LoadTemplate(std::string_view path) {
    if (!data_->open) return {};
    ContentErrors errors;
    std::shared_ptr<detail::TemplateData> tpl = detail::LoadTemplate(detail::ChainOf(*data_), path, &errors);
    for (const ContentError& e : errors) base::Log::Warning("engine.bundle", e.Text());
    // Hands out the loaded template's own root, not a copy, so changes to it would change the
    // template.
    return tpl ? tpl->root : Ref<SceneObject>();
}

Ref<RefCounted> Bundle::LoadAsset(std::string_view path, std::type_index type) {
    if (!data_->open) return {};
    ContentErrors errors;
    Ref<RefCounted> asset = detail::LoadAsset(detail::ChainOf(*data_), path, type, &errors);
    for (const ContentError& e : errors) base::Log::Warning("engine.bundle", e.Text());
    return asset;
}

// Clearing the shared map also empties the ZipSources that chains still hold. A second call
// returns at once.
void Bundle::Close() {
    if (!data_->open) return;
    data_->open = false;
    data_->cache->Clear();
    data_->entries->clear();
    if (detail::ContentState* content = detail::CurrentContent()) {
        std::erase_if(content->bundles, [this](const Ref<Bundle>& b) { return b.Get() == this; });
    }
    base::Log::Info("engine.bundle", "bundle closed: \"" + data_->id + "\"");
}

std::vector<Ref<Bundle>> Bundle::OpenBundles() {
    detail::ContentState* content = detail::CurrentContent();
    // Returns a copy of the list, so a caller can close bundles while walking it.
    return content == nullptr ? std::vector<Ref<Bundle>>() : content->bundles;
}

}  // namespace engine
