#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Archive;
class Renderer;
class Texture;
}  // namespace engine

namespace ui {
class Image;
class RawImage;
}  // namespace ui

namespace game {

/// One picture job: fetches an address once into the disk cache (data folder + "ImageCatch/",
/// named by the upper-case MD5 of the address) and shows it on a UI image, a raw UI image or a
/// renderer. Create with `get`, configure with the setters, then `start`. Jobs for an address
/// that is downloading share that download; the job's object removes itself 0.5 s after it
/// finishes. Main loop only; the callbacks run there.
class ImageDownloader final : public engine::Component {
public:
    enum class ImageType { none = 0, uiImage = 1, uiRawImage = 2, renderer = 3 };

    /// The cache folder, with its trailing separator.
    [[nodiscard]] static std::filesystem::path filePath();
    /// The downloads running on this client, by hash.
    [[nodiscard]] static std::map<std::string, engine::Ref<ImageDownloader>>& underProcessDownloader();

    /// A new object "ImageDownloader" holding a new job.
    [[nodiscard]] static engine::Ref<ImageDownloader> get();
    /// MD5 of the text's bytes (UTF-8, so two different addresses never share a file), as 32
    /// upper-case hexadecimal digits.
    [[nodiscard]] static std::string CreateMD5(std::string_view text);

    bool isLog = false;
    bool cached = true;
    ImageType imageType = ImageType::none;
    engine::Ref<engine::SceneObject> targetObj;
    std::string url;
    std::shared_ptr<engine::Texture> loadingImage;
    std::shared_ptr<engine::Texture> errorImage;
    std::function<void()> onStartAction;
    std::function<void()> onDownloadedAction;
    std::function<void()> OnLoadedAction;
    std::function<void()> onEndAction;
    std::function<void(std::shared_ptr<engine::Texture>)> getTextureAction;
    std::function<void(int)> onDownloadProgressChange;
    std::function<void(const std::string&)> onErrorAction;
    std::string uniqueHash;
    std::int32_t progress = 0;

    ImageDownloader& into(const engine::Ref<ui::Image>& image);
    ImageDownloader& into(const engine::Ref<ui::RawImage>& image);
    ImageDownloader& into(const engine::Ref<engine::Renderer>& renderer);
    ImageDownloader& load(std::string_view address);
    ImageDownloader& setCached(bool value);
    ImageDownloader& withStartAction(std::function<void()> action);
    ImageDownloader& withDownloadedAction(std::function<void()> action);
    ImageDownloader& withGetTextureAction(std::function<void(std::shared_ptr<engine::Texture>)> action);
    ImageDownloader& withDownloadProgressChangedAction(std::function<void(int)> action);
    ImageDownloader& withLoadedAction(std::function<void()> action);
    ImageDownloader& withErrorAction(std::function<void(const std::string&)> action);
    ImageDownloader& withEndAction(std::function<void()> action);
    ImageDownloader& setEnableLog(bool value);
    ImageDownloader& setLoadingPlaceholder(std::shared_ptr<engine::Texture> texture);
    ImageDownloader& setErrorPlaceholder(std::shared_ptr<engine::Texture> texture);

    /// Runs the job. Every failure ends in the error callback and finish; nothing is thrown.
    void start();

    /// Finished (successfully or not) and about to be removed.
    [[nodiscard]] bool IsFinished() const noexcept { return finished_; }

    void Serialize(engine::Archive& archive);
    void OnDestroyed() override;

private:
    [[nodiscard]] std::filesystem::path CacheFile() const { return filePath() / uniqueHash; }
    void Log(const std::string& text) const;
    void StartDownload();
    void LoadFromCache();
    void Error(const std::string& message);
    void Finish();
    bool ShowOnTarget(const std::shared_ptr<engine::Texture>& texture);
    void DownloadFinished(bool ok, const std::string& error);

    static engine::Routine Download(engine::Ref<ImageDownloader> self);
    static engine::Routine Loader(engine::Ref<ImageDownloader> self, std::shared_ptr<engine::Texture> texture);

    /// Jobs for the same address waiting on this one's download.
    std::vector<engine::Ref<ImageDownloader>> waiters_;
    bool started_ = false;
    bool finished_ = false;
    /// The picture came from the cache without a download this time: a damaged file is
    /// discarded and fetched once more.
    bool fromCache_ = false;
    bool refetched_ = false;
};

}  // namespace game
