// A downloaded bundle's bytes: opened, then its scenes and templates loaded as a level would.
#include <engine/content/Builtin.h>
#include <engine/content/Bundle.h>
#include <engine/content/Scenes.h>
#include <engine/core/Client.h>

#include <base/Log.h>
#include <sf_test/FuzzScratch.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct World {
    World() { engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content"); }
    base::ScopedLogSink quiet{[](const base::LogLine&) {}};
    engine::Client client;
    std::filesystem::path file = sf_test::FuzzScratch() / "bundle.zip";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // never destroyed: at exit it would outlive the statics the client refers to
    static World& world = *new World;
    {
        std::ofstream out(world.file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::ContentErrors errors;
    engine::Ref<engine::Bundle> bundle = engine::Bundle::Open(world.file.string(), &errors);
    if (bundle) {
        for (const std::string& scene : bundle->SceneNames()) (void)engine::Scenes::Load(scene);
        world.client.Advance(0.02);  // the load runs in the frame
        for (const char* path : {"Templates/Crate", "Templates/Bot", "Resources/GameData"}) {
            (void)bundle->LoadTemplate(path);
        }
        bundle->Close();
    }
    std::error_code ignored;
    std::filesystem::remove(world.file, ignored);
    return 0;
}
