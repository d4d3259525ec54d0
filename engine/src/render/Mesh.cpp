/*
 * Reads a glTF 2.0 file from memory into meshes, nodes and skins, and builds scene objects from
 * the node tree. Parse checks each index before storing it, so later code can follow links between
 * nodes, meshes and skins without testing them again. It works in a fixed order: meshes, nodes,
 * parent links, skins, roots, and last a merged mesh of everything the scene places. A failure
 * along the way gives an empty Ref and an error text. Instantiate then walks the same roots and
 * children to create one object per placed node.
 */
#include <engine/render/Mesh.h>

#include <engine/core/Transform.h>

#include <base/Log.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/matrix_decompose.hpp>

#include <tiny_gltf.h>

#include <cstring>
#include <functional>

namespace engine {
namespace {

// Content files are self-contained: a buffer or image that names an outside file is refused
// rather than read from wherever the name points.
bool RefuseExists(const std::string&, void*) { return false; }
std::string KeepPath(const std::string& path, void*) { return path; }
bool RefuseRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
    // Appended rather than assigned, so that what the loader has already reported is kept.
    if (err != nullptr) *err += "external file \"" + path + "\" refused: buffers must be inside the file\n";
    return false;
}
bool RefuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err != nullptr) *err += "writing refused\n";
    return false;
}
// Images are not decoded: nothing here draws them.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    // Reporting success lets the loader carry on with the rest of a file that has images in it.
    return true;
}

glm::mat4 NodeMatrix(const MeshNode& node) {
    // Applied right to left: scale, then rotation, then translation. With scale 2, no rotation and
    // translation (1,0,0), the point (3,0,0) goes to (6,0,0) and then (7,0,0).
    return glm::translate(glm::mat4(1.0f), node.translation) * glm::mat4_cast(node.rotation) *
           glm::scale(glm::mat4(1.0f), node.scale);
}

// Reads `count` elements of an accessor as floats (VEC3, MAT4) or unsigned indices (SCALAR), checking
// every offset against the buffer so a damaged file cannot read out of bounds.
bool AccessorSpan(const tinygltf::Model& model, int index, int wantType, const unsigned char** data,
                  std::size_t* stride, std::size_t* count, int* componentType, std::string* error) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size()) {
        *error = "accessor " + std::to_string(index) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(index)];
    if (a.type != wantType) {
        *error = "accessor " + std::to_string(index) + " has the wrong type";
        return false;
    }
    // A sparse accessor replaces some elements with values stored elsewhere; read as a plain one
    // it would give wrong data without any sign of it.
    if (a.sparse.isSparse) {
        *error = "sparse accessors are not supported";
        return false;
    }
    if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= model.bufferViews.size()) {
        *error = "accessor " + std::to_string(index) + " has no buffer view";
        return false;
    }
    const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size()) {
        *error = "buffer view " + std::to_string(a.bufferView) + " has no buffer";
        return false;
    }
    const std::vector<unsigned char>& bytes = model.buffers[static_cast<std::size_t>(view.buffer)].data;
    std::size_t componentSize = 0;
    switch (a.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: componentSize = 4; break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: componentSize = 2; break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: componentSize = 1; break;
        default: *error = "accessor " + std::to_string(index) + " has an unsupported component type"; return false;
    }
    const std::size_t components = wantType == TINYGLTF_TYPE_VEC3 ? 3 : wantType == TINYGLTF_TYPE_MAT4 ? 16 : 1;
    // Callers copy vectors and matrices straight into float arrays, so integer or normalised
    // storage would be misread.
    if (wantType != TINYGLTF_TYPE_SCALAR && a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
        *error = "accessor " + std::to_string(index) + " must hold floats";
        return false;
    }
    if (wantType == TINYGLTF_TYPE_SCALAR && a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
        *error = "accessor " + std::to_string(index) + " must hold whole numbers";
        return false;
    }
    const std::size_t element = componentSize * components;
    // A byteStride of 0 means the elements are packed without gaps, so the step is the element
    // size: 12 bytes for a float VEC3.
    const std::size_t step = view.byteStride != 0 ? view.byteStride : element;
    const std::size_t start = view.byteOffset + a.byteOffset;
    // The view is checked against the buffer first, then the accessor against the view; each
    // subtraction follows the test that keeps it from going below zero. The last element needs
    // only its own bytes, not a whole step: three VEC3 at a stride of 16 need 2 * 16 + 12 = 44
    // bytes, not 48.
    if (step < element || view.byteOffset > bytes.size() || view.byteLength > bytes.size() - view.byteOffset ||
        a.byteOffset > view.byteLength ||
        (a.count > 0 && (a.count - 1) * step + element > view.byteLength - a.byteOffset)) {
        *error = "accessor " + std::to_string(index) + " reaches past its buffer";
        return false;
    }
    *data = bytes.data() + start;
    *stride = step;
    *count = a.count;
    *componentType = a.componentType;
    return true;
}

