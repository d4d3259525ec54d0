/*
 * Runs picture jobs from address to screen: start checks and normalises the address, hashes it,
 * and then joins a running download, reads the disk cache or begins a download. Download writes
 * the received bytes to the cache file and DownloadFinished passes the outcome to the job and its
 * waiters, so the pictures shown come from that file through LoadFromCache and Loader. The jobs
 * share the map of running downloads, keyed by hash; an entry must go before callbacks run, or new
 * jobs would queue on a download that has already ended. Error and Finish close a job, and Finish
 * also schedules its object's removal.
 */
#include <game/server/ServerManager/ImageDownloader.h>

#include <game/server/ServerManager/NetworkServices.h>

#include <base/Crypto.h>
#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>
#include <engine/render/RenderComponents.h>
#include <engine/render/Texture.h>
#include <engine/ui/Graphic.h>
#include <net/HttpClient.h>

#include <cctype>
#include <cmath>
#include <optional>

namespace game {

namespace {

constexpr std::string_view kLog = "game.image";

std::string Bool(bool value) { return value ? "True" : "False"; }

std::string Describe(const std::function<void()>& f) { return f ? "set" : "none"; }
// Covers callbacks that take parameters; for a callback without any, the plain overload above is
// the better match.
template <class... A>
std::string Describe(const std::function<void(A...)>& f) {
    return f ? "set" : "none";
}

/// The absolute form of an address: a scheme, and for the network schemes an authority with a
/// host; scheme and host lower-cased, bytes outside printable ASCII percent-encoded. None, with
/// the reason in `error`, when the text is not an absolute address.
std::optional<std::string> AbsoluteUri(std::string_view text, std::string& error) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // The first colon ends the scheme, so a text such as "pictures/a.png" has none and is refused,
    // as is one that begins with a colon or a non-letter.
    const std::size_t colon = text.find(':');
    if (text.empty() || colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0]))) {
        error = "Invalid URI: the format of the URI could not be determined.";
        return std::nullopt;
    }
    std::string result;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            error = "Invalid URI: the URI scheme is not valid.";
            return std::nullopt;
        }
        result.push_back(static_cast<char>(std::tolower(c)));
    }
    result.push_back(':');
    std::string_view rest = text.substr(colon + 1);
    // The comparison includes the colon because it has already been appended. For other schemes
    // the authority checks are skipped and the rest is only scanned for characters to encode or
    // refuse.
    const bool network = result == "http:" || result == "https:" || result == "ftp:";
    if (network) {
        if (rest.substr(0, 2) != "//") {
            error = "Invalid URI: the hostname could not be parsed.";
            return std::nullopt;
        }
        rest.remove_prefix(2);
        const std::size_t end = rest.find_first_of("/?#");
        const std::string_view authority = rest.substr(0, end);
        // The last '@' separates user information from the host, so an earlier '@' stays part of
        // the user information.
        const std::size_t at = authority.rfind('@');
        const std::string_view hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
        // The last colon starts the port: "example.com:8080" gives the host "example.com". A text
        // beginning with '[' is an IPv6 literal whose own colons would be mistaken for that
        // separator, so it is taken whole. With an empty hostPort the first test already holds,
        // and front() is not reached.
        const std::string_view host = hostPort.substr(0, hostPort.rfind(':') == std::string_view::npos || hostPort.front() == '['
                                                             ? hostPort.size()
                                                             : hostPort.rfind(':'));
        if (host.empty()) {
            error = "Invalid URI: the hostname could not be parsed.";
            return std::nullopt;
        }
        // The two sizes differ only when a port separator was found; the extra 1 skips the colon.
        // An empty port, as in "example.com:", passes the loop.
        if (hostPort.size() > host.size()) {
            const std::string_view port = hostPort.substr(host.size() + 1);
            for (const char c : port) {
                if (!std::isdigit(static_cast<unsigned char>(c))) {
                    error = "Invalid URI: invalid port specified.";
                    return std::nullopt;
                }
            }
        }
        result += "//";
        // User information keeps its letter case, since only host names are case-insensitive.
        result += authority.substr(0, authority.size() - hostPort.size());
        for (const char c : hostPort) result.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        if (rest.empty()) rest = "/";
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : rest) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) {
            error = "Invalid URI: the address holds a control character.";
            return std::nullopt;
        }
        // Each byte is encoded by itself: a space becomes "%20" and a UTF-8 "é" (bytes C3 A9)
        // becomes "%C3%A9". A '%' already present is left alone, so an address that is already
        // encoded is not encoded twice.
        if (c == ' ' || c > 0x7f) {
            result.push_back('%');
            result.push_back(kHex[c >> 4]);
            result.push_back(kHex[c & 0xf]);
        } else {
            result.push_back(ch);
        }
    }
    return result;
}

