#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace sf_test {

/// A content folder of its own for one test (scenes/, Resources/, tags and layers), removed
/// afterwards. `prefix` names the temporary folder so leftovers say which suite made them.
class ContentFolder {
public:
    explicit ContentFolder(const std::string& prefix = "sf-content",
                           const std::string& tagsAndLayers = R"({"tags": ["Player"], "layers": {"8": "Triggers"}})") {
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(root_ / "scenes");
        std::filesystem::create_directories(root_ / "Resources");
        Write("tags-and-layers.json", tagsAndLayers);
    }
    ~ContentFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ContentFolder(const ContentFolder&) = delete;
    ContentFolder& operator=(const ContentFolder&) = delete;

    void Write(const std::string& relative, const std::string& text) const {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    /// Writes scenes/<name>.scene.json and lists the scenes in scenes/index.json.
    void Scene(const std::string& name, const std::string& text) {
        Write("scenes/" + name + ".scene.json", text);
        scenes_.push_back(name);
        std::string list;
        for (const std::string& s : scenes_) list += (list.empty() ? "\"" : ", \"") + s + "\"";
        Write("scenes/index.json", "{\"scenes\": [" + list + "]}");
    }
    [[nodiscard]] std::string Root() const { return root_.string(); }

private:
    std::filesystem::path root_;
    std::vector<std::string> scenes_;
};

}  // namespace sf_test