// Merges the triangle primitives of one glTF mesh into a single list of positions, normals and
// indices. On failure the output may be partly filled, so the caller must discard it.
bool ReadMesh(const tinygltf::Model& model, const tinygltf::Mesh& source, MeshData& out, std::string_view label,
              std::string* error) {
    out.name = source.name;
    for (const tinygltf::Primitive& primitive : source.primitives) {
        if (primitive.mode != TINYGLTF_MODE_TRIANGLES) {
            base::Log::Warning("engine.mesh", std::string(label) + ": mesh \"" + source.name +
                                                  "\" has a primitive that is not triangles; skipped");
            continue;
        }
        const auto position = primitive.attributes.find("POSITION");
        if (position == primitive.attributes.end()) {
            *error = "mesh \"" + source.name + "\" has a primitive without positions";
            return false;
        }
        const unsigned char* data = nullptr;
        std::size_t stride = 0;
        std::size_t count = 0;
        int type = 0;
        if (!AccessorSpan(model, position->second, TINYGLTF_TYPE_VEC3, &data, &stride, &count, &type, error)) return false;
        // Vertices already taken from earlier primitives; this primitive's indices count from 0
        // and are shifted by this much.
        const std::size_t base = out.positions.size();
        for (std::size_t i = 0; i < count; ++i) {
            float v[3];
            // Copied byte by byte because an offset or stride in the file need not leave the
            // floats aligned for direct access.
            std::memcpy(v, data + i * stride, sizeof v);
            out.positions.emplace_back(v[0], v[1], v[2]);
        }
        const auto normal = primitive.attributes.find("NORMAL");
        if (normal != primitive.attributes.end()) {
            std::size_t normalCount = 0;
            // Reuses data and stride, which is possible only because the positions have been
            // copied out by now.
            if (!AccessorSpan(model, normal->second, TINYGLTF_TYPE_VEC3, &data, &stride, &normalCount, &type, error)) {
                return false;
            }
            // Normals are added only while every earlier vertex has one. If the first primitive
            // has 4 positions and no normals, the second sees base 4 against 0 normals and leaves
            // its own out.
            if (normalCount == count && out.normals.size() == base) {
                for (std::size_t i = 0; i < count; ++i) {
                    float v[3];
                    std::memcpy(v, data + i * stride, sizeof v);
                    out.normals.emplace_back(v[0], v[1], v[2]);
                }
            }
        }
        if (out.normals.size() != out.positions.size()) out.normals.clear();  // all or none
        if (primitive.indices >= 0) {
            // Overwrites count with the number of indices, so from here on the primitive's vertex
            // count has to be taken as positions.size() - base.
            if (!AccessorSpan(model, primitive.indices, TINYGLTF_TYPE_SCALAR, &data, &stride, &count, &type, error)) {
                return false;
            }
            if (count % 3 != 0) {
                *error = "mesh \"" + source.name + "\" has an index count that is not a multiple of 3";
                return false;
            }
            for (std::size_t i = 0; i < count; ++i) {
                std::uint32_t index = 0;
                if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
                    std::memcpy(&index, data + i * stride, 4);
                } else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                    std::uint16_t s = 0;
                    std::memcpy(&s, data + i * stride, 2);
                    index = s;
                } else {
                    index = data[i * stride];
                }
                // Tested before the shift, so a primitive cannot reach the vertices of another.
                // With base 4 and 3 vertices of its own, index 2 becomes 6 and index 3 is refused.
                if (index >= out.positions.size() - base) {
                    *error = "mesh \"" + source.name + "\" has an index past its positions";
                    return false;
                }
                out.indices.push_back(static_cast<std::uint32_t>(base) + index);
            }
        } else {
            // Without indices, each three vertices in a row form a triangle. The loop below writes
            // those indices out, so users of the mesh have one form to handle.
            if ((out.positions.size() - base) % 3 != 0) {
                *error = "mesh \"" + source.name + "\" has a vertex count that is not a multiple of 3";
                return false;
            }
            for (std::size_t i = base; i < out.positions.size(); ++i) out.indices.push_back(static_cast<std::uint32_t>(i));
        }
    }
    return true;
}

