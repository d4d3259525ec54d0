/*
 * Bakes the navigation mesh of a scene file and writes it next to that file. BakeSceneNavMesh
 * resolves the scene name, builds the scene in the current Client, reads the settings, collects
 * the static triangles, bakes them and saves the result; a failing step ends the run with its
 * reason in error. ReadNavSceneBakeSettings takes the bake values and the layer-to-area table from
 * navigation.json, and CollectNavGeometry uses that table to give triangles their areas. Both
 * settings and scene depend on the Client, whose layer list turns layer names into numbers.
 */
#include <engine/navigation/NavSceneBake.h>

#include "content/ContentState.h"
#include "content/SceneBuilder.h"

#include <base/Files.h>
#include <base/Json.h>
#include <engine/core/Client.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/physics/StaticGeometry.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

namespace fs = std::filesystem;

// An absent key counts as success and leaves the default in place; a value of another type is an
// error.
bool ReadNumber(const base::Json& json, const char* key, float& into, std::string& error) {
    const auto found = json.find(key);
    if (found == json.end()) return true;
    if (!found->is_number()) {
        error = std::string(key) + ": expected a number";
        return false;
    }
    into = found->get<float>();
    return true;
}

}  // namespace

std::optional<NavSceneBakeSettings> ReadNavSceneBakeSettings(const fs::path& contentRoot, std::string& error) {
    NavSceneBakeSettings settings;
    const fs::path file = contentRoot / "navigation.json";
    std::error_code ec;
    // Projects without the file bake with the defaults. The error-code form of exists does not
    // throw, and a failed lookup is treated as a missing file.
    if (!fs::exists(file, ec)) return settings;
    const std::optional<std::string> text = base::ReadWholeFile(file);
    // A file that exists but cannot be read ends up as an empty json, so it meets the same refusal
    // as broken JSON.
    const std::optional<base::Json> json = text ? base::json::TryParse(*text) : std::nullopt;
    const auto fail = [&](const std::string& what) {
        error = file.string() + ": " + what;
        return std::nullopt;
    };
    if (!json || !json->is_object()) return fail("not a JSON object (or not valid JSON)");
    static const char* const known[] = {"agentRadius", "agentHeight", "agentMaxClimb", "agentMaxSlope",
                                        "cellSize",    "cellHeight",  "areaCosts",     "layerAreas"};
    // Unknown keys are refused because a misspelt one, such as agentRadios, would otherwise leave
    // the default in force without notice.
    for (const auto& item : json->items()) {
        const std::string& key = item.key();
        if (std::find_if(std::begin(known), std::end(known), [&key](const char* k) { return key == k; }) == std::end(known)) {
            return fail(key + ": unknown setting");
        }
    }
    NavBakeSettings& b = settings.bake;
    std::string what;
    if (!ReadNumber(*json, "agentRadius", b.agentRadius, what) || !ReadNumber(*json, "agentHeight", b.agentHeight, what) ||
        !ReadNumber(*json, "agentMaxClimb", b.agentMaxClimb, what) ||
        !ReadNumber(*json, "agentMaxSlope", b.agentMaxSlope, what) || !ReadNumber(*json, "cellSize", b.cellSize, what) ||
        !ReadNumber(*json, "cellHeight", b.cellHeight, what)) {
        return fail(what);
    }
    if (const auto costs = json->find("areaCosts"); costs != json->end()) {
        // A shorter list is fine: [1, 3] sets areas 0 and 1 and leaves the others at their
        // defaults.
        if (!costs->is_array() || costs->size() > b.areaCosts.size()) return fail("areaCosts: expected up to 16 numbers, area 0 first");
        for (std::size_t i = 0; i < costs->size(); ++i) {
            const base::Json& c = (*costs)[i];
            if (!c.is_number() || !std::isfinite(c.get<double>()) || c.get<double>() < 1.0) {
                return fail("areaCosts[" + std::to_string(i) + "]: an area cost is a number of at least 1");
            }
            b.areaCosts[i] = c.get<float>();
        }
    }
    if (const auto areas = json->find("layerAreas"); areas != json->end()) {
        if (!areas->is_object()) return fail("layerAreas: expected {\"layer name\": area or \"NotWalkable\"}");
        Client* client = Client::Current();
        for (const auto& [name, area] : areas->items()) {
            // Without a client no name can be resolved, so the first entry in layerAreas fails as
            // an unknown layer. An empty object still passes.
            const int layer = client ? client->GetLayers().NameToLayer(name) : -1;
            if (layer < 0 || layer >= static_cast<int>(settings.layerAreas.size())) return fail("layerAreas." + name + ": no such layer");
            if (area.is_string() && area.get<std::string>() == "NotWalkable") {
                settings.layerAreas[static_cast<std::size_t>(layer)] = kNavNotWalkable;
            } else if (area.is_number_integer() && area.get<int>() >= 0 && area.get<int>() < kNavAreaCount) {
                settings.layerAreas[static_cast<std::size_t>(layer)] = static_cast<std::uint8_t>(area.get<int>());
            } else {
                return fail("layerAreas." + name + ": an area is 0 to 15 or \"NotWalkable\"");
            }
        }
    }
    return settings;
}

