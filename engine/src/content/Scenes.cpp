/*
 * Loads scenes by name or build index, either in slices spread over frames or built in one
 * blocking call. Start finds the scene's text in the build list or an open bundle and queues an
 * operation on the thread's client. A Frame system then steps the queued operations, and a
 * SceneActivation system swaps built ones in, in queue order. A failure at any of these stages
 * goes through one path that marks the operation done and raises its completion event.
 */
#include <engine/content/Scenes.h>

#include "content/ContentState.h"
#include "content/SceneBuilder.h"
#include "navigation/SceneNavMesh.h"

#include <engine/content/Builtin.h>
#include <engine/content/Bundle.h>
#include <engine/core/Client.h>

#include <base/Files.h>
#include <base/Log.h>

#include <algorithm>

namespace engine {

LoadOperation::LoadOperation() = default;
LoadOperation::~LoadOperation() = default;

// An operation gets its name and builder, is stepped until built_, then activated. Built but not
// done means it is waiting for its turn or for permission to activate.
struct ScenesAccess {
    static bool Built(const LoadOperation& op) { return op.built_; }
    static void SetName(LoadOperation& op, std::string name) { op.name_ = std::move(name); }
    static void SetBuilder(LoadOperation& op, int index, std::unique_ptr<detail::ContentBuilder> builder) {
        op.buildIndex_ = index;
        op.builder_ = std::move(builder);
    }
    // Raises completed_ and sets progress_ to 1 just as a success does, so a listener has to check
    // Failed(). The flags are set before the event so that handlers see the final state.
    static void Fail(LoadOperation& op, ContentErrors errors) {
        op.errors_.insert(op.errors_.end(), errors.begin(), errors.end());
        for (const ContentError& e : op.errors_) base::Log::Error("engine.scene", "scene \"" + op.name_ + "\" failed to load: " + e.Text());
        if (op.builder_) op.builder_->Abort();
        op.builder_.reset();
        op.scene_.Reset();
        op.failed_ = true;
        op.done_ = true;
        op.progress_ = 1;
        op.completed_.Raise(Ref<LoadOperation>(&op));
    }
    // One step of reading and building; true while more steps are needed.
    static void Step(LoadOperation& op, std::size_t objects) {
        // A built operation stays queued until activation and is still stepped each frame; its
        // builder is already gone, so it must stop here.
        if (op.done_ || op.built_) return;
        detail::ContentBuilder& b = *op.builder_;
        if (op.scene_.IsNull()) {
            // A null scene marks the first step. Validation comes before CreateScene, so a
            // rejected document leaves no scene behind on the client.
            if (!b.Validate()) {
                Fail(op, b.Errors());
                return;
            }
            Client* client = Client::Current();
            op.scene_ = client->CreateScene(op.name_, op.buildIndex_);
            b.SetTarget(op.scene_);
            op.progress_ = 0.1;
            return;
        }
        const bool done = b.Build(objects);
        if (b.Failed()) {
            Fail(op, b.Errors());
            return;
        }
        // At least 1, so that a scene without objects does not divide by zero.
        const double total = static_cast<double>(std::max<std::size_t>(1, b.ObjectCount()));
        // Building covers 0.1 to 0.9: with 50 of 200 objects built, 0.1 + 0.8 * 0.25 gives 0.3.
        // The last tenth is left for activation.
        op.progress_ = 0.1 + 0.8 * static_cast<double>(b.BuiltCount()) / total;
        if (done) {
            op.built_ = true;
            op.progress_ = 0.9;
            op.builder_.reset();
        }
    }
    static void Activate(LoadOperation& op) {
        Client* client = Client::Current();
        // the level's mesh is in place before any of its objects wakes up
        UseNavMeshOf(op);
        client->ActivateScene(op.scene_);
        // Set after ActivateScene, so wake-up hooks and scene events still see the operation as
        // not done, while completed_ handlers see it done.
        op.done_ = true;
        op.progress_ = 1;
        if (detail::ContentState* content = detail::CurrentContent()) content->Prune(true);
        op.completed_.Raise(Ref<LoadOperation>(&op));
    }
    // Picks the source as Start does: the content folder for a listed scene, otherwise the first
    // open bundle that contains it. The result is handed on even when no bytes were found.
    static void UseNavMeshOf(const LoadOperation& op) {
        std::string label;
        std::optional<std::string> bytes;
        if (op.buildIndex_ >= 0) {
            label = ContentRoot() + "/scenes/" + op.name_ + ".nav";
            bytes = base::ReadWholeFile(label);
        } else {
            for (const Ref<Bundle>& bundle : Bundle::OpenBundles()) {
                if (!bundle->ContainsScene(op.name_)) continue;
                bytes = bundle->SceneNavMesh(op.name_, &label);
                break;
            }
        }
        detail::UseSceneNavMesh(label, bytes);
    }
};

namespace {

// Kept as a client extension; constructing it adds both systems, so they exist once per client.
struct ScenesState {
    ScenesState() {
        Client* client = Client::Current();
        if (client == nullptr) return;
        client->AddSystem(FramePhase::Frame, "scene loading", [] {
            Client* c = Client::Current();
            if (c == nullptr) return;
            // A step that fails raises completed_, and a handler may queue another load. The copy
            // keeps this loop valid and the operations alive.
            const std::vector<Ref<LoadOperation>> ops = c->Extension<ScenesState>().pending;
            for (const Ref<LoadOperation>& op : ops) ScenesAccess::Step(*op, Scenes::kObjectsPerStep);
        });
        client->AddSystem(FramePhase::SceneActivation, "scene activation", [] {
            Client* c = Client::Current();
            if (c == nullptr) return;
            ScenesState& state = c->Extension<ScenesState>();
            // Works from the front only. With a failed A, a built B and an unfinished C, A is
            // dropped, B is activated and the loop stops at C.
            while (!state.pending.empty()) {
                Ref<LoadOperation> op = state.pending.front();
                if (op->IsDone()) {
                    state.pending.erase(state.pending.begin());
                    continue;
                }
                if (!ScenesAccess::Built(*op) || !op->AllowActivation()) break;  // later loads wait their turn
                // Removed before activation, because the hooks and handlers it runs may change the
                // queue.
                state.pending.erase(state.pending.begin());
                ScenesAccess::Activate(*op);
            }
        });
    }
    std::vector<Ref<LoadOperation>> pending;
};

// The result is never null: an operation that cannot start comes back already failed and is not
// queued.
Ref<LoadOperation> Start(std::string_view name) {
    Ref<LoadOperation> op(new LoadOperation());
    ScenesAccess::SetName(*op, std::string(name));
    Client* client = Client::Current();
    if (client == nullptr) {
        ScenesAccess::Fail(*op, {{std::string(name), "", "scenes load only on a thread that runs a client"}});
        return op;
    }
    std::string label;
    std::optional<std::string> text;
    detail::SourceChain chain;
    const int index = Scenes::BuildIndexOf(name);
    // The build list is asked first, so a listed scene wins over one of the same name in a bundle.
    if (index >= 0) {
        label = ContentRoot() + "/scenes/" + std::string(name) + ".scene.json";
        text = base::ReadWholeFile(label);
        if (!text) {
            ScenesAccess::Fail(*op, {{label, "", "the scene is listed in scenes/index.json but its file cannot be read"}});
            return op;
        }
        chain = detail::BuiltinChain();
    } else {
        for (const Ref<Bundle>& bundle : Bundle::OpenBundles()) {
            if (!bundle->ContainsScene(name)) continue;
            text = bundle->SceneText(name, &label);
            chain = detail::BundleAccess::ChainOf(*bundle);
            break;
        }
        if (!text) {
            ScenesAccess::Fail(*op, {{std::string(name), "", "no such scene in scenes/index.json or in an open bundle"}});
            return op;
        }
    }
    // Text that does not parse becomes a default Json value; the verdict is left to Validate in
    // the first step.
    std::optional<base::Json> json = base::json::TryParse(*text);
    ScenesAccess::SetBuilder(*op, index,
                             std::make_unique<detail::ContentBuilder>(label, json ? std::move(*json) : base::Json(),
                                                                      detail::ContentBuilder::Kind::Scene, std::move(chain),
                                                                      Ref<Scene>()));
    // Queued last, so each pending operation that is not done or built has a builder, which Step
    // relies on.
    client->Extension<ScenesState>().pending.push_back(op);
    return op;
}

}  // namespace

// Steps the operation on the spot with no practical object limit. Ok means built, not active: the
// scene is swapped in by a later SceneActivation phase.
base::Status Scenes::Load(std::string_view name) {
    Ref<LoadOperation> op = Start(name);
    while (!op->IsDone() && !op->built_) ScenesAccess::Step(*op, static_cast<std::size_t>(-1));
    if (!op->Failed()) return base::Status::Ok();
    const ContentErrors& errors = op->Errors();
    return base::Status::Failed(errors.empty() ? "the scene " + std::string(name) + " did not load" : errors.front().Text());
}

base::Status Scenes::Load(int buildIndex) {
    const std::vector<std::string> list = BuildList();
    if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= list.size()) {
        const std::string why = "no scene with the index " + std::to_string(buildIndex);
        base::Log::Error("engine.scene", why);
        return base::Status::Failed(why);
    }
    return Load(list[static_cast<std::size_t>(buildIndex)]);
}

