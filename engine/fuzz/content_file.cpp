// One content file (a scene, a template, a data asset or an animator controller asset), read
// through a bundle as a level or the menus read it. Each input is read once, as the kind its
// "format" names (a file without one as the kind its size picks): reading every input as every
// kind parsed large files four times over for the same few lines of format checks.
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Builtin.h>
#include <engine/content/Bundle.h>
#include <engine/content/Scenes.h>
#include <engine/core/Client.h>

#include <base/Log.h>
#include <sf_test/FuzzScratch.h>

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct World {
    World() { engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content"); }
    base::ScopedLogSink quiet{[](const base::LogLine&) {}};
    engine::Client client;
    std::filesystem::path file = sf_test::FuzzScratch() / "content.zip";
};

const std::string kManifest = R"({"format": "bundle/1", "id": "fuzz"})";

enum class Kind { Scene, Template, Asset };

Kind KindOf(std::string_view text) {
    const std::size_t at = text.find("\"format\"");
    const std::string_view format = at == std::string_view::npos ? std::string_view() : text.substr(at, 48);
    if (format.find("scene/") != std::string_view::npos) return Kind::Scene;
    if (format.find("template/") != std::string_view::npos) return Kind::Template;
    if (format.find("asset/") != std::string_view::npos) return Kind::Asset;
    return static_cast<Kind>(text.size() % 3);
}

bool Pack(const std::filesystem::path& file, Kind kind, std::string_view text) {
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) return false;
    const auto add = [&](const char* name, std::string_view bytes) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source != nullptr && zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) zip_source_free(source);
    };
    add("bundle.json", kManifest);
    switch (kind) {
    case Kind::Scene: add("scenes/Fuzz.scene.json", text); break;
    case Kind::Template: add("Templates/Fuzz.template.json", text); break;
    case Kind::Asset: add("Data/Fuzz.asset.json", text); break;
    }
    return zip_close(archive) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // never destroyed: at exit it would outlive the statics the client refers to
    static World& world = *new World;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Kind kind = KindOf(text);
    if (!Pack(world.file, kind, text)) return 0;
    engine::Ref<engine::Bundle> bundle = engine::Bundle::Open(world.file.string());
    if (bundle) {
        switch (kind) {
        case Kind::Template: (void)bundle->LoadTemplate("Templates/Fuzz"); break;
        case Kind::Asset:
            (void)bundle->LoadAsset("Data/Fuzz", typeid(engine::DataAsset));
            (void)bundle->LoadAsset("Data/Fuzz", typeid(engine::AnimatorControllerAsset));
            break;
        case Kind::Scene:
            (void)engine::Scenes::Load("Fuzz");
            world.client.Advance(0.02);  // the load runs in the frame
            break;
        }
        bundle->Close();
    }
    std::error_code ignored;
    std::filesystem::remove(world.file, ignored);
    return 0;
}