// Joints are node indices, and jointNames and inverseBindMatrices run parallel to them. The nodes
// must already carry their names, which is why Parse reads skins after nodes.
bool ReadSkin(const tinygltf::Model& model, const tinygltf::Skin& source, const std::vector<MeshNode>& nodes, MeshSkin& skin,
              std::string* error) {
    skin.name = source.name;
    const int nodeCount = static_cast<int>(nodes.size());
    for (int joint : source.joints) {
        if (joint < 0 || joint >= nodeCount) {
            *error = "skin \"" + source.name + "\" names a joint that does not exist";
            return false;
        }
        skin.joints.push_back(joint);
        skin.jointNames.push_back(nodes[static_cast<std::size_t>(joint)].name);
    }
    if (source.skeleton >= nodeCount) {
        *error = "skin \"" + source.name + "\" names a skeleton root that does not exist";
        return false;
    }
    // Any negative value is stored as -1, the single mark for no skeleton root.
    skin.skeleton = source.skeleton < 0 ? -1 : source.skeleton;
    // A skin without matrices of its own keeps the identity for each joint, which is what glTF
    // prescribes.
    skin.inverseBindMatrices.assign(skin.joints.size(), glm::mat4(1.0f));
    if (source.inverseBindMatrices >= 0) {
        const unsigned char* data = nullptr;
        std::size_t stride = 0;
        std::size_t count = 0;
        int type = 0;
        if (!AccessorSpan(model, source.inverseBindMatrices, TINYGLTF_TYPE_MAT4, &data, &stride, &count, &type, error)) {
            return false;
        }
        // Matrices pair with joints by position, so any other count is refused instead of being
        // cut or padded.
        if (count != skin.joints.size()) {
            *error = "skin \"" + source.name + "\" has " + std::to_string(count) + " inverse bind matrices for " +
                     std::to_string(skin.joints.size()) + " joints";
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            float m[16];
            std::memcpy(m, data + i * stride, sizeof m);
            skin.inverseBindMatrices[i] = glm::make_mat4(m);  // column-major, as glTF writes it
        }
    }
    return true;
}

}  // namespace

