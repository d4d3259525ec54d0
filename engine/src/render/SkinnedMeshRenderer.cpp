/*
 * Computes the bone matrices of skinned meshes, relative to a root bone, once per frame in the
 * late phase. BindToRig fills the bone list by matching the skin's joint names with objects under
 * a rig. Relink turns that list into parent indices and a parents-first order, and UpdateBones
 * follows this order so that a bone can reuse its parent's fresh world matrix. The indices
 * describe one particular list, so a changed list must be relinked before the next update.
 */
#include <engine/render/SkinnedMeshRenderer.h>

#include <base/Log.h>

#include <engine/core/Client.h>
#include <engine/core/Transform.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace engine {
namespace {

constexpr std::string_view kContext = "engine.skin";

// The skinned renderers of one client that are active now, updated after the late step.
struct SkinnedSet {
    std::vector<Ref<SkinnedMeshRenderer>> active;
    bool installed = false;
};

// The first call for a client installs the update step. Without a client the list is per thread
// and nothing updates it, so UpdateBones has to be called directly.
SkinnedSet& Set() {
    Client* client = Client::Current();
    if (!client) {
        thread_local SkinnedSet none;
        return none;
    }
    SkinnedSet& set = client->Extension<SkinnedSet>();
    if (!set.installed) {
        set.installed = true;
        client->AddSystem(FramePhase::LateFrame, "skinned meshes", [client] {
            // The list is walked in place, so UpdateBones must not activate or deactivate a
            // skinned renderer.
            for (const Ref<SkinnedMeshRenderer>& r : client->Extension<SkinnedSet>().active) {
                if (r && r->IsActiveAndEnabled()) r->UpdateBones();
            }
        });
    }
    return set;
}

// The same composition as the transform's own: translate, rotate, scale.
glm::mat4 LocalMatrix(const Transform& t) {
    glm::mat4 m = glm::mat4_cast(t.LocalRotation());
    const glm::vec3 s = t.LocalScale();
    // Scaling the columns equals multiplying by a scale matrix on the right, so scale applies
    // before rotation. The translation column is set afterwards and stays unscaled.
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = glm::vec4(t.LocalPosition(), 1.0f);
    return m;
}

}  // namespace

void SkinnedMeshRenderer::SetBones(std::vector<Ref<SceneObject>> bones) {
    bones_ = std::move(bones);
    Relink();
}

std::vector<std::string> SkinnedMeshRenderer::BoneNames() const {
    std::vector<std::string> names;
    names.reserve(bones_.size());
    // An empty bone still adds an empty name, which keeps the indices in line with the bone list.
    for (const Ref<SceneObject>& b : bones_) names.push_back(b ? b->Name() : std::string());
    return names;
}

// The result points into the mesh's own skin list, so it must not be kept beyond the mesh. No mesh
// or an index out of range gives null.
const MeshSkin* SkinnedMeshRenderer::Skin() const noexcept {
    const Ref<MeshAsset>& mesh = Mesh();
    if (!mesh || skin_ < 0 || static_cast<std::size_t>(skin_) >= mesh->Skins().size()) return nullptr;
    return &mesh->Skins()[static_cast<std::size_t>(skin_)];
}

// Resolves the bones and the root first and stores them last, so a failed bind leaves the old ones
// in place.
bool SkinnedMeshRenderer::BindToRig(const Ref<SceneObject>& rig, const Ref<SceneObject>& rootBone) {
    const std::string who = Owner() ? Owner()->Name() : std::string("a skinned mesh");
    const MeshSkin* skin = Skin();
    if (!skin) {
        base::Log::Error(kContext, "'" + who + "' has no skin " + std::to_string(skin_) + " to bind; its bones stay");
        return false;
    }
    if (!rig) {
        base::Log::Error(kContext, "'" + who + "' cannot bind its skin to no rig; its bones stay");
        return false;
    }
    // Every object under the rig by name, the first in hierarchy order winning.
    std::unordered_map<std::string, Ref<SceneObject>> byName;
    // A std::function, because the lambda calls itself. It visits an object before its children,
    // and the rig itself counts as a possible bone.
    std::function<void(const Ref<SceneObject>&)> walk = [&](const Ref<SceneObject>& o) {
        byName.try_emplace(o->Name(), o);
        const Transform& t = o->GetTransform();
        for (std::size_t i = 0; i < t.ChildCount(); ++i) walk(t.Child(i));
    };
    walk(rig);
    std::vector<Ref<SceneObject>> bones;
    bones.reserve(skin->jointNames.size());
    // The bones follow the order of the joint names, since UpdateBones pairs them with the inverse
    // bind matrices by index.
    for (const std::string& name : skin->jointNames) {
        auto it = byName.find(name);
        if (it == byName.end()) {
            base::Log::Error(kContext, "'" + who + "' cannot bind its skin to '" + rig->Name() + "': the rig has no bone \"" +
                                           name + "\"");
            return false;
        }
        bones.push_back(it->second);
    }
    // The given root bone comes first, then the object named like the skin's skeleton node, and
    // last the rig itself.
    Ref<SceneObject> root = rootBone;
    if (!root && skin->skeleton >= 0 && Mesh()) {
        auto it = byName.find(Mesh()->Nodes()[static_cast<std::size_t>(skin->skeleton)].name);
        if (it != byName.end()) root = it->second;
    }
    rootBone_ = root ? root : rig;
    SetBones(std::move(bones));
    return true;
}