// Produces one area per triangle, in triangle order, which is how the geometry pairs them.
NavGeometry CollectNavGeometry(const Ref<Scene>& scene, const NavSceneBakeSettings& settings) {
    const physics::StaticGeometry collected = physics::CollectStaticGeometry(scene);
    NavGeometry g;
    g.vertices = collected.vertices;
    g.indices = collected.indices;
    g.areas.reserve(collected.TriangleCount());
    for (std::size_t t = 0; t < collected.TriangleCount(); ++t) {
        // A triangle without a recorded layer counts as layer 0, and a layer beyond the table gets
        // area 0, so neither lookup can run past its end.
        const std::uint8_t layer = t < collected.triangleLayers.size() ? collected.triangleLayers[t] : 0;
        g.areas.push_back(layer < settings.layerAreas.size() ? settings.layerAreas[layer] : 0);
    }
    return g;
}

std::optional<NavSceneBakeResult> BakeSceneNavMesh(const fs::path& contentRoot, std::string_view scene, std::string& error) {
    Client* client = Client::Current();
    if (!client) {
        error = "baking needs a client on this thread";
        return std::nullopt;
    }
    // "Arena" is short for "scenes/Arena"; anything else is a path inside the content folder
    std::string relative(scene);
    // "Arena" becomes "scenes/Arena", while "bundles/forest/scenes/Glade" stays as it is. From
    // here on the name holds a slash, which the split before CreateScene relies on.
    if (relative.find('/') == std::string::npos) relative = "scenes/" + relative;
    // Tested before the name is joined to contentRoot, so a refused name is not used to open a
    // file.
    if (!detail::IsSafeContentPath(relative)) {
        error = '"' + std::string(scene) + "\" is not a path inside the content folder";
        return std::nullopt;
    }
    const fs::path sceneFile = contentRoot / (relative + ".scene.json");
    const std::optional<std::string> text = base::ReadWholeFile(sceneFile);
    if (!text) {
        error = "no scene file " + sceneFile.string();
        return std::nullopt;
    }
    detail::SourceChain chain = detail::BuiltinChain();
    if (relative.starts_with("bundles/")) {
        // a bundle's scene sees the bundle's own files first, as it will once packed
        const std::size_t slash = relative.find('/', 8);
        // The search starts at 8, just after "bundles/". For "bundles/forest/scenes/Glade" it
        // finds position 14, and the folder source becomes "bundles/forest".
        if (slash != std::string::npos) {
            // Put at the front of the chain so the bundle comes ahead of the built-in sources.
            chain.insert(chain.begin(), detail::SourceRef{detail::MakeFolderSource((contentRoot / relative.substr(0, slash)).string()),
                                                          std::make_shared<detail::AssetCache>()});
        }
    }
    const std::optional<base::Json> json = base::json::TryParse(*text);
    const std::size_t slash = relative.rfind('/');
    // The scene is named after the last part of the path: "scenes/Arena" gives "Arena".
    Ref<Scene> target = client->CreateScene(relative.substr(slash + 1), -1);
    // Text that did not parse is passed on as an empty Json, leaving the verdict to the builder,
    // which is also given the file name.
    detail::ContentBuilder builder(sceneFile.string(), json ? *json : base::Json(), detail::ContentBuilder::Kind::Scene,
                                   chain, target);
    // Joins the builder's errors with "; " into one line. The fallback text makes sure a failure
    // is not reported with an empty reason.
    const auto contentError = [&builder, &error] {
        error.clear();
        for (const ContentError& e : builder.Errors()) error += (error.empty() ? "" : "; ") + e.Text();
        if (error.empty()) error = "the scene did not build";
    };
    if (!builder.Validate()) {
        contentError();
        return std::nullopt;
    }
    // The largest size_t serves as the step limit. Failed is asked as well as the return value, so
    // errors met during the build also stop the bake.
    const bool built = builder.Build(static_cast<std::size_t>(-1));  // everything in one step
    if (!built || builder.Failed()) {
        contentError();
        return std::nullopt;
    }
    const std::optional<NavSceneBakeSettings> settings = ReadNavSceneBakeSettings(contentRoot, error);
    if (!settings) return std::nullopt;
    // Must follow the build, since the triangles are taken from the finished scene.
    const NavGeometry geometry = CollectNavGeometry(target, *settings);
    std::optional<NavMeshData> data = NavMeshData::Bake(geometry, settings->bake, error);
    if (!data) {
        error = sceneFile.string() + ": " + error;
        return std::nullopt;
    }
    NavSceneBakeResult result;
    // "scenes/Arena" is read from scenes/Arena.scene.json and written to scenes/Arena.nav.
    result.file = contentRoot / (relative + ".nav");
    // Counts the triangles that went in, while polygons counts what the bake made of them.
    result.triangles = geometry.TriangleCount();
    result.polygons = data->PolygonCount();
    result.bytes = data->Bytes().size();
    // Written last, so a failure in an earlier step leaves an existing .nav file untouched.
    if (!data->WriteFile(result.file, error)) return std::nullopt;
    return result;
}

}  // namespace engine
