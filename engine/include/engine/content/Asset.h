#pragma once

#include <engine/core/Ref.h>

#include <string>
#include <string_view>

namespace engine {

/// Base of everything loaded by path from content (data assets, text, sprite and sound
/// metadata). One shared instance per path and client; main loop only.
class Asset : public RefCounted {
public:
    /// The path it was loaded under ("Levels/Forest"), without extension; "" when made in code.
    [[nodiscard]] const std::string& Path() const noexcept { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }

protected:
    Asset() = default;
    ~Asset() override = default;

private:
    std::string path_;
};

/// A text resource: the whole file as UTF-8 text.
class TextAsset final : public Asset {
public:
    explicit TextAsset(std::string text) : text_(std::move(text)) {}
    [[nodiscard]] const std::string& Text() const noexcept { return text_; }

private:
    std::string text_;
};

/// What the engine knows of an image without drawing it: its size in pixels.
class SpriteAsset final : public Asset {
public:
    SpriteAsset(std::string name, int width, int height) : name_(std::move(name)), width_(width), height_(height) {}
    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    [[nodiscard]] int Width() const noexcept { return width_; }
    [[nodiscard]] int Height() const noexcept { return height_; }

private:
    std::string name_;
    int width_ = 0;
    int height_ = 0;
};

/// What the engine knows of a sound without playing it: its name and length in seconds.
class AudioClipAsset final : public Asset {
public:
    AudioClipAsset(std::string name, double length) : name_(std::move(name)), length_(length) {}
    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    [[nodiscard]] double Length() const noexcept { return length_; }

private:
    std::string name_;
    double length_ = 0;
};

/// Base of data assets: registered types whose fields are read from an asset file through
/// their `Serialize(Archive&)` (the catalogue, levels, missions, settings).
class DataAsset : public Asset {
protected:
    DataAsset() = default;
    ~DataAsset() override = default;
};

}  // namespace engine
