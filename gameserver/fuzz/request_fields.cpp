// The server's request-field readers and the repair of a stored or uploaded player look.
#include "Wire.h"
#include "profile/Look.h"

#include <catalogue/Catalogue.h>

#include <base/Json.h>
#include <base/Log.h>
#include <base/Text.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Loaded on the first call and kept for later inputs; null when loading fails, and the look repair
// is then skipped.
const catalogue::Catalogue* TheCatalogue() {
    static const std::unique_ptr<catalogue::Catalogue> loaded = [] {
        auto loaded = catalogue::LoadCatalogue(std::string(SF_SOURCE_DIR) + "/content");
        return loaded ? std::move(loaded).Value() : nullptr;
    }();
    return loaded.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so log lines stay dropped for the whole process and not for one input only.
    static base::ScopedLogSink quiet([](const base::LogLine&) {});
    namespace w = gameserver::wire;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)base::Trim(text);
    (void)w::CodePoints(text);
    (void)w::IsValidEmail(w::NormaliseEmail(text));
    (void)w::ParseIsoUtc(text);
    const auto payload = base::json::TryParse(text);
    if (!payload) return 0;
    // Each key is read as text, integer and bool whatever it holds, so mismatched types are
    // covered too.
    for (const char* key : {"UserId", "DeviceId", "Email", "Password", "LoginType", "DeviceType", "Since", "Amount"}) {
        if (auto s = w::Text(*payload, key)) {
            (void)w::IsValidEmail(w::NormaliseEmail(*s));
            (void)w::ParseIsoUtc(*s);
        }
        (void)w::Integer(*payload, key);
        (void)w::Bool(*payload, key);
    }
    (void)w::TextOf(*payload);
    if (const catalogue::Catalogue* items = TheCatalogue()) {
        // Even-length ids count as usable: "Suit_0" has 6 characters and passes, "Glove_0" has 7
        // and does not.
        const auto usable = [](const std::string& assetId) { return assetId.size() % 2 == 0; };
        // The repaired look goes through again, since repair must also cope with its own output.
        if (auto repaired = gameserver::profile::RepairLook(*payload, *items, usable)) {
            (void)gameserver::profile::RepairLook(*repaired, *items, usable);
        }
    }
    return 0;
}
