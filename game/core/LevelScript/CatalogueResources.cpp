/*
 * Walks the JSON of the catalogue and the item list and reports references that lead to no
 * suitable file under the content root. CheckCatalogueResources hands the fields of both documents
 * to one Checker, which recurses through them, picks a resource kind by field name, looks for the
 * file and, for some kinds, opens it to check its content. A "res:" string in a list leads on into
 * another data asset, whose fields are walked the same way. Problems collect as text in the order
 * they are met and do not stop the walk; an empty result means none was found.
 */
#include <game/core/LevelScript/CatalogueResources.h>

#include <base/Files.h>
#include <base/Json.h>
#include <engine/anim/HumanBone.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace game {
namespace {

namespace fs = std::filesystem;
using base::Json;

// The catalogue's and the item list's resource fields, by field name (names are unique across
// the catalogue's records).
constexpr std::pair<std::string_view, ResourceKind> kFields[] = {
    {"levelScene", ResourceKind::Scene},
    {"mapScene", ResourceKind::Scene},
    {"backgroundMusicPath", ResourceKind::Sound},
    {"taglineAudioClipPath", ResourceKind::Sound},
    {"menuItemBgPath", ResourceKind::Sprite},
    {"mineralIconPath", ResourceKind::Sprite},
    {"previewPlayer2dPath", ResourceKind::Sprite},
    {"profileImagePath", ResourceKind::Sprite},
    {"profileFramePath", ResourceKind::Sprite},
    {"weapon3dPreviewImagePath", ResourceKind::Sprite},
    {"emoteIconPath", ResourceKind::Sprite},
    {"clothPreviewImagePath", ResourceKind::Sprite},
    {"iconPath", ResourceKind::Sprite},
    {"favouriteIconPath", ResourceKind::Sprite},
    {"blueTeamSignMaterialPath", ResourceKind::Material},
    {"redTeamSignMaterialPath", ResourceKind::Material},
    {"BotPlayerDeathMatchFsm", ResourceKind::BehaviourGraph},
    {"BotPlayerMineralHuntFsm", ResourceKind::BehaviourGraph},
    {"fsmBehaviourPath", ResourceKind::BehaviourGraph},
    {"itemListDataPath", ResourceKind::DataAsset},
    {"creaturePrefabPath", ResourceKind::Template},
    {"enemyPlayerPrefabPath", ResourceKind::Template},
    {"hostagePlayerPrefabPath", ResourceKind::Template},
    {"mineralPrefabPath", ResourceKind::Template},
    {"playerPrefabPath", ResourceKind::Template},
    {"previewPlayer3dPath", ResourceKind::Template},
    {"botPlayerPrefabPath", ResourceKind::Template},
    {"profileImageObjectPath", ResourceKind::Template},
    {"profileFrameObjectPath", ResourceKind::Template},
    {"pathLineTemplate", ResourceKind::Template},
    {"ammoCollectableRound", ResourceKind::Template},
    {"goldCoinCollectabel", ResourceKind::Template},
    {"modelPath", ResourceKind::Template},
    {"dropObjectPath", ResourceKind::Template},
    {"weapon3dPreviewPrefab", ResourceKind::WeaponTemplate},
    {"weaponHoldingPrefab", ResourceKind::WeaponTemplate},
    {"aiWeaponObjectPrefabPath", ResourceKind::WeaponTemplate},
    {"weapon3dObjectPath", ResourceKind::WeaponTemplate},
    {"cloth3DModelPath", ResourceKind::Clothing},
};

// The match is exact and case-sensitive. No match is not an error in itself; Field decides whether
// the name is suspicious.
std::optional<ResourceKind> KindOf(std::string_view field) {
    for (const auto& [name, kind] : kFields) {
        if (name == field) return kind;
    }
    return std::nullopt;
}

// A text field whose name says it names a resource.
bool LooksLikeResource(std::string_view field) {
    // The endings are compared as they are spelled in the data, so "Collectabel" has to stay as it
    // is to match goldCoinCollectabel.
    for (std::string_view end : {"Path", "Prefab", "Fsm", "Scene", "Template", "Collectabel", "Round"}) {
        if (field.ends_with(end)) return true;
    }
    return false;
}

// The text is used in messages only.
const char* KindName(ResourceKind kind) {
    switch (kind) {
    case ResourceKind::Template: return "template";
    case ResourceKind::WeaponTemplate: return "weapon template";
    case ResourceKind::Sprite: return "sprite";
    case ResourceKind::Sound: return "sound clip";
    case ResourceKind::Clothing: return "clothing mesh";
    case ResourceKind::DataAsset: return "data asset";
    case ResourceKind::Material: return "material";
    case ResourceKind::BehaviourGraph: return "behaviour graph";
    case ResourceKind::Scene: return "scene";
    }
    return "resource";
}

// Order matters: Field takes the first extension that exists and shows the first one in its
// message. It also calls front() on the result, so a new kind needs at least one entry here.
std::vector<std::string_view> Extensions(ResourceKind kind) {
    switch (kind) {
    case ResourceKind::Template:
    case ResourceKind::WeaponTemplate: return {".template.json"};
    case ResourceKind::Sprite: return {".png", ".jpg", ".sprite.json"};
    case ResourceKind::Sound: return {".wav", ".ogg", ".mp3", ".clip.json"};
    case ResourceKind::Clothing: return {".gltf"};
    case ResourceKind::DataAsset:
    case ResourceKind::Material:
    case ResourceKind::BehaviourGraph: return {".asset.json"};
    case ResourceKind::Scene: return {".scene.json"};
    }
    return {};
}

// An unreadable file and invalid JSON both give nullopt, so callers report the two cases alike.
std::optional<Json> ReadJson(const fs::path& file) {
    const std::optional<std::string> text = base::ReadWholeFile(file);
    return text ? base::json::TryParse(*text) : std::nullopt;
}

// One entry is added for each node, named or not, so a position in the result equals the glTF node
// index that skin joints refer to.
std::vector<std::string> NodeNames(const Json& gltf) {
    std::vector<std::string> names;
    for (const Json& node : base::json::GetArray(gltf, "nodes")) names.push_back(base::json::GetText(node, "name"));
    return names;
}

class Checker {
public:
    // Without a readable scenes/index.json the list stays empty, and every scene reference that
    // reaches Kind is then reported as not listed.
    explicit Checker(fs::path root) : root_(std::move(root)) {
        if (std::optional<Json> index = ReadJson(root_ / "scenes" / "index.json")) {
            for (const Json& name : base::json::GetArray(*index, "scenes")) {
                if (name.is_string()) listed_.push_back(name.get<std::string>());
            }
        }
    }