/// What the network thread hands back; shared so a late completion finds it alive.
struct Transfer {
    net::HttpRequestHandle handle;
    // Set after result has been filled; Download looks at it once per frame to end its wait.
    bool done = false;
    net::HttpResult result;
};

}  // namespace

std::filesystem::path ImageDownloader::filePath() { return engine::App::DataFolder() / "ImageCatch/"; }

// The map is thread-local, so a call from another thread would see a different map and miss the
// downloads of the main loop. StartDownload adds entries; DownloadFinished and OnDestroyed remove
// them.
std::map<std::string, engine::Ref<ImageDownloader>>& ImageDownloader::underProcessDownloader() {
    thread_local std::map<std::string, engine::Ref<ImageDownloader>> running;
    return running;
}

engine::Ref<ImageDownloader> ImageDownloader::get() {
    return engine::SceneObject::Create("ImageDownloader")->AddComponent<ImageDownloader>();
}

std::string ImageDownloader::CreateMD5(std::string_view text) { return base::Md5HexUpper(text); }

// Just these three settings are archived; the target, the placeholders and the callbacks have to
// be set again through the setters.
void ImageDownloader::Serialize(engine::Archive& archive) {
    archive.Field("isLog", isLog);
    archive.Field("cached", cached);
    archive.Field("url", url);
}

void ImageDownloader::Log(const std::string& text) const {
    if (isLog) base::Log::Info(kLog, "[ImageDownloader] " + text);
}

// Keeps the owning scene object rather than the component; ShowOnTarget looks the component up
// again when a picture is ready. The latest into call wins, and a null argument leaves a null
// target that is reported once the job runs.
ImageDownloader& ImageDownloader::into(const engine::Ref<ui::Image>& image) {
    imageType = ImageType::uiImage;
    targetObj = image ? image->Owner() : engine::Ref<engine::SceneObject>();
    Log("Target as UIImage set : " + std::string(targetObj ? targetObj->Name() : "null"));
    return *this;
}

ImageDownloader& ImageDownloader::into(const engine::Ref<ui::RawImage>& image) {
    imageType = ImageType::uiRawImage;
    targetObj = image ? image->Owner() : engine::Ref<engine::SceneObject>();
    Log("Target as UIRow set : " + std::string(targetObj ? targetObj->Name() : "null"));
    return *this;
}

ImageDownloader& ImageDownloader::into(const engine::Ref<engine::Renderer>& renderer) {
    imageType = ImageType::renderer;
    targetObj = renderer ? renderer->Owner() : engine::Ref<engine::SceneObject>();
    Log("Target as Renderer set : " + std::string(targetObj ? targetObj->Name() : "null"));
    return *this;
}

// Stores the text unchecked; start validates it and replaces it with the normalised form.
ImageDownloader& ImageDownloader::load(std::string_view address) {
    url = address;
    Log("Url set : " + url);
    return *this;
}

ImageDownloader& ImageDownloader::setCached(bool value) {
    cached = value;
    Log("Cache enabled : " + Bool(value));
    return *this;
}

ImageDownloader& ImageDownloader::withStartAction(std::function<void()> action) {
    onStartAction = std::move(action);
    Log("On start action set : " + Describe(onStartAction));
    return *this;
}

ImageDownloader& ImageDownloader::withDownloadedAction(std::function<void()> action) {
    onDownloadedAction = std::move(action);
    Log("On downloaded action set : " + Describe(onDownloadedAction));
    return *this;
}

ImageDownloader& ImageDownloader::withGetTextureAction(std::function<void(std::shared_ptr<engine::Texture>)> action) {
    getTextureAction = std::move(action);
    Log("On downloaded action set : " + Describe(getTextureAction));
    return *this;
}

ImageDownloader& ImageDownloader::withDownloadProgressChangedAction(std::function<void(int)> action) {
    onDownloadProgressChange = std::move(action);
    Log("On download progress changed action set : " + Describe(onDownloadProgressChange));
    return *this;
}

ImageDownloader& ImageDownloader::withLoadedAction(std::function<void()> action) {
    OnLoadedAction = std::move(action);
    Log("On loaded action set : " + Describe(OnLoadedAction));
    return *this;
}

