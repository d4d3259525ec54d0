// Picture jobs against a picture server on loopback: one request for jobs that share an
// address, the disk cache, PNG and JPEG decoding, damaged cache files, the error road, and the
// social profile picture.
#include <game/GameTypes.h>
#include <game/core/FBManger.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/core/LevelScript/GameDataComponent.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <game/server/ServerManager/ImageDownloader.h>
#include <game/server/ServerManager/WebRequestTexture.h>

#include <base/Log.h>
#include <engine/core/Client.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>
#include <engine/render/RenderComponents.h>
#include <engine/render/Texture.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>
#include <net/HttpListener.h>
#include <net/IoThread.h>

#include "TestClient.h"

#include <sf_test/TestImages.h>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using game::ImageDownloader;
namespace gt = game::test;

namespace {

// The bytes go into a string because the tests use them as a response body, cut them short with
// substr and compare them with a stored cache file. The tests below expect the picture to decode
// to 2 by 2.
std::string TinyPng() {
    const auto bytes = sf_test::TinyPng();
    return {bytes.begin(), bytes.end()};
}

// The sides differ, 8 wide and 4 high, so a decoder that swapped width and height would be caught.
// The size also differs from that of the PNG.
std::string TinyJpeg() {
    const auto bytes = sf_test::TinyJpeg(8, 4);
    return {bytes.begin(), bytes.end()};
}

/// Serves "/pic.png", "/pic.jpg" and "/social/<id>/picture" (a PNG); anything else is 404.
/// Counts the requests per target.
class PictureServer final {
public:
    // One route on "/" receives the requests for the other paths too, and the handler picks the
    // answer itself. It works on members through the captured this, so the server object must stay
    // alive and in place while it listens.
    PictureServer() : listener_(io_) {
        listener_.Route("/", [this](net::HttpServerRequest request, net::HttpRespond respond) {
            {
                // The count is guarded because the handler and the test's own calls to Hits and
                // AllHits can run on different threads. The lock is released before the answer is
                // built.
                std::lock_guard lock(mutex_);
                // The count goes by target, which includes the query string, while the answer
                // below is chosen by path. The social picture test relies on this to check the
                // whole query it sent.
                ++hits_[request.target];
            }
            net::HttpResponse response;
            if (request.path == "/pic.png" || request.path.starts_with("/social/")) {
                response.contentType = "image/png";
                response.body = png_;
            } else if (request.path == "/pic.jpg") {
                response.contentType = "image/jpeg";
                response.body = jpeg_;
            } else {
                response.status = 404;
                response.body = "no such picture";
            }
            respond(std::move(response));
        });
        // Port 0 lets the system pick a free port, which Url reads back through Port(). The check
        // is an EXPECT because an ASSERT macro returns from its function and cannot be used in a
        // constructor.
        EXPECT_TRUE(listener_.Listen("127.0.0.1", 0));
    }
    // Stopping has to come before the members go: mutex_ and hits_ are declared after listener_,
    // so they are destroyed before it, and the handler uses both.
    ~PictureServer() { listener_.Stop(); }
    [[nodiscard]] std::string Url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(listener_.Port()) + std::string(path);
    }
    [[nodiscard]] int Hits(const std::string& target) {
        std::lock_guard lock(mutex_);
        // Indexing the map adds a zero entry for a target that was not requested, so the answer is
        // 0 rather than an error, and the method cannot be const.
        return hits_[target];
    }
    [[nodiscard]] std::map<std::string, int> AllHits() {
        // The map is copied under the lock, so the caller can read its copy while requests still
        // arrive.
        std::lock_guard lock(mutex_);
        return hits_;
    }

private:
    std::string png_ = TinyPng();
    std::string jpeg_ = TinyJpeg();
    // io_ must stay declared before listener_, whose constructor takes it. Members are destroyed
    // in reverse order, so the listener also goes before the thread it was given.
    net::IoThread io_;
    net::HttpListener listener_;
    std::mutex mutex_;
    std::map<std::string, int> hits_;
};