Ref<LoadOperation> Scenes::LoadAsync(std::string_view name) { return Start(name); }

Ref<LoadOperation> Scenes::LoadAsync(int buildIndex) {
    const std::vector<std::string> list = BuildList();
    if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= list.size()) {
        // An index out of range, say 7, is looked up as the name "#7", so the caller still gets an
        // operation that reports the failure.
        return Start('#' + std::to_string(buildIndex));
    }
    return Start(list[static_cast<std::size_t>(buildIndex)]);
}

Ref<Scene> Scenes::Active() {
    Client* client = Client::Current();
    return client == nullptr ? Ref<Scene>() : client->ActiveScene();
}

Event<Ref<Scene>>& Scenes::Loaded() {
    // Lets callers subscribe without a null check when no client runs; nothing here raises this
    // event.
    static thread_local Event<Ref<Scene>> none;
    Client* client = Client::Current();
    return client == nullptr ? none : client->SceneLoaded();
}

Event<Ref<Scene>>& Scenes::Unloaded() {
    static thread_local Event<Ref<Scene>> none;
    Client* client = Client::Current();
    return client == nullptr ? none : client->SceneUnloaded();
}

// Reads the index file anew on each call; a missing or malformed file gives an empty list. Entries
// that are not strings are skipped and take no index: in ["a", 5, "b"], "b" has index 1.
std::vector<std::string> Scenes::BuildList() {
    std::vector<std::string> list;
    std::optional<std::string> text = base::ReadWholeFile(ContentRoot() + "/scenes/index.json");
    if (!text) return list;
    std::optional<base::Json> json = base::json::TryParse(*text);
    if (!json || !json->is_object()) return list;
    for (const base::Json& name : base::json::GetArray(*json, "scenes")) {
        if (name.is_string()) list.push_back(name.get<std::string>());
    }
    return list;
}

// Returns the first match, so a name listed twice resolves to its lower index.
int Scenes::BuildIndexOf(std::string_view name) {
    const std::vector<std::string> list = BuildList();
    auto it = std::find(list.begin(), list.end(), name);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace engine