Ref<MeshAsset> MeshAsset::Parse(std::string_view bytes, std::string_view label, std::string* error) {
    std::string scratch;
    // The caller may pass null for error; with a local string standing in, the code below can
    // write messages without testing for it.
    std::string& err = error != nullptr ? *error : scratch;
    err.clear();
    // The loader takes the length as an unsigned int, so the size is limited before the casts
    // below.
    if (bytes.size() > 0x7fffffffu) {
        err = "the file is too large";
        return {};
    }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&SkipImage, nullptr);
    // Must be set before loading, as the loader calls these while it resolves buffers.
    loader.SetFsCallbacks(tinygltf::FsCallbacks{&RefuseExists, &KeepPath, &RefuseRead, &RefuseWrite, nullptr});
    tinygltf::Model model;
    std::string warn;
    bool ok = false;
    // The binary form starts with these four bytes; anything else is tried as JSON text.
    const bool binary = bytes.size() >= 4 && bytes.substr(0, 4) == "glTF";
    try {
        if (binary) {
            ok = loader.LoadBinaryFromMemory(&model, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                             static_cast<unsigned int>(bytes.size()), "");
        } else {
            ok = loader.LoadASCIIFromString(&model, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), "");
        }
    } catch (const std::exception& e) {
        err = std::string("unreadable: ") + e.what();
        ok = false;
    }
    if (!ok) {
        if (err.empty()) err = "not a valid glTF 2.0 file";
        while (!err.empty() && err.back() == '\n') err.pop_back();
        return {};
    }
    if (!warn.empty()) base::Log::Warning("engine.mesh", std::string(label) + ": " + warn);

    Ref<MeshAsset> asset(new MeshAsset());
    for (const tinygltf::Mesh& mesh : model.meshes) {
        MeshData data;
        if (!ReadMesh(model, mesh, data, label, &err)) return {};
        // One entry is stored per file mesh, even if all its primitives were skipped, so the mesh
        // numbers used by nodes stay correct.
        asset->meshes_.push_back(std::move(data));
    }
    const std::size_t nodeCount = model.nodes.size();
    asset->nodes_.resize(nodeCount);
    for (std::size_t i = 0; i < nodeCount; ++i) {
        const tinygltf::Node& n = model.nodes[i];
        MeshNode& node = asset->nodes_[i];
        // Unnamed nodes get a name from their index, such as "node3", so that FindNode and joint
        // names have something to match.
        node.name = n.name.empty() ? "node" + std::to_string(i) : n.name;
        if (n.mesh >= static_cast<int>(asset->meshes_.size())) {
            err = "node \"" + node.name + "\" names a mesh that does not exist";
            return {};
        }
        node.mesh = n.mesh;
        if (n.matrix.size() == 16) {
            // Column-major, as glTF writes it; objects take it as a pose (skew is dropped).
            glm::mat4 m(1.0f);
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) m[c][r] = static_cast<float>(n.matrix[static_cast<std::size_t>(c * 4 + r)]);
            }
            glm::vec3 skew;
            glm::vec4 perspective;
            if (!glm::decompose(m, node.scale, node.rotation, node.translation, skew, perspective)) {
                err = "node \"" + node.name + "\" has a matrix that is not a pose";
                return {};
            }
            node.rotation = glm::normalize(node.rotation);
        }
        // Separate translation, rotation and scale are read after the matrix, so where a file
        // gives both, they replace the parts taken from it.
        if (n.translation.size() == 3) node.translation = glm::vec3(n.translation[0], n.translation[1], n.translation[2]);
        if (n.rotation.size() == 4) {
            // glTF stores x, y, z, w while the glm constructor takes w first. The file's identity
            // 0, 0, 0, 1 thus becomes quat(1, 0, 0, 0).
            node.rotation = glm::normalize(glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                                     static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
        }
        if (n.scale.size() == 3) node.scale = glm::vec3(n.scale[0], n.scale[1], n.scale[2]);
        for (int child : n.children) {
            if (child < 0 || static_cast<std::size_t>(child) >= nodeCount || static_cast<std::size_t>(child) == i) {
                err = "node \"" + node.name + "\" has a child that does not exist";
                return {};
            }
            node.children.push_back(child);
        }
    }
    // Parents are linked in a second pass, once all nodes have their names, because a child may
    // come later in the file than its parent. A child listed twice by the same node is refused
    // here too.
    for (std::size_t i = 0; i < nodeCount; ++i) {
        for (int child : asset->nodes_[i].children) {
            MeshNode& c = asset->nodes_[static_cast<std::size_t>(child)];
            if (c.parent >= 0) {
                err = "node \"" + c.name + "\" has two parents";
                return {};
            }
            c.parent = static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < nodeCount; ++i) {
        std::size_t steps = 0;
        for (int up = asset->nodes_[i].parent; up >= 0; up = asset->nodes_[static_cast<std::size_t>(up)].parent) {
            // Each node has at most one parent by now, so a climb longer than the number of nodes
            // must have passed some node twice. With 3 nodes an honest chain has at most 2 steps,
            // and the fourth step reports the cycle.
            if (++steps > nodeCount) {
                err = "the node hierarchy has a cycle";
                return {};
            }
        }
    }
    for (std::size_t i = 0; i < model.skins.size(); ++i) {
        MeshSkin skin;
        if (!ReadSkin(model, model.skins[i], asset->nodes_, skin, &err)) return {};
        asset->skins_.push_back(std::move(skin));
    }
    // Done after the skins are read, since the number of skins is needed to check the index.
    for (std::size_t i = 0; i < nodeCount; ++i) {
        const int skin = model.nodes[i].skin;
        if (skin >= static_cast<int>(asset->skins_.size())) {
            err = "node \"" + asset->nodes_[i].name + "\" names a skin that does not exist";
            return {};
        }
        asset->nodes_[i].skin = skin < 0 ? -1 : skin;
    }
    // A file that names no default scene uses its first one. If the chosen scene does not exist,
    // the nodes without a parent serve as roots.
    const int sceneIndex = model.defaultScene >= 0 ? model.defaultScene : 0;
    if (static_cast<std::size_t>(sceneIndex) < model.scenes.size()) {
        for (int root : model.scenes[static_cast<std::size_t>(sceneIndex)].nodes) {
            // A root with a parent would be reached twice, once from the scene and once from that
            // parent.
            if (root < 0 || static_cast<std::size_t>(root) >= nodeCount || asset->nodes_[static_cast<std::size_t>(root)].parent >= 0) {
                err = "the scene names a root node that does not exist or has a parent";
                return {};
            }
            asset->roots_.push_back(root);
        }
    } else {
        for (std::size_t i = 0; i < nodeCount; ++i) {
            if (asset->nodes_[i].parent < 0) asset->roots_.push_back(static_cast<int>(i));
        }
    }
    // Merge the placed meshes; a walk with a visited set, so a cycle cannot loop for ever.
    std::vector<bool> visited(nodeCount, false);
    // A std::function because the walk calls itself. It returns false on meeting a node a second
    // time, which also happens if the scene lists the same root twice.
    std::function<bool(int, const glm::mat4&)> place = [&](int index, const glm::mat4& parent) {
        if (visited[static_cast<std::size_t>(index)]) return false;
        visited[static_cast<std::size_t>(index)] = true;
        const MeshNode& node = asset->nodes_[static_cast<std::size_t>(index)];
        const glm::mat4 world = parent * NodeMatrix(node);
        if (node.mesh >= 0) {
            const MeshData& mesh = asset->meshes_[static_cast<std::size_t>(node.mesh)];
            // Taken anew for each node, so a mesh used by two nodes is added twice, each time with
            // its own pose and index shift.
            const auto base = static_cast<std::uint32_t>(asset->combined_.positions.size());
            // Normals need the inverse transpose to stay at right angles to a surface under uneven
            // scale. With scale (2,1,1), the direction (1,1,0) becomes (0.5,1,0) before
            // normalising, where the plain matrix would tilt it to (2,1,0).
            const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(world)));
            for (const glm::vec3& p : mesh.positions) asset->combined_.positions.push_back(glm::vec3(world * glm::vec4(p, 1.0f)));
            for (const glm::vec3& n : mesh.normals) asset->combined_.normals.push_back(glm::normalize(normalMatrix * n));
            for (std::uint32_t i : mesh.indices) asset->combined_.indices.push_back(base + i);
        }
        for (int child : node.children) {
            if (!place(child, world)) return false;
        }
        return true;
    };
    for (int root : asset->roots_) {
        if (!place(root, glm::mat4(1.0f))) {
            err = "the node hierarchy has a cycle";
            return {};
        }
    }
    // If some placed meshes have normals and others do not, the two lists no longer line up, so
    // all normals are dropped.
    if (asset->combined_.normals.size() != asset->combined_.positions.size()) asset->combined_.normals.clear();
    asset->combined_.name = std::string(label);
    return asset;
}