/// Frames on the manual clock until `done`, with a generous real-time bound for the network.
bool StepUntil(engine::Client& client, const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested before the first frame, so a wait that is already satisfied does not
    // advance the client at all.
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // Each round moves the engine's clock by 20 ms but sleeps for about 1 ms of real time.
        // Engine time therefore runs well ahead of the network, and a job's timing cannot be read
        // from the number of frames.
        client.Advance(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Each call starts the app on a new thread and stops it before returning, so two calls with one
// data folder act like two runs of the program. A failed ASSERT in the body returns from that
// lambda only: the clean-up here still runs, and so does whatever follows the call in the test.
void AsClient(const std::filesystem::path& data, const std::function<void(engine::Client&)>& body) {
    std::thread thread([&] {
        engine::AppOptions options;
        options.dataFolder = data;
        options.contentFolder = std::string(SF_SOURCE_DIR) + "/content";
        (void)engine::App::Start(options);
        {
            engine::Client client;
            engine::SetMainLoopExecutor(client.GetDispatcher());
            game::RegisterGameTypes();
            body(client);
            // This collection is reached through the class and not through the client, so an entry
            // left by a job that did not finish would still be there for the next client.
            ImageDownloader::underProcessDownloader().clear();
            // The executor set above comes from this client, so it is taken back while the client
            // still exists.
            engine::SetMainLoopExecutor(nullptr);
        }
        engine::App::Stop();
    });
    thread.join();
}

/// What one job reported.
struct Outcome {
    // The texts are collected in a list, so a test can tell one report from a repeated one.
    std::vector<std::string> errors;
    std::shared_ptr<engine::Texture> texture;
    bool loaded = false;
    // Set after failures as well as successes, which is why the waits look at this flag and check
    // the errors afterwards.
    bool ended = false;
};

// Prepares a job without starting it, so the caller can still add a target or options before
// start(). The callbacks write through a reference, so the outcome has to outlive the job's last
// callback.
engine::Ref<ImageDownloader> Job(std::string_view url, Outcome& outcome) {
    const auto job = ImageDownloader::get();
    job->load(url)
        .withErrorAction([&outcome](const std::string& e) { outcome.errors.push_back(e); })
        .withGetTextureAction([&outcome](std::shared_ptr<engine::Texture> t) { outcome.texture = std::move(t); })
        .withLoadedAction([&outcome] { outcome.loaded = true; })
        .withEndAction([&outcome] { outcome.ended = true; });
    return job;
}

engine::Ref<ui::Image> NewImage(const std::string& name) {
    return engine::SceneObject::Create(name)->AddComponent<ui::Image>();
}

}  // namespace

TEST(ImageDownloader, JobsForOneAddressShareOneRequestAndARerunIsServedFromTheCache) {
    PictureServer server;
    gt::TempFolder data;
    const std::string url = server.Url("/pic.png");
    AsClient(data.Path(), [&](engine::Client& client) {
        Outcome first, second;
        const auto a = NewImage("A");
        const auto b = NewImage("B");
        const auto jobA = Job(url, first);
        const auto jobB = Job(url, second);
        // No frame runs between the two starts. The single hit checked below shows that the second
        // job sent no request of its own, yet both images get a picture.
        jobA->into(a).start();
        jobB->into(b).start();
        ASSERT_TRUE(StepUntil(client, [&] { return first.ended && second.ended; }));
        EXPECT_TRUE(first.errors.empty());
        EXPECT_TRUE(second.errors.empty());
        EXPECT_EQ(server.Hits("/pic.png"), 1);
        for (const auto& image : {a, b}) {
            ASSERT_TRUE(image->GetSprite() && image->GetSprite()->texture);
            EXPECT_EQ(image->GetSprite()->texture->Width(), 2);
            EXPECT_EQ(image->GetSprite()->texture->Height(), 2);
            // A job's sprite pivots at its centre, whereas the sprite of WebRequestTexture, tested
            // at the end, pivots at its corner.
            EXPECT_EQ(image->GetSprite()->pivot, glm::vec2(0.5f, 0.5f));
        }
        // The file is named by the address's upper-case MD5, with no extension.
        EXPECT_EQ(jobA->uniqueHash, ImageDownloader::CreateMD5(url));
        // An MD5 digest has 16 bytes, and two hex digits for each make 32 characters.
        EXPECT_EQ(jobA->uniqueHash.size(), 32u);
        EXPECT_TRUE(engine::Files::Exists(data.Path() / "ImageCatch" / jobA->uniqueHash));
        EXPECT_EQ(jobA->progress, 100);
        // The job's object goes half a second after it finished.
        const auto owner = jobA->Owner();
        // After 0.3 s the half second is not over. The next step brings the total to 0.6 s, and
        // one more short frame follows before the object is expected to be gone and the Ref to
        // read false.
        client.Advance(0.3);
        EXPECT_TRUE(owner);
        client.Advance(0.3);
        client.Advance(0.02);
        EXPECT_FALSE(owner);
        EXPECT_TRUE(ImageDownloader::underProcessDownloader().empty());
    });
    // A re-run on the same data folder: the picture comes from the cache, into a raw image and
    // a renderer, with no request.
    AsClient(data.Path(), [&](engine::Client& client) {
        Outcome raw, rendered;
        const auto rawImage = engine::SceneObject::Create("Raw")->AddComponent<ui::RawImage>();
        const auto renderer = engine::SceneObject::Create("Mesh")->AddComponent<engine::Renderer>();
        // The renderer is given a shared material first. The picture is then looked up under
        // "_MainTex" on the renderer's own material.
        renderer->SetSharedMaterials({std::make_shared<engine::Material>("Plain")});
        Job(url, raw)->into(rawImage).start();
        Job(url, rendered)->into(renderer).start();
        ASSERT_TRUE(StepUntil(client, [&] { return raw.ended && rendered.ended; }));
        EXPECT_TRUE(raw.loaded && rendered.loaded);
        ASSERT_TRUE(rawImage->GetTexture());
        EXPECT_EQ(rawImage->GetTexture()->Width(), 2);
        ASSERT_TRUE(renderer->OwnMaterial()->GetTexture("_MainTex"));
        EXPECT_EQ(renderer->OwnMaterial()->GetTexture("_MainTex")->Height(), 2);
    });
    // The server outlives both clients, so its count covers both runs: one request for the first
    // and none for the second.
    EXPECT_EQ(server.Hits("/pic.png"), 1);
}

TEST(ImageDownloader, DecodesJpegForATextureOnlyJobAndAnUncachedJobLeavesNoFile) {
    PictureServer server;
    gt::TempFolder data;
    const std::string url = server.Url("/pic.jpg");
    AsClient(data.Path(), [&](engine::Client& client) {
        // Both rounds use the same client and data folder, so a copy kept by the first would save
        // the second its request and the hit count would stay at 1.
        for (int run = 1; run <= 2; ++run) {
            Outcome outcome;
            std::vector<int> progress;
            const auto job = Job(url, outcome);
            job->setCached(false).withDownloadProgressChangedAction([&progress](int p) { progress.push_back(p); });
            // There is no into() here, and the job still succeeds by handing the texture to its
            // callback.
            job->start();
            ASSERT_TRUE(StepUntil(client, [&] { return outcome.ended; }));
            EXPECT_TRUE(outcome.errors.empty());
            ASSERT_TRUE(outcome.texture);
            EXPECT_EQ(outcome.texture->Width(), 8);
            EXPECT_EQ(outcome.texture->Height(), 4);
            // Calling back() on an empty vector is undefined, so the test stops here if no
            // progress was reported.
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back(), 100);
            EXPECT_FALSE(engine::Files::Exists(ImageDownloader::filePath() / job->uniqueHash));
            // Nothing was kept, so each run asks again.
            EXPECT_EQ(server.Hits("/pic.jpg"), run);
        }
    });
}

