/*
 * Checks the render data types without drawing anything: the shader registry, materials and their
 * per-renderer copies, textures with image decoding, and camera projection. The tests build their
 * objects locally, except that the shader registry is static and is therefore cleared before and
 * after use. Encoded images come from helpers and pass through LoadImage, which either replaces
 * the texture or logs an error and leaves it as it was. The camera tests set fields on a
 * CameraModel and project again, so a change takes effect on the next call.
 */
#include <engine/render/CameraModel.h>
#include <engine/render/Material.h>
#include <engine/render/Texture.h>

#include <base/Log.h>

#include <sf_test/TestImages.h>

#include <gtest/gtest.h>

#include <limits>

#include <png.h>

#include <cstring>
#include <fstream>
#include <jpeglib.h>

namespace engine {
namespace {

TEST(Shaders, FindGivesTheRegisteredShaderOrNone) {
    Shaders::Clear();
    const auto lit = Shaders::Register("Universal Render Pipeline/Lit", 2000);
    EXPECT_EQ(Shaders::Find("Universal Render Pipeline/Lit"), lit);
    EXPECT_EQ(Shaders::Find("Legacy/Unknown"), nullptr);
    Shaders::Clear();
}

TEST(Material, NamedPropertiesWithDefaults) {
    auto shader = std::make_shared<const Shader>(Shader{"Lit", 2450});
    Material m("Arrow", shader);
    // The queue comes from the shader until SetRenderQueue overrides it on the material.
    EXPECT_EQ(m.RenderQueue(), 2450);
    // GetFloat gives 0 for a property that was never set, so HasFloat is needed to tell that from
    // a stored 0.
    EXPECT_FALSE(m.HasFloat("_Surface"));
    EXPECT_FLOAT_EQ(m.GetFloat("_Surface"), 0.0f);
    m.SetFloat("_Surface", 1.0f);
    EXPECT_TRUE(m.HasFloat("_Surface"));
    m.SetRenderQueue(3000);
    EXPECT_EQ(m.RenderQueue(), 3000);
    // The main colour of this material is stored under "_Color". A colour that was never set reads
    // as black.
    m.SetMainColor({1, 0, 0, 1});
    EXPECT_EQ(m.GetColor("_Color"), (Color{1, 0, 0, 1}));
    EXPECT_EQ(m.GetColor("_Other"), Color::Black());
    m.SetVector("_Wind", {1, 2, 3, 4});
    EXPECT_EQ(m.GetVector("_Wind"), glm::vec4(1, 2, 3, 4));
    EXPECT_EQ(m.GetTextureScale("_BaseMap"), glm::vec2(1, 1));
    m.SetTextureScale("_BaseMap", {1, 4});
    m.SetTextureOffset("_BaseMap", {0.5f, 0});
    EXPECT_EQ(m.GetTextureScale("_BaseMap"), glm::vec2(1, 4));
    EXPECT_EQ(m.GetTextureOffset("_BaseMap"), glm::vec2(0.5f, 0));
    // Setting a scale or offset is enough for the property to exist, even though its texture is
    // still null.
    EXPECT_TRUE(m.HasProperty("_BaseMap"));
    EXPECT_EQ(m.GetTexture("_BaseMap"), nullptr);
    // Without a shader to ask, the queue falls back to 2000.
    EXPECT_EQ(Material("NoShader").RenderQueue(), 2000);
}

TEST(RendererState, OwnMaterialsAreCopiesMadeOnce) {
    auto shared = std::make_shared<Material>("Arrow");
    RendererState renderer;
    renderer.SetSharedMaterials({shared});
    // The first call makes the copy and later calls return that same one, so changes made through
    // it persist and do not reach the shared material.
    auto own = renderer.OwnMaterial();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->Name(), "Arrow (Instance)");
    EXPECT_EQ(renderer.OwnMaterial(), own);
    own->SetFloat("_Speed", 2.0f);
    EXPECT_FALSE(shared->HasFloat("_Speed"));
    // With no shared material there is nothing to copy, so callers must be ready for null.
    RendererState empty;
    EXPECT_EQ(empty.OwnMaterial(), nullptr);
}

TEST(Texture, PixelsAndRegionsWithBoundsChecks) {
    Texture t(4, 3);
    EXPECT_EQ(t.GetPixel(0, 0), (Color32{0, 0, 0, 0}));
    t.SetPixel(3, 2, {1, 2, 3, 4});
    t.SetPixel(4, 0, {9, 9, 9, 9});  // outside: dropped
    EXPECT_EQ(t.GetPixel(3, 2), (Color32{1, 2, 3, 4}));
    EXPECT_EQ(t.GetPixel(-1, 0), (Color32{0, 0, 0, 0}));
    const std::vector<Color32> block(4, Color32{10, 20, 30, 255});
    EXPECT_TRUE(t.SetPixels(1, 1, 2, 2, block));
    // Columns 3 and 4 are asked for, but a width of 4 ends at column 3. The write is refused as a
    // whole, which the read back below confirms.
    EXPECT_FALSE(t.SetPixels(3, 2, 2, 2, block));        // does not fit
    EXPECT_FALSE(t.SetPixels(0, 0, 1, 1, block));        // wrong count
    const auto read = t.GetPixels(1, 1, 2, 2);
    EXPECT_EQ(read, block);
    // A region that sticks out gives an empty result, not a clipped one.
    EXPECT_TRUE(t.GetPixels(0, 0, 5, 1).empty());
    t.Apply();
    EXPECT_EQ(t.ApplyCount(), 1);
    // A width of -5 ends up as 0.
    EXPECT_EQ(Texture(-5, 100000).Width(), 0);
    // The sprite covers the full 4 by 3 pixels, while its pivot is a fraction of the size, here
    // the centre.
    const Sprite s = Sprite::FromTexture(std::make_shared<Texture>(t));
    EXPECT_EQ(s.rect, glm::vec4(0, 0, 4, 3));
    EXPECT_EQ(s.pivot, glm::vec2(0.5f, 0.5f));
}

// Fixes the size at 8 by 8, which LoadsJpeg expects; the malformed-file test cuts and garbles the
// same bytes.
std::vector<std::uint8_t> TinyJpeg() { return sf_test::TinyJpeg(8, 8); }

TEST(Texture, LoadsPngWithTheBottomRowFirst) {
    Texture t;
    ASSERT_TRUE(t.LoadImage(sf_test::TinyPng()));
    EXPECT_EQ(t.Width(), 2);
    EXPECT_EQ(t.Height(), 2);
    // PNG stores its top row first and the texture counts rows from the bottom, so in a
    // 2-pixel-high image the first stored row becomes y = 1.
    EXPECT_EQ(t.GetPixel(0, 1), (Color32{255, 0, 0, 255}));  // the file's top left
    EXPECT_EQ(t.GetPixel(0, 0), (Color32{0, 0, 255, 255}));
    // The colour stays at 255 beside an alpha of 128, so it is not premultiplied.
    EXPECT_EQ(t.GetPixel(1, 0), (Color32{255, 255, 255, 128}));
}

TEST(Texture, LoadsJpeg) {
    Texture t;
    ASSERT_TRUE(t.LoadImage(TinyJpeg()));
    EXPECT_EQ(t.Width(), 8);
    EXPECT_EQ(t.Height(), 8);
    const Color32 p = t.GetPixel(3, 3);
    // JPEG is lossy, hence the tolerance. It has no alpha either, so the loader fills in 255.
    EXPECT_NEAR(p.r, 128, 3);
    EXPECT_EQ(p.a, 255);
}

TEST(Texture, MalformedFilesFailCleanlyAndLeaveTheTextureAsItWas) {
    std::vector<std::uint8_t> png = sf_test::TinyPng();
    std::vector<std::uint8_t> jpeg = TinyJpeg();
    std::vector<std::uint8_t> truncatedPng(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    std::vector<std::uint8_t> truncatedJpeg(jpeg.begin(), jpeg.begin() + 40);
    std::vector<std::uint8_t> garbledJpeg = jpeg;
    // The first 20 bytes stay intact so the data is still recognised as JPEG and the damage falls
    // further in.
    for (std::size_t i = 20; i < garbledJpeg.size(); i += 7) garbledJpeg[i] ^= 0x5a;
    std::vector<std::uint8_t> hugePng = png;
    // The width follows the 8-byte signature and the chunk's length and type, 4 bytes each. It is
    // big-endian, so byte 16 is its highest.
    hugePng[16] = 0x7f;  // width in the IHDR chunk: about 2 billion
    std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    for (std::vector<std::uint8_t>* bytes : {&truncatedPng, &truncatedJpeg, &garbledJpeg, &hugePng, &text}) {
        base::LogCapture log;
        // A known size and one marked pixel reveal a load that changes the texture before failing.
        // The name is there to be found in the log.
        Texture t(3, 3);
        t.SetName("avatar");
        t.SetPixel(1, 1, {7, 7, 7, 7});
        const bool loaded = t.LoadImage(*bytes).IsOk();
        // If the garbled file did load, the texture was replaced, so the checks below would not
        // apply.
        if (bytes == &garbledJpeg && loaded) continue;  // damage inside the data may still decode
        EXPECT_FALSE(loaded);
        EXPECT_EQ(t.Width(), 3);
        EXPECT_EQ(t.GetPixel(1, 1), (Color32{7, 7, 7, 7}));
        EXPECT_TRUE(log.Contains("LoadImage failed for 'avatar'", base::LogLevel::Error));
    }
    std::string error;
    // DecodeImage reports failure through an empty optional and the error string.
    EXPECT_FALSE(DecodeImage({}, &error).has_value());
    EXPECT_EQ(error, "not a PNG or JPEG image");
}

TEST(CameraModel, WorldToScreenAndBack) {
    CameraModel camera;
    camera.screenSize = {800, 600};
    camera.position = {0, 1, -10};
    // Straight ahead lands in the middle of the screen, at its distance.
    const glm::vec3 centre = camera.WorldToScreenPoint({0, 1, 0});
    EXPECT_NEAR(centre.x, 400.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 300.0f, 1e-3f);
    EXPECT_NEAR(centre.z, 10.0f, 1e-5f);
    // The top edge of a 60° view at distance 10 is tan(30°) × 10 above the axis.
    const float top = std::tan(glm::radians(30.0f)) * 10.0f;
    // Screen y grows upward, so the top edge is 600 and not 0.
    EXPECT_NEAR(camera.WorldToScreenPoint({0, 1 + top, 0}).y, 600.0f, 1e-2f);
    const glm::vec3 world{2.5f, -1.0f, 7.0f};
    // The z from WorldToScreenPoint is the depth, here 17, and the way back needs it to pick one
    // point along the pixel's ray.
    const glm::vec3 back = camera.ScreenToWorldPoint(camera.WorldToScreenPoint(world));
    EXPECT_NEAR(back.x, world.x, 1e-4f);
    EXPECT_NEAR(back.y, world.y, 1e-4f);
    EXPECT_NEAR(back.z, world.z, 1e-4f);
    // A camera turned 90° about Y looks along +X.
    camera.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3{0, 1, 0});
    // The camera still stands at (0, 1, -10), so this point is 5 units straight ahead after the
    // turn.
    EXPECT_NEAR(camera.WorldToScreenPoint({5, 1, -10}).x, 400.0f, 1e-3f);
    const Ray ray = camera.ScreenPointToRay({400, 300});
    EXPECT_NEAR(ray.direction.x, 1.0f, 1e-5f);
}

TEST(CameraModel, ViewportAndOrthographic) {
    CameraModel camera;
    camera.screenSize = {1000, 500};
    camera.viewport = {0.5f, 0.0f, 0.5f, 1.0f};  // right half
    // The viewport is given in fractions: half of 1000 is 500 pixels, which against a height of
    // 500 makes the aspect 1.
    EXPECT_EQ(camera.PixelRect(), glm::vec4(500, 0, 500, 500));
    EXPECT_FLOAT_EQ(camera.Aspect(), 1.0f);
    // Screen points include the viewport's offset: 500 plus half of its 500 pixels is 750.
    EXPECT_NEAR(camera.WorldToScreenPoint({0, 0, 5}).x, 750.0f, 1e-3f);
    camera.orthographic = true;
    // This is half the visible height, so y = 2 lies on the top edge. With an aspect of 1, x = 2
    // lies on the right edge too.
    camera.orthographicSize = 2.0f;
    EXPECT_NEAR(camera.WorldToViewportPoint({2, 2, 3}).y, 1.0f, 1e-5f);
    EXPECT_NEAR(camera.WorldToViewportPoint({2, 2, 30}).x, 1.0f, 1e-5f);  // depth does not shrink
    EXPECT_EQ(camera.ScreenPointToRay({750, 250}).direction, glm::vec3(0, 0, 1));
}

TEST(CameraModel, AFixedAspectWinsOverTheViewportUntilReset) {
    CameraModel camera;
    camera.screenSize = {1000, 500};
    const float wide = camera.WorldToScreenPoint({1, 0, 5}).x;
    camera.SetAspect(1.0f);
    EXPECT_FLOAT_EQ(camera.Aspect(), 1.0f);
    EXPECT_GT(camera.WorldToScreenPoint({1, 0, 5}).x, wide) << "a narrower view spreads the same point wider";
    // Zero, negative, infinite and NaN values are ignored. The aspect stays at the 1 set before
    // and does not fall back to the screen's 1000 / 500 = 2.
    for (float bad : {0.0f, -2.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        camera.SetAspect(bad);
        EXPECT_FLOAT_EQ(camera.Aspect(), 1.0f) << bad;
    }
    camera.ResetAspect();
    EXPECT_FLOAT_EQ(camera.Aspect(), 2.0f);
    EXPECT_NEAR(camera.WorldToScreenPoint({1, 0, 5}).x, wide, 1e-3f);
}

}  // namespace
}  // namespace engine