ImageDownloader& ImageDownloader::withErrorAction(std::function<void(const std::string&)> action) {
    onErrorAction = std::move(action);
    Log("On error action set : " + Describe(onErrorAction));
    return *this;
}

ImageDownloader& ImageDownloader::withEndAction(std::function<void()> action) {
    onEndAction = std::move(action);
    Log("On end action set : " + Describe(onEndAction));
    return *this;
}

// Setters log only while isLog is set, so this call belongs first in a chain whose other settings
// should appear in the log.
ImageDownloader& ImageDownloader::setEnableLog(bool value) {
    isLog = value;
    if (value) Log("Logging enabled : True");
    return *this;
}

ImageDownloader& ImageDownloader::setLoadingPlaceholder(std::shared_ptr<engine::Texture> texture) {
    loadingImage = std::move(texture);
    Log("Loading placeholder has been set.");
    return *this;
}

ImageDownloader& ImageDownloader::setErrorPlaceholder(std::shared_ptr<engine::Texture> texture) {
    errorImage = std::move(texture);
    Log("Error placeholder has been set.");
    return *this;
}

void ImageDownloader::start() {
    if (started_) {
        base::Log::Warning(kLog, "[ImageDownloader] a job runs once; start ignored");
        return;
    }
    // Set before the checks below, so a job that fails one of them cannot be started again either;
    // a retry needs a new job.
    started_ = true;
    if (url.empty()) {
        Error("Url has not been set. Use 'load' funtion to set image url.");
        return;
    }
    std::string parseError;
    const std::optional<std::string> absolute = AbsoluteUri(url, parseError);
    if (!absolute) {
        Error("Url is not correct." + parseError);
        return;
    }
    // The normalised address is what gets hashed and requested, so spellings that differ only in
    // scheme or host case share one cache file.
    url = *absolute;
    // A texture callback alone is enough, with no target. If a target type was chosen but its
    // object is null, the job passes here when it has a callback, and ShowOnTarget reports the
    // missing target later.
    if (!getTextureAction && (imageType == ImageType::none || !targetObj)) {
        Error("Target has not been set. Use 'into' function to set target component.");
        return;
    }
    Log("Start Working.");
    // On false, ShowOnTarget has already called Error, so the job must not go on.
    if (loadingImage && !ShowOnTarget(loadingImage)) return;
    if (onStartAction) onStartAction();
    if (!engine::Files::DirectoryExists(filePath())) {
        if (const engine::FileStatus made = engine::Files::CreateDirectory(filePath()); !made) {
            Error("the image cache folder cannot be created: " + made.error);
            return;
        }
    }
    uniqueHash = CreateMD5(url);
    auto& running = underProcessDownloader();
    // An entry counts only while its reference is set and its job is unfinished; otherwise this
    // job goes on and may replace the entry in StartDownload.
    if (const auto it = running.find(uniqueHash); it != running.end() && it->second && !it->second->finished_) {
        // From here this job is driven by the downloading one: DownloadFinished loads or fails it,
        // and OnDestroyed fails it if that job is removed early. Its own progress does not move
        // until LoadFromCache.
        it->second->waiters_.push_back(engine::Ref<ImageDownloader>(this));
        return;
    }
    // The cached setting is not consulted here: an existing file is used either way, and the
    // setting only decides in Finish whether the file is kept.
    if (engine::Files::Exists(CacheFile())) {
        fromCache_ = true;
        if (onDownloadedAction) onDownloadedAction();
        LoadFromCache();
        return;
    }
    StartDownload();
}

void ImageDownloader::StartDownload() {
    // Registered before the routine starts, so that later jobs can join and a download that fails
    // at once finds its own entry to erase.
    underProcessDownloader()[uniqueHash] = engine::Ref<ImageDownloader>(this);
    StopAllRoutines();
    StartRoutine(Download(engine::Ref<ImageDownloader>(this)));
}