TEST(ImageDownloader, ADamagedCacheFileIsDiscardedAndFetchedAgain) {
    PictureServer server;
    gt::TempFolder data;
    const std::string url = server.Url("/pic.png");
    AsClient(data.Path(), [&](engine::Client& client) {
        struct Case {
            std::string name;
            std::string bytes;
        };
        // The three files fail at different points. The first has no picture signature. The second
        // keeps 20 bytes of the PNG: the 8-byte signature, 8 bytes of length and type of the first
        // chunk, and the 4-byte width, so it looks like a PNG but breaks off inside its header.
        // The third exists but holds nothing.
        const std::vector<Case> cases = {
            {"garbage", "not a picture at all"},
            {"truncated PNG", TinyPng().substr(0, 20)},
            {"empty", ""},
        };
        int expectedHits = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::filesystem::path file = ImageDownloader::filePath() / ImageDownloader::CreateMD5(url);
            (void)engine::Files::CreateDirectory(ImageDownloader::filePath());
            // The file is planted under the very name the job will look up, before the job starts.
            // From the second case on it overwrites the good copy left by the case before.
            ASSERT_TRUE(engine::Files::WriteAllText(file, c.bytes).Ok());
            Outcome outcome;
            const auto image = NewImage("Target");
            Job(url, outcome)->into(image).start();
            ASSERT_TRUE(StepUntil(client, [&] { return outcome.ended; }));
            EXPECT_TRUE(outcome.errors.empty());
            ASSERT_TRUE(image->GetSprite() && image->GetSprite()->texture);
            EXPECT_EQ(image->GetSprite()->texture->Width(), 2);
            // The expected count rises to 1, 2 and 3, one new request for each case. A count that
            // stood still would mean that the damaged file had been taken as the picture.
            EXPECT_EQ(server.Hits("/pic.png"), ++expectedHits);
            // The fresh download replaced the damaged file.
            const auto stored = engine::Files::ReadAllText(file);
            // The stored bytes equal the served ones, so the cache keeps the download as it came
            // and does not encode the picture again.
            EXPECT_EQ(stored.value, TinyPng());
        }
    });
}