int MeshAsset::FindNode(std::string_view name) const {
    // The first match in file order wins when names repeat; -1 means there is none.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

std::vector<Ref<SceneObject>> MeshAsset::Instantiate(const Ref<SceneObject>& parent) const {
    // Indexed like the node list, so entry i belongs to node i. Nodes that no root leads to, such
    // as those of another scene, stay null, and without a parent all entries do.
    std::vector<Ref<SceneObject>> made(nodes_.size());
    if (parent.IsNull()) {
        base::Log::Error("engine.mesh", "Instantiate of \"" + Path() + "\" needs a parent object");
        return made;
    }
    // Parse refused cycles and second parents, so this walk is a tree in file order.
    std::function<void(int, const Ref<SceneObject>&)> make = [&](int index, const Ref<SceneObject>& under) {
        const MeshNode& node = nodes_[static_cast<std::size_t>(index)];
        Ref<SceneObject> object = SceneObject::Create(node.name, under);
        Transform& t = object->GetTransform();
        // The pose is set as local values, so the parent object's own transform carries the whole
        // tree. Only names and poses are applied here; the returned list lets the caller pair
        // objects with their node's mesh and skin.
        t.SetLocalPosition(node.translation);
        t.SetLocalRotation(node.rotation);
        t.SetLocalScale(node.scale);
        made[static_cast<std::size_t>(index)] = object;
        // The object exists before its children are made, because each child is created under it.
        for (int child : node.children) make(child, object);
    };
    for (int root : roots_) make(root, parent);
    return made;
}

}  // namespace engine