    // The file and path arguments only build the location shown in messages, such as
    // "fields.levels[2].iconPath". Numbers, booleans and null match neither branch and end the
    // recursion.
    void Walk(const Json& value, const std::string& file, const std::string& path) {
        if (value.is_object()) {
            for (const auto& item : value.items()) {
                const std::string at = path.empty() ? item.key() : path + "." + item.key();
                // A string is handled here, not in a deeper call, because its key decides which
                // kind of resource it names.
                if (item.value().is_string()) {
                    Field(item.key(), item.value().get<std::string>(), file, at);
                } else {
                    Walk(item.value(), file, at);
                }
            }
        } else if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                const std::string at = path + "[" + std::to_string(i) + "]";
                // A string in a list has no key of its own, so its "res:" prefix has to tell
                // whether it is a reference.
                if (value[i].is_string()) {
                    Asset(value[i].get<std::string>(), file, at);
                } else {
                    Walk(value[i], file, at);
                }
            }
        }
    }

    std::vector<std::string> problems;

private:
    // A list of data assets ("res:Levels/Level_1"): their own fields name resources too.
    void Asset(const std::string& reference, const std::string& file, const std::string& at) {
        // Other strings in lists are ordinary text and pass without a message. The prefix is four
        // characters long, so "res:Levels/Level_1" leaves "Levels/Level_1".
        if (!reference.starts_with("res:")) return;
        const std::string path = reference.substr(4);
        // References must be relative, with forward slashes. Two dots in a row are refused
        // anywhere, even inside a file name.
        if (path.empty() || path.starts_with("/") || path.find("..") != std::string::npos || path.find('\\') != std::string::npos) {
            Fail(file, at, "\"" + reference + "\" is not a resource path");
            return;
        }
        const std::string label = "Resources/" + path + ".asset.json";
        // The label is recorded before the asset is read, so assets that refer to each other do
        // not recurse forever. It also means that a missing asset named in several lists is
        // reported once, at the first place.
        if (!walked_.insert(label).second) return;
        const std::optional<Json> json = ReadJson(root_ / label);
        if (!json) {
            Fail(file, at, "no data asset " + label);
            return;
        }
        // From here on messages name the asset itself as the file, and the location starts again
        // at "fields".
        Walk(base::json::GetObject(*json, "fields"), label, "fields");
    }

    void Field(const std::string& field, const std::string& path, const std::string& file, const std::string& at) {
        const std::optional<ResourceKind> kind = KindOf(field);
        if (!kind) {
            // This catches a resource field that was added to the data but not to kFields: a
            // non-empty "bannerPath" is reported, while "AssetName" passes silently.
            if (LooksLikeResource(field) && !path.empty()) Fail(file, at, "no resource kind is known for the field \"" + field + "\"");
            return;
        }
        // An empty path means that no resource is set, which is allowed for every kind.
        if (path.empty()) return;
        // A leading slash would make the path absolute, and joining an absolute path to the folder
        // would discard the folder.
        if (path.starts_with("/") || path.find("..") != std::string::npos || path.find('\\') != std::string::npos) {
            Fail(file, at, "\"" + path + "\" is not a resource path");
            return;
        }
        // Scene paths are relative to scenes, all others to Resources.
        const fs::path folder = *kind == ResourceKind::Scene ? root_ / "scenes" : root_ / "Resources";
        std::optional<fs::path> found;
        // With an error code, is_regular_file returns false on a file system error instead of
        // throwing, so the next extension is still tried.
        std::error_code ec;
        for (std::string_view ext : Extensions(*kind)) {
            const fs::path candidate = folder / (path + std::string(ext));
            if (fs::is_regular_file(candidate, ec)) {
                found = candidate;
                break;
            }
        }
        // Only the first extension is shown: a missing sprite "Icons/a" is reported as
        // Resources/Icons/a.png, although .jpg and .sprite.json were tried too.
        const std::string expected = (*kind == ResourceKind::Scene ? "scenes/" : "Resources/") + path + std::string(Extensions(*kind).front());
        if (!found) {
            Fail(file, at, "no " + std::string(KindName(*kind)) + " " + expected);
            return;
        }
        Kind(*kind, *found, path, file, at);
    }

    // Field has already found the file; this looks at what is in it. Kinds that reach the default
    // branch, such as sprites and sounds, need only exist.
    void Kind(ResourceKind kind, const fs::path& found, const std::string& path, const std::string& file, const std::string& at) {
        // generic_string gives forward slashes on every platform, so messages read the same
        // everywhere.
        const std::string label = fs::relative(found, root_).generic_string();
        switch (kind) {
        case ResourceKind::Scene:
            // The field's text is compared as written, without the extension, so the index must
            // list scenes in that same form.
            if (std::find(listed_.begin(), listed_.end(), path) == listed_.end()) {
                Fail(file, at, "the scene " + path + " is not listed in scenes/index.json");
            }
            break;
        case ResourceKind::Material:
        case ResourceKind::BehaviourGraph: {
            const std::string type = kind == ResourceKind::Material ? "Material" : "BehaviourGraph";
            const std::optional<Json> json = ReadJson(found);
            if (!json || base::json::GetText(*json, "type") != type) Fail(file, at, label + " is not a data asset of type \"" + type + "\"");
            break;
        }
        case ResourceKind::Clothing: {
            const std::optional<std::string> text = base::ReadWholeFile(found);
            // A failed read is passed on as empty text, so the model check reports it and no empty
            // optional is dereferenced.
            for (const std::string& p : CheckClothingModel(text.value_or(""), label)) Fail(file, at, p);
            break;
        }
        case ResourceKind::WeaponTemplate: WeaponTemplate(found, label, file, at); break;
        default: break;
        }
    }

    /// The mesh an object's Renderer names; "" without one.
    static std::string RendererMesh(const Json& object) {
        std::string mesh;
        for (const Json& c : base::json::GetArray(object, "components")) {
            // With several Renderers the last one decides, even if its mesh is empty.
            if (base::json::GetText(c, "type") == "Renderer") mesh = base::json::GetText(base::json::GetObject(c, "fields"), "mesh");
        }
        return mesh;
    }

    // A weapon template shows a weapon model: the mesh of its root's Renderer, or of the default
    // model its skin holder names (a child, so a skin's model can take its place).
    void WeaponTemplate(const fs::path& found, const std::string& label, const std::string& file, const std::string& at) {
        // An unreadable template leaves the mesh empty and so ends in the same message as a
        // template without a model.
        const std::optional<Json> json = ReadJson(found);
        std::string mesh;
        if (json) {
            const Json& root = base::json::GetObject(*json, "root");
            mesh = RendererMesh(root);
            for (const Json& c : base::json::GetArray(root, "components")) {
                const std::string type = base::json::GetText(c, "type");
                // A mesh on the root takes precedence, and once one is found the remaining
                // components are skipped. Both type names must match the spelling in the template
                // files.
                if (!mesh.empty() || (type != "WeaponSkinManager" && type != "WaponSkinManagerForBucky")) continue;
                const std::string model = base::json::GetText(base::json::GetObject(c, "fields"), "defultSkinObject");
                for (const Json& child : base::json::GetArray(root, "children")) {
                    // The holder refers to a child by "#" and its id, so "#body" selects the child
                    // whose id is "body". Only direct children of the root are searched.
                    if ("#" + base::json::GetText(child, "id") == model) mesh = RendererMesh(child);
                }
            }
        }
        // An empty mesh fails this test too, so the substr(4) calls below always have the prefix
        // to remove.
        if (!mesh.starts_with("res:")) {
            Fail(file, at, label + ": neither its root nor its skin holder's default model has a Renderer naming a weapon model (\"mesh\": \"res:...\")");
            return;
        }
        // For example "res:Weapons/A" leads to Resources/Weapons/A.gltf.
        const fs::path model = root_ / "Resources" / (mesh.substr(4) + ".gltf");
        const std::optional<std::string> text = base::ReadWholeFile(model);
        if (!text) {
            Fail(file, at, label + ": no weapon model Resources/" + mesh.substr(4) + ".gltf");
            return;
        }
        for (const std::string& p : CheckWeaponModel(*text, "Resources/" + mesh.substr(4) + ".gltf")) Fail(file, at, p);
    }

    void Fail(const std::string& file, const std::string& at, const std::string& what) { problems.push_back(file + ": " + at + ": " + what); }

    fs::path root_;
    // Scene names read from scenes/index.json by the constructor; Kind compares against them.
    std::vector<std::string> listed_;
    // Labels of the data assets already entered through a list, kept for the Checker's whole life.
    std::set<std::string> walked_;
};

}  // namespace