TEST(ImageDownloader, FailuresReachTheErrorCallbackAndFinishEveryJobWithoutAFile) {
    PictureServer server;
    gt::TempFolder data;
    AsClient(data.Path(), [&](engine::Client& client) {
        struct Case {
            std::string name;
            std::string url;
            // Whether the job is given an image through into().
            bool target;
            std::string error;  // the start of the error text
        };
        const std::vector<Case> cases = {
            {"no address", "", true, "Url has not been set. Use 'load' funtion to set image url."},
            {"not an address", "picture.png", true, "Url is not correct.Invalid URI"},
            {"no host", "http:///pic.png", true, "Url is not correct.Invalid URI"},
            {"no target", server.Url("/pic.png"), false, "Target has not been set. Use 'into' function to set target component."},
            {"missing picture", server.Url("/gone.png"), true, "Error while downloading the image: "},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Outcome outcome, waiter;
            const auto job = ImageDownloader::get();
            // The job is chained by hand, without a texture callback. A job made by Job() runs
            // without a target in the JPEG test above, so the "no target" case would not fail with
            // it.
            job->load(c.url)
                .withErrorAction([&outcome](const std::string& e) { outcome.errors.push_back(e); })
                .withEndAction([&outcome] { outcome.ended = true; });
            if (c.target) job->into(NewImage("Target"));
            // The placeholder is 3 by 3, a size that the server does not send, so a width of 3 on
            // the target proves that the placeholder is shown.
            job->setErrorPlaceholder(std::make_shared<engine::Texture>(3, 3));
            job->start();
            // A second job on a failing download is told of the failure too.
            if (c.name == "missing picture") Job(c.url, waiter)->into(NewImage("Waiter")).start();
            ASSERT_TRUE(StepUntil(client, [&] { return outcome.ended; }));
            ASSERT_EQ(outcome.errors.size(), 1u);
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test. The rest of the text may vary and is printed if the check fails.
            EXPECT_EQ(outcome.errors[0].rfind(c.error, 0), 0u) << outcome.errors[0];
            if (c.name == "missing picture") {
                // The second job may end in a later frame than the first, so it gets its own wait.
                ASSERT_TRUE(StepUntil(client, [&] { return waiter.ended; }));
                ASSERT_EQ(waiter.errors.size(), 1u);
                // Both jobs heard of the failure, but the address was asked for only once.
                EXPECT_EQ(server.Hits("/gone.png"), 1);
                // The error placeholder is what the target shows.
                EXPECT_EQ(job->targetObj->Get<ui::Image>()->GetSprite()->texture->Width(), 3);
            }
            EXPECT_TRUE(ImageDownloader::underProcessDownloader().empty());
        }
        std::size_t files = 0;
        // The folder may not exist when nothing was stored, and directory_iterator throws on a
        // missing folder. The count is taken after the last case, so it covers the whole list.
        if (engine::Files::DirectoryExists(ImageDownloader::filePath())) {
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(ImageDownloader::filePath())) ++files;
        }
        EXPECT_EQ(files, 0u);
    });
}