// A static coroutine that receives the job as a reference, which its frame holds across each
// suspension instead of relying on a bare this.
engine::Routine ImageDownloader::Download(engine::Ref<ImageDownloader> self) {
    self->Log("Download started.");
    auto transfer = std::make_shared<Transfer>();
    std::shared_ptr<base::Executor> executor = engine::MainLoopExecutor();
    if (executor == nullptr) {
        self->DownloadFinished(false, "no main loop to deliver the picture");
        co_return;
    }
    // The completion holds only a weak pointer: if the routine is gone and its frame has released
    // the transfer, a late answer is dropped instead of being written anywhere.
    std::weak_ptr<Transfer> weak = transfer;
    transfer->handle = SharedHttpClient().Get(self->url, {}, executor, [weak](net::HttpResult result) {
        if (auto shared = weak.lock()) {
            shared->result = std::move(result);
            shared->done = true;
        }
    });
    if (!transfer->handle) {
        self->DownloadFinished(false, "the request could not be started");
        co_return;
    }
    while (!transfer->done) {
        // Rounds down to whole percent, so a fraction of 0.256 is reported as 25. The loop ends as
        // soon as the answer is in, which is why the final 100 comes from LoadFromCache.
        const int percent = static_cast<int>(std::floor(transfer->handle.Progress().DownloadFraction() * 100.0f));
        self->progress = percent;
        if (self->onDownloadProgressChange) self->onDownloadProgressChange(percent);
        self->Log("Downloading progress: " + std::to_string(percent) + "%");
        co_await engine::NextFrame{};
    }
    net::HttpResult& result = transfer->result;
    if (result.isNetworkError || result.isHttpError) {
        self->DownloadFinished(false, result.error.empty() ? std::string("the download failed") : result.error);
        co_return;
    }
    // The body is stored as received, without a check that it is a picture; Loader decodes the
    // file and deletes it if that fails.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.body.data());
    if (const engine::FileStatus written =
            engine::Files::WriteAllBytes(self->CacheFile(), std::span<const std::uint8_t>(bytes, result.body.size()));
        !written) {
        self->DownloadFinished(false, "the picture cannot be stored: " + written.error);
        co_return;
    }
    self->DownloadFinished(true, {});
}

void ImageDownloader::DownloadFinished(bool ok, const std::string& error) {
    auto& running = underProcessDownloader();
    // The entry is erased only if it is this job's own, and before any callback: a callback that
    // starts a job for the same address would otherwise be added to a waiter list that has already
    // been handed out.
    if (const auto it = running.find(uniqueHash); it != running.end() && it->second.Get() == this) running.erase(it);
    std::vector<engine::Ref<ImageDownloader>> waiters = std::move(waiters_);
    waiters_.clear();
    if (!ok) {
        const std::string message = "Error while downloading the image: " + error;
        // Jobs that waited on this download are told too, so none of them waits for ever.
        for (const auto& waiter : waiters) {
            if (waiter && !waiter->finished_) waiter->Error(message);
        }
        Error(message);
        return;
    }
    if (onDownloadedAction) onDownloadedAction();
    for (const auto& waiter : waiters) {
        // Callbacks of earlier waiters may have removed or finished this one, so it is checked
        // again on its turn.
        if (!waiter || waiter->finished_) continue;
        if (waiter->onDownloadedAction) waiter->onDownloadedAction();
        waiter->LoadFromCache();
    }
    LoadFromCache();
}

// The common path for cache hits, finished downloads and waiters. It reports 100 first, so the
// progress callback hears of completion even when nothing was downloaded.
void ImageDownloader::LoadFromCache() {
    progress = 100;
    if (onDownloadProgressChange) onDownloadProgressChange(100);
    Log("Downloading progress: 100%");
    if (!engine::Files::Exists(CacheFile())) {
        Error("Loading image file has been failed.");
        return;
    }
    StopAllRoutines();
    StartRoutine(Loader(engine::Ref<ImageDownloader>(this), nullptr));
}

// Returns false only after it has called Error itself, so callers just stop. Without a target type
// there is nothing to show and the result is true; a target object that lacks the expected
// component is left unchanged and also gives true.
bool ImageDownloader::ShowOnTarget(const std::shared_ptr<engine::Texture>& texture) {
    if (imageType == ImageType::none) return true;
    if (!targetObj) {
        Error("Target has not been set.");
        return false;
    }
    switch (imageType) {
        case ImageType::uiImage:
            if (const auto image = targetObj->Get<ui::Image>()) {
                image->SetSprite(std::make_shared<engine::Sprite>(engine::Sprite::FromTexture(texture)));
            }
            break;
        case ImageType::uiRawImage:
            if (const auto image = targetObj->Get<ui::RawImage>()) image->SetTexture(texture);
            break;
        case ImageType::renderer:
            if (const auto renderer = targetObj->Get<engine::Renderer>()) {
                if (const auto material = renderer->OwnMaterial()) material->SetTexture("_MainTex", texture);
            }
            break;
        case ImageType::none:
            break;
    }
    return true;
}