// Looks for each required attachment name among all nodes, wherever they sit in the hierarchy, and
// reports each one that is absent. The label only prefixes the messages.
std::vector<std::string> CheckWeaponModel(const std::string& gltfText, const std::string& label) {
    const std::optional<Json> gltf = base::json::TryParse(gltfText);
    if (!gltf || !gltf->is_object()) return {label + ": not a glTF document"};
    const std::vector<std::string> names = NodeNames(*gltf);
    std::vector<std::string> problems;
    for (const char* node : kWeaponAttachmentNodes) {
        if (std::find(names.begin(), names.end(), node) == names.end()) problems.push_back(label + ": no attachment node \"" + node + "\"");
    }
    return problems;
}

// A clothing mesh must have at least one skin, each skin needs joints, and each joint must be an
// existing node with a name that ParseHumanBone accepts. The first two document-level failures
// return at once; problems within skins are all collected.
std::vector<std::string> CheckClothingModel(const std::string& gltfText, const std::string& label) {
    const std::optional<Json> gltf = base::json::TryParse(gltfText);
    if (!gltf || !gltf->is_object()) return {label + ": not a glTF document"};
    const Json& skins = base::json::GetArray(*gltf, "skins");
    if (skins.empty()) return {label + ": not skinned (no \"skins\")"};
    const std::vector<std::string> names = NodeNames(*gltf);
    std::vector<std::string> problems;
    for (std::size_t s = 0; s < skins.size(); ++s) {
        const Json& joints = base::json::GetArray(skins[s], "joints");
        if (joints.empty()) problems.push_back(label + ": skins[" + std::to_string(s) + "] has no joints");
        for (const Json& joint : joints) {
            const std::optional<std::int64_t> index = base::json::AsInt64(joint);
            // The range test must come before names is indexed below. With five nodes, joints 0 to
            // 4 are accepted, while 5, -1 and a value that is not an integer are reported.
            if (!index || *index < 0 || static_cast<std::size_t>(*index) >= names.size()) {
                problems.push_back(label + ": skins[" + std::to_string(s) + "] names a node that does not exist");
            } else if (!engine::ParseHumanBone(names[static_cast<std::size_t>(*index)])) {
                problems.push_back(label + ": skins[" + std::to_string(s) + "] joint \"" + names[static_cast<std::size_t>(*index)] +
                                   "\" is not a humanoid bone");
            }
        }
    }
    return problems;
}

// Both documents share one Checker, so a data asset listed in each of them is walked and reported
// once.
std::vector<std::string> CheckCatalogueResources(const fs::path& contentRoot) {
    Checker checker(contentRoot);
    for (const char* file : {"Resources/GameData.asset.json", "Resources/ItemListData.asset.json"}) {
        const std::optional<Json> json = ReadJson(contentRoot / file);
        // A document that cannot be read becomes a problem of its own, and the other one is still
        // checked.
        if (!json) {
            checker.problems.push_back(std::string(file) + ": missing or not valid JSON");
            continue;
        }
        checker.Walk(base::json::GetObject(*json, "fields"), file, "fields");
    }
    return checker.problems;
}

}  // namespace game