TEST(ImageDownloader, ASocialProfilePictureIsFetchedByTheEscapedSocialId) {
    PictureServer server;
    gt::TempFolder data;
    AsClient(data.Path(), [&](engine::Client& client) {
        (void)engine::SceneObject::Create("GameData")->AddComponent<game::GameDataComponent>();
        const auto root = engine::SceneObject::Create("Panel");
        root->AddComponent<ui::Rect>();
        const auto picture = engine::SceneObject::Create("Picture", root);
        picture->AddComponent<ui::Rect>();
        const auto frame = engine::SceneObject::Create("Frame", root);
        const auto panel = root->AddComponent<game::ProfileImagePanel>();
        panel->profileImage = picture->AddComponent<ui::Image>();
        panel->profileFrameRect = frame->AddComponent<ui::Rect>();
        client.Advance(0.02);
        // The address and the token are static fields, so they are set before Setup starts the
        // request and cleared at the end for the sake of later tests.
        game::FBManger::GraphServiceUrl = server.Url("/social/");
        game::FBManger::AppAccessToken = "token";
        panel->Setup(base::Json{{"ProfileImageType", "FBImage"}, {"ProfileImage", "profileImage0"},
                                {"ProfileImageFrame", "profileFrame0"}, {"SocialId", "12/../x"}});
        // Each slash in the id "12/../x" becomes %2F while the dots stay, so the id remains one
        // path segment and cannot lead to another path. The key includes the query because the
        // server counts by target.
        const std::string target = "/social/12%2F..%2Fx/picture?type=large&access_token=token";
        // The wait asks for a width of 2, the size of the served PNG, so a sprite of another size
        // set earlier does not end it.
        ASSERT_TRUE(StepUntil(client, [&] {
            return panel->profileImage->GetSprite() && panel->profileImage->GetSprite()->texture &&
                   panel->profileImage->GetSprite()->texture->Width() == 2;
        })) << "requests: " << server.AllHits().size();
        EXPECT_EQ(server.Hits(target), 1);
        EXPECT_TRUE(panel->profileImage->IsEnabled());
        game::FBManger::GraphServiceUrl.clear();
        game::FBManger::AppAccessToken.clear();
    });
}

TEST(WebRequestTexture, APictureDecodesWithASpriteFromItsCornerAndAMissingOneIsAnHttpError) {
    PictureServer server;
    gt::TempFolder data;
    AsClient(data.Path(), [&](engine::Client& client) {
        const engine::Ref<game::WebRequestTexture> picture = game::WebRequestTexture::Create(server.Url("/pic.png"));
        const engine::Ref<game::WebRequestTexture> missing = game::WebRequestTexture::Create(server.Url("/nothing.png"));
        // Send() returns a routine that has to be started. Both are started before the next frame,
        // so the two requests are under way together.
        engine::StartRoutine(picture->Send());
        engine::StartRoutine(missing->Send());
        ASSERT_TRUE(StepUntil(client, [&] { return picture->isDone() && missing->isDone(); }));
        ASSERT_TRUE(picture->texture());
        EXPECT_EQ(picture->texture()->Width(), 2);
        // The sprite refers to the same texture object that texture() returns, not to a second
        // decoded copy.
        EXPECT_EQ(picture->sprite().texture, picture->texture());
        EXPECT_EQ(picture->sprite().pivot, glm::vec2(0.0f));
        EXPECT_FLOAT_EQ(picture->sprite().pixelsPerUnit, 100.0f);
        EXPECT_TRUE(picture->error().empty());
        EXPECT_EQ(picture->downloadProgress(), 1.0f);
        // isDone() was true for this request too, so being done does not mean success. The 404
        // body is plain text, and no texture is made from it.
        EXPECT_TRUE(missing->isHttpError());
        EXPECT_EQ(missing->responseCode(), 404);
        EXPECT_FALSE(missing->texture());
        missing->Dispose();
    });
}