// A null texture means the cache file is to be read and decoded; a given one, the error
// placeholder, is shown as it is.
engine::Routine ImageDownloader::Loader(engine::Ref<ImageDownloader> self, std::shared_ptr<engine::Texture> texture) {
    self->Log("Start loading image.");
    if (!texture) {
        const engine::FileResult<engine::Bytes> bytes = engine::Files::ReadAllBytes(self->CacheFile());
        auto decoded = std::make_shared<engine::Texture>(2, 2);
        std::string reason = bytes.error;
        if (bytes.Ok()) {
            std::string decodeError;
            // The decode serves as a test that yields a reason for the log; the texture is filled
            // only after it succeeds.
            if (const std::optional<engine::DecodedImage> image = engine::DecodeImage(bytes.value, &decodeError)) {
                (void)decoded->LoadImage(bytes.value);
            } else {
                reason = decodeError.empty() ? std::string("not a picture") : decodeError;
            }
        }
        if (!reason.empty()) {
            // A damaged cache file would show a damaged picture for ever: it goes, and a picture
            // that came from the cache is fetched once more.
            base::Log::Warning(kLog, "[ImageDownloader] cached picture " + self->uniqueHash +
                                         " cannot be read (" + reason + "); discarded");
            (void)engine::Files::Delete(self->CacheFile());
            // Only a job whose start found the file in the cache gets a second try, and only one.
            // Clearing fromCache_ makes another bad picture end in Error, so a server that keeps
            // sending damaged data causes no endless fetching. The downloaded callback runs again
            // after the second fetch.
            if (self->fromCache_ && !self->refetched_) {
                self->refetched_ = true;
                self->fromCache_ = false;
                auto& running = underProcessDownloader();
                // Another job may already be fetching this address again; joining it avoids a
                // second request and keeps its map entry from being overwritten.
                if (const auto it = running.find(self->uniqueHash);
                    it != running.end() && it->second && !it->second->finished_ && it->second != self) {
                    it->second->waiters_.push_back(self);
                } else {
                    self->StartDownload();
                }
                co_return;
            }
            self->Error("Loading image file has been failed.");
            co_return;
        }
        texture = std::move(decoded);
    }
    // The callback receives the texture before the target is touched, so it runs even when the
    // target has disappeared. The error placeholder takes this path too and reaches both this
    // callback and OnLoadedAction.
    if (self->getTextureAction) self->getTextureAction(texture);
    if (!self->ShowOnTarget(texture)) co_return;
    if (self->OnLoadedAction) self->OnLoadedAction();
    self->Log("Image has been loaded.");
    // Finishing waits for the end of the frame, so the end callback comes after the loaded
    // callback and not within the same step.
    co_await engine::EndOfFrame{};
    self->Finish();
}

void ImageDownloader::Error(const std::string& message) {
    if (finished_) return;
    base::Log::Error(kLog, "[ImageDownloader] Error : " + message);
    if (onErrorAction) onErrorAction(message);
    // With an error placeholder the job is not finished yet: Loader shows the picture and calls
    // Finish itself, so the end callback comes later. Other routines of this job are stopped
    // first.
    if (errorImage) {
        StopAllRoutines();
        StartRoutine(Loader(engine::Ref<ImageDownloader>(this), errorImage));
        return;
    }
    Finish();
}

void ImageDownloader::Finish() {
    if (finished_) return;
    finished_ = true;
    Log("Operation has been finished.");
    // The hash is empty when start failed before computing it; CacheFile would then name the cache
    // folder itself, so the test keeps the deletion away from it.
    if (!cached && !uniqueHash.empty() && engine::Files::Exists(CacheFile())) (void)engine::Files::Delete(CacheFile());
    if (onEndAction) onEndAction();
    // Destroys the whole owning object, not just this component. That suits get, which makes an
    // object for each job; anything else placed on the object would go with it.
    if (const auto owner = Owner()) engine::Destroy(owner, 0.5);
}

void ImageDownloader::OnDestroyed() {
    // A job removed before its download ended must not keep others waiting on it.
    if (!finished_ && !uniqueHash.empty()) {
        auto& running = underProcessDownloader();
        if (const auto it = running.find(uniqueHash); it != running.end() && it->second.Get() == this) {
            running.erase(it);
            // The waiters are failed rather than restarted. Moving them into a local list keeps
            // the loop unaffected if their error callbacks reach this job again.
            std::vector<engine::Ref<ImageDownloader>> waiters = std::move(waiters_);
            waiters_.clear();
            for (const auto& waiter : waiters) {
                if (waiter && !waiter->finished_) waiter->Error("Error while downloading the image: the job was removed");
            }
        }
    }
    waiters_.clear();
}

}  // namespace game
