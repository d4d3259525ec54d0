// One content file (a scene, a template, a data asset or an animator controller asset), read
// through a bundle as a level or the menus read it.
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

bool Pack(const std::filesystem::path& file, std::string_view text) {
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) return false;
    const auto add = [&](const char* name, std::string_view bytes) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source != nullptr && zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) zip_source_free(source);
    };
    add("bundle.json", kManifest);
    add("scenes/Fuzz.scene.json", text);
    add("Templates/Fuzz.template.json", text);
    add("Data/Fuzz.asset.json", text);
    return zip_close(archive) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // never destroyed: at exit it would outlive the statics the client refers to
    static World& world = *new World;
    if (!Pack(world.file, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    engine::Ref<engine::Bundle> bundle = engine::Bundle::Open(world.file.string());
    if (bundle) {
        (void)bundle->LoadTemplate("Templates/Fuzz");
        (void)bundle->LoadAsset("Data/Fuzz", typeid(engine::DataAsset));
        (void)bundle->LoadAsset("Data/Fuzz", typeid(engine::AnimatorControllerAsset));
        (void)engine::Scenes::Load("Fuzz");
        world.client.Advance(0.02);  // the load runs in the frame
        bundle->Close();
    }
    std::error_code ignored;
    std::filesystem::remove(world.file, ignored);
    return 0;
}