void SkinnedMeshRenderer::Relink() {
    const std::size_t n = bones_.size();
    parentEntry_.assign(n, -1);
    std::unordered_map<const SceneObject*, int> entry;
    for (std::size_t i = 0; i < n; ++i) {
        // When an object is listed twice, children link to its first entry. Empty bones are left
        // out, so they are not linked as a parent.
        if (bones_[i]) entry.try_emplace(bones_[i].Get(), static_cast<int>(i));
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!bones_[i]) continue;
        // Only the direct parent counts. A bone whose parent is outside the list keeps -1 and
        // takes its full world matrix later.
        const Ref<SceneObject> parent = bones_[i]->GetTransform().Parent();
        auto it = parent ? entry.find(parent.Get()) : entry.end();
        if (it != entry.end()) parentEntry_[i] = it->second;
    }
    // Parents before children: the depth among the bones orders them.
    std::vector<int> depth(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        int d = 0;
        // Counts the steps up to a bone without a listed parent; the limit ends the walk even if
        // the links formed a loop.
        for (int p = parentEntry_[i]; p >= 0 && d <= static_cast<int>(n); p = parentEntry_[static_cast<std::size_t>(p)]) ++d;
        depth[i] = d;
    }
    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i) order_[i] = static_cast<int>(i);
    // Parents {1, 2, -1} give depths {2, 1, 0} and the order {2, 1, 0}. Bones of equal depth keep
    // their list order.
    std::stable_sort(order_.begin(), order_.end(), [&depth](int a, int b) {
        return depth[static_cast<std::size_t>(a)] < depth[static_cast<std::size_t>(b)];
    });
    world_.assign(n, glm::mat4(1.0f));
    matrices_.assign(n, glm::mat4(1.0f));
}

void SkinnedMeshRenderer::UpdateBones() {
    // This notices a change of length only; replacing bones one for one needs a Relink of its own.
    if (parentEntry_.size() != bones_.size()) Relink();
    const MeshSkin* skin = Skin();
    // Inverse bind matrices are used only when there is exactly one per bone; otherwise the result
    // is the plain bone pose relative to the root.
    const bool binds = skin != nullptr && skin->inverseBindMatrices.size() == bones_.size();
    const Ref<SceneObject>& root = rootBone_ ? rootBone_ : Owner();
    const glm::mat4 toRoot = root ? glm::inverse(root->GetTransform().LocalToWorld()) : glm::mat4(1.0f);
    for (const int index : order_) {
        const auto i = static_cast<std::size_t>(index);
        const Ref<SceneObject>& bone = bones_[i];
        if (!bone) {
            world_[i] = glm::mat4(1.0f);
            matrices_[i] = glm::mat4(1.0f);
            continue;
        }
        const Transform& t = bone->GetTransform();
        const int p = parentEntry_[i];
        // A bone moved to another parent since the link falls back to the full walk.
        if (p >= 0 && bones_[static_cast<std::size_t>(p)] && t.Parent() == bones_[static_cast<std::size_t>(p)]) {
            // The parent's matrix was written earlier in this pass, so one local matrix is enough
            // instead of a walk up the hierarchy.
            world_[i] = world_[static_cast<std::size_t>(p)] * LocalMatrix(t);
        } else {
            world_[i] = t.LocalToWorld();
        }
        // Read from right to left: from the mesh's bind pose into bone space, out to the world,
        // then into the root's space.
        matrices_[i] = binds ? toRoot * world_[i] * skin->inverseBindMatrices[i] : toRoot * world_[i];
    }
}

void SkinnedMeshRenderer::Serialize(Archive& a) {
    Renderer::Serialize(a);
    a.Field("skin", skin_);
    a.Field("bones", bones_);
    a.Field("rootBone", rootBone_);
}

void SkinnedMeshRenderer::OnFieldsRead() {
    Renderer::OnFieldsRead();
    Relink();
}

FieldProblems SkinnedMeshRenderer::CheckFields() const {
    FieldProblems problems;
    if (!Mesh()) return problems;
    if (!Skin()) {
        problems.push_back({"skin", "the mesh \"" + Mesh()->Path() + "\" has no skin " + std::to_string(skin_)});
        return problems;
    }
    // An empty list is accepted, but a partial one is reported, such as 3 bones for a skin of 4
    // joints.
    if (!bones_.empty() && bones_.size() != Skin()->joints.size()) {
        problems.push_back({"bones", std::to_string(bones_.size()) + " bones for a skin of " +
                                         std::to_string(Skin()->joints.size()) + " joints"});
    }
    return problems;
}

void SkinnedMeshRenderer::OnActivate() {
    Relink();  // references content resolved after the fields were read are in place now
    Set().active.push_back(Ref<SkinnedMeshRenderer>(this));
}

void SkinnedMeshRenderer::OnDeactivate() {
    // Also sweeps out references that have become empty.
    std::erase_if(Set().active, [this](const Ref<SkinnedMeshRenderer>& r) { return r.Get() == this || !r; });
}

}  // namespace engine
