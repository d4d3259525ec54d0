#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <string>

namespace game {

/// Starts the social network's SDK once per run: the first instance initialises it (or
/// reports an app activation when it already runs); later copies do nothing.
class FBManger final : public engine::Component {
public:
    static inline thread_local engine::Ref<FBManger> intance;
    /// Appended to social profile-picture addresses; nothing assigns it.
    static inline thread_local std::string AppAccessToken;
    /// The social network's picture service, ending in a slash; social profile pictures are
    /// fetched from it. Empty (the default: the local social layer signs nobody in) fetches none.
    static inline thread_local std::string GraphServiceUrl;
    static inline thread_local base::Json friendList = base::Json::object();

    void InitFB();
    void InitCallback();
    /// Content declares no fields.
    void Serialize(engine::Archive&) {}

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
