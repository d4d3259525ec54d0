/*
 * Tunes the gun in the local player's hands during a match: its values go into text fields and
 * toggles, accepted edits go back onto the weapon and are stored in the preferences under the
 * weapon's name. Two tables, Numbers() and Switches(), tie each control to a key suffix, a getter
 * and a setter, so loading, applying and storing are loops over the same rows. Opening the panel
 * shows the weapon's present values; stored ones come in through LoadLastSetting and reach the
 * weapon only with the next ApplySetting. In a death match with bots the panel also replaces the
 * match limits and turns the level into a practice range.
 */
#include <game/economy/Loadout/WeaponSettingPanel.h>

#include <game/core/GameManager.h>
#include <game/economy/Loadout/InGameLoadoutPopup.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/match/GameScene/MapSceneDetails.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/server/GeneralFunction.h>

#include <base/Format.h>
#include <base/Log.h>
#include <base/Text.h>
#include <catalogue/EnumNames.h>
#include <character/AICombatController.h>
#include <character/AimCanvas.h>
#include <character/Inventory.h>
#include <character/ItemManager.h>
#include <character/ShooterManager.h>
#include <character/WaypointArea.h>
#include <engine/content/Archive.h>
#include <engine/platform/Preferences.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace game {

namespace {

constexpr std::string_view kLog = "game.tuning";

/// What a value may be: any finite value not below 0, or above 0 (rates and times), or a count
/// of at least 1.
enum class Range { NotNegative, Positive, AtLeastOne };

/// The text as a number within `range`; none when it is not one.
std::optional<double> ReadNumber(std::string_view text, bool whole, Range range) {
    const std::string_view trimmed = base::Trim(text);
    double value = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // The number must fill the whole trimmed text: "1.5x" stops at the x and "1,5" at the comma,
    // so both are refused, and an empty text is an error of its own. The isfinite test is needed
    // because from_chars also accepts "inf" and "nan".
    if (error != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
    // The value decides, not the spelling: "3.0" passes as whole, "3.5" does not.
    if (whole && value != std::floor(value)) return std::nullopt;
    // The setters of whole rows cast to int, and casting a double that does not fit is undefined.
    // A limit of 1e9 stays inside a 32-bit int, whose maximum is about 2.147e9.
    if (whole && std::fabs(value) > 1e9) return std::nullopt;
    switch (range) {
        case Range::NotNegative: return value >= 0 ? std::optional(value) : std::nullopt;
        case Range::Positive: return value > 0 ? std::optional(value) : std::nullopt;
        case Range::AtLeastOne: return value >= 1 ? std::optional(value) : std::nullopt;
    }
    return std::nullopt;
}

// Narrowing to float drops the digits that widening brings in: 0.1f held as a double is
// 0.10000000149, and as a float it is 0.1f again. The whole branch relies on values that fit a
// long long, which an int field always does.
std::string Text(double value, bool whole) {
    return whole ? std::to_string(static_cast<long long>(value)) : base::FormatNumber(static_cast<float>(value), "G");
}

/// One number the panel edits: its field, stored key suffix and how it sits on the weapon.
struct NumberRow {
    // A pointer to member, since the rows are static and shared by all panels; `this->*row.field`
    // picks the control of the panel at hand.
    engine::Ref<ui::TextField> WeaponSettingPanel::*field;
    // Appended to the weapon's key to name the preference, so renaming a suffix loses touch with
    // values already stored. It must start with one character to spare, because the error message
    // in ApplySetting skips the underscore with `suffix + 1`.
    const char* suffix;
    bool whole;
    Range range;
    // A double carries both kinds of row, as it holds every float and every 32-bit int exactly.
    std::function<double(const kit::ShooterWeapon&)> get;
    std::function<void(kit::ShooterWeapon&, double)> set;
};

// The on/off counterpart of NumberRow. It needs no range, because a toggle cannot hold an unusable
// value.
struct SwitchRow {
    engine::Ref<ui::Toggle> WeaponSettingPanel::*field;
    const char* suffix;
    std::function<bool(const kit::ShooterWeapon&)> get;
    std::function<void(kit::ShooterWeapon&, bool)> set;
};

using P = WeaponSettingPanel;
using W = kit::ShooterWeapon;

// The 20 stored values in their order: the numbers, with the two switches at their places.
const std::vector<NumberRow>& Numbers() {
    // Built once, on the first call. The flag and the range work together: for projectilePerShot
    // "2.5" fails as not whole, "0" fails AtLeastOne, and "3" is set as the int 3. A further
    // number needs a row here, a field in the class and its line in Serialize; loading, applying
    // and storing then pick it up by themselves.
    static const std::vector<NumberRow> rows = {
        {&P::shootFrequency, "_shootFrequency", false, Range::Positive, [](const W& w) { return w.shotFrequency; },
         [](W& w, double v) { w.shotFrequency = static_cast<float>(v); }},
        {&P::reloadTime, "_reloadTime", false, Range::Positive, [](const W& w) { return w.reloadTime; },
         [](W& w, double v) { w.reloadTime = static_cast<float>(v); }},
        {&P::projectilePerShot, "_projectilePerShot", true, Range::AtLeastOne,
         [](const W& w) { return w.projectilesPerShot; }, [](W& w, double v) { w.projectilesPerShot = static_cast<int>(v); }},
        {&P::dispersion, "_dispersion", false, Range::NotNegative, [](const W& w) { return w.dispersion; },
         [](W& w, double v) { w.dispersion = static_cast<float>(v); }},
        {&P::minDistanceToDamage, "_minDistanceToDamage", false, Range::NotNegative,
         [](const W& w) { return w.minDamageDistance; }, [](W& w, double v) { w.minDamageDistance = static_cast<float>(v); }},
        {&P::maxDistanceToDamage, "_maxDistanceToDamage", false, Range::NotNegative,
         [](const W& w) { return w.maxDamageDistance; }, [](W& w, double v) { w.maxDamageDistance = static_cast<float>(v); }},
        {&P::minDamage, "_minDamage", true, Range::NotNegative, [](const W& w) { return w.minDamage; },
         [](W& w, double v) { w.minDamage = static_cast<int>(v); }},
        {&P::maxDamage, "_maxDamage", true, Range::NotNegative, [](const W& w) { return w.maxDamage; },
         [](W& w, double v) { w.maxDamage = static_cast<int>(v); }},
        {&P::recoilRight, "_recoilRight", false, Range::NotNegative, [](const W& w) { return w.handling.recoilRight; },
         [](W& w, double v) { w.handling.recoilRight = static_cast<float>(v); }},
        {&P::recoilLeft, "_recoilLeft", false, Range::NotNegative, [](const W& w) { return w.handling.recoilLeft; },
         [](W& w, double v) { w.handling.recoilLeft = static_cast<float>(v); }},
        {&P::recoilUp, "_recoilUp", false, Range::NotNegative, [](const W& w) { return w.handling.recoilUp; },
         [](W& w, double v) { w.handling.recoilUp = static_cast<float>(v); }},
        {&P::recoilRightScope, "_recoilRightScope", false, Range::NotNegative,
         [](const W& w) { return w.handling.scopedRecoilRight; },
         [](W& w, double v) { w.handling.scopedRecoilRight = static_cast<float>(v); }},
        {&P::recoilLeftScope, "_recoilLeftScope", false, Range::NotNegative,
         [](const W& w) { return w.handling.scopedRecoilLeft; },
         [](W& w, double v) { w.handling.scopedRecoilLeft = static_cast<float>(v); }},
        {&P::recoilUpScope, "_recoilUpScope", false, Range::NotNegative, [](const W& w) { return w.handling.scopedRecoilUp; },
         [](W& w, double v) { w.handling.scopedRecoilUp = static_cast<float>(v); }},
        {&P::roughness, "_roughness", false, Range::NotNegative, [](const W& w) { return w.handling.shakeRoughness; },
         [](W& w, double v) { w.handling.shakeRoughness = static_cast<float>(v); }},
        {&P::magnitude, "_magnitude", false, Range::NotNegative, [](const W& w) { return w.handling.shakeMagnitude; },
         [](W& w, double v) { w.handling.shakeMagnitude = static_cast<float>(v); }},
        {&P::fadeIn, "_fadeIn", false, Range::Positive, [](const W& w) { return w.handling.shakeFadeIn; },
         [](W& w, double v) { w.handling.shakeFadeIn = static_cast<float>(v); }},
        {&P::fadeOut, "_fadeOut", false, Range::Positive, [](const W& w) { return w.handling.shakeFadeOut; },
         [](W& w, double v) { w.handling.shakeFadeOut = static_cast<float>(v); }},
    };
    return rows;
}

const std::vector<SwitchRow>& Switches() {
    // The crosshair controls are in neither table: scale and speed live on the player's reticle
    // instead of the weapon, and the id is only displayed. They are therefore handled by hand and
    // not stored.
    static const std::vector<SwitchRow> rows = {
        {&P::damageByDistance, "_damageByDistance", [](const W& w) { return w.damageByDistance; },
         [](W& w, bool on) { w.damageByDistance = on; }},
        {&P::cameraShakeEnable, "_cameraShakeEnable", [](const W& w) { return w.handling.cameraShake; },
         [](W& w, bool on) { w.handling.cameraShake = on; }},
    };
    return rows;
}

// An unassigned field reads as empty text, which ReadNumber refuses, so the weapon keeps its own
// value for that row.
std::string FieldText(const engine::Ref<ui::TextField>& field) { return field ? field->Text() : std::string(); }

void SetFieldText(const engine::Ref<ui::TextField>& field, const std::string& text) {
    if (field) field->SetText(text);
}

void Toast(std::string_view text) {
    if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(text, 2.5f, true);
}

}  // namespace

void WeaponSettingPanel::Serialize(engine::Archive& archive) {
    archive.Field("popup", popup);
    archive.Field("weaponBtn", weaponBtn);
    archive.Field("weaponName", weaponName);
    archive.Field("shootFrequency", shootFrequency);
    archive.Field("reloadTime", reloadTime);
    archive.Field("projectilePerShot", projectilePerShot);
    archive.Field("dispersion", dispersion);
    archive.Field("damageByDistance", damageByDistance);
    archive.Field("minDistanceToDamage", minDistanceToDamage);
    archive.Field("maxDistanceToDamage", maxDistanceToDamage);
    archive.Field("minDamage", minDamage);
    archive.Field("maxDamage", maxDamage);
    archive.Field("recoilRight", recoilRight);
    archive.Field("recoilLeft", recoilLeft);
    archive.Field("recoilUp", recoilUp);
    archive.Field("recoilRightScope", recoilRightScope);
    archive.Field("recoilLeftScope", recoilLeftScope);
    archive.Field("recoilUpScope", recoilUpScope);
    archive.Field("cameraShakeEnable", cameraShakeEnable);
    archive.Field("roughness", roughness);
    archive.Field("magnitude", magnitude);
    archive.Field("fadeIn", fadeIn);
    archive.Field("fadeOut", fadeOut);
    archive.Field("crossHairId", crossHairId);
    archive.Field("crossHairScale", crossHairScale);
    archive.Field("crossHairspeed", crossHairspeed);
    archive.Method("OpenPopup", &WeaponSettingPanel::OpenPopup);
    archive.Method("ClosePopup", &WeaponSettingPanel::ClosePopup);
    archive.Method("ApplySetting", &WeaponSettingPanel::ApplySetting);
    archive.Method("ApplySettingAndClose", &WeaponSettingPanel::ApplySettingAndClose);
    archive.Method("ChangeWeapon", &WeaponSettingPanel::ChangeWeapon);
    archive.Method("AddAmmo", &WeaponSettingPanel::AddAmmo);
    archive.Method("LoadLastSetting", &WeaponSettingPanel::LoadLastSetting);
    archive.Method("DoTempSetup", &WeaponSettingPanel::DoTempSetup);
}

void WeaponSettingPanel::OnCreate() {
    // Worked out once and kept, so that OnDestroyed undoes exactly what was done here, even if the
    // game mode has changed in between.
    practiceRange_ = GameManager::currentGameHasBotPlayer && GameManager::currentGameMode() == GameMode::DeathMatch;
    if (!practiceRange_) return;
    // The limits are the settings document's: kept here and put back when the range closes.
    savedTargetKill_ = GameManager::DeathMatchTargetKill;
    savedTime_ = GameManager::DeathMatchTimeInSeconds;
    // Limits that a practice run will hardly reach: going by the name's seconds, 600000 is nearly
    // seven days (600000 / 86400 is about 6.9).
    GameManager::DeathMatchTargetKill = 30000;
    GameManager::DeathMatchTimeInSeconds = 600000;
    Schedule("DoTempSetup", 3);
}

void WeaponSettingPanel::OnStart() {
    // DoTempSetup shows the button again. Outside the practice range OnCreate does not schedule
    // it, so the button stays hidden.
    if (weaponBtn) weaponBtn->SetActive(false);
    if (popup) popup->SetToClosePos();
}

void WeaponSettingPanel::OnDestroyed() {
    // Without this test an ordinary match would write back saved limits that OnCreate never filled
    // in.
    if (!practiceRange_) return;
    GameManager::DeathMatchTargetKill = savedTargetKill_;
    GameManager::DeathMatchTimeInSeconds = savedTime_;
    if (GeneralFunction::intance) GeneralFunction::intance->UpdateSetting();
}

// Prepares the range: the other team's hits are shown as numbers, the bots stop detecting, and the
// way points get a long stay. It works on the players present when it runs, so one that joins
// later is left as it was. It is meant to run once per match, since each run adds another damage
// listener.
void WeaponSettingPanel::DoTempSetup() {
    if (weaponBtn) weaponBtn->SetActive(true);
    const engine::Ref<LevelManager> level = LevelManager::instance;
    if (const auto deathMatch = LevelManager::instanceDeathMatch()) {
        for (const engine::Ref<PlayerControllerParent>& other : deathMatch->otherTeamPlayerControllers()) {
            if (!other || !other->healthController) continue;
            // The listener captures nothing, so it does not depend on the panel's lifetime; it
            // looks LevelUI up at each hit because that may be gone by then.
            other->healthController->damageReceived.AddListener([](const kit::Damage& damage) {
                if (LevelUI::instance) LevelUI::instance->ShowCommonKillMsg(std::to_string(damage.damageValue));
            });
        }
    }
    if (level) {
        for (const engine::Ref<PlayerControllerParent>& player : level->playerControllers) {
            if (!player || !player->isBot) continue;
            for (const auto& ai : player->Owner()->FindAllInChildren<kit::AICombatController>(true)) {
                // With no layer and no tag left to look for, the bot's combat AI finds no target.
                // This covers bots of both teams, as the loop runs over all the level's
                // controllers.
                ai->detectLayers = engine::LayerMask{0u};
                ai->detectTags.clear();
            }
        }
    }
    if (const engine::Ref<MapSceneDetails> map = MapSceneDetails::instance) {
        for (const auto& route : {map->team0_WayPoint, map->team1_WayPoint}) {
            // Either team may lack a route, hence the test for each.
            if (route) route->stayTime = 200;
        }
    }
    // ChangeWeapon opens this same popup, so emptying its hide list puts the hidden weapons within
    // reach of tuning as well.
    if (LevelUI::instance && LevelUI::instance->inGameLoadoutPopup) LevelUI::instance->inGameLoadoutPopup->hideWeaponList.clear();
}

// Goes from the level to the local player to its shooter manager and returns an empty Ref at the
// first gap, so callers test only the result. It is asked anew on each use, because the player may
// have changed guns since the panel was opened.
engine::Ref<kit::ShooterWeapon> WeaponSettingPanel::HeldWeapon() const {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    const engine::Ref<PlayerControllerParent> player = level ? level->localPlayerController : nullptr;
    if (!player) return {};
    const auto shooter = player->Owner()->FindInChildren<kit::ShooterManager>(true);
    return shooter ? shooter->rightWeapon : engine::Ref<kit::ShooterWeapon>();
}

// Follows the same path as HeldWeapon() but ends at the player's aim canvas, so what is set on it
// belongs to the player and not to one gun.
engine::Ref<kit::AimCanvas> WeaponSettingPanel::Reticle() const {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    const engine::Ref<PlayerControllerParent> player = level ? level->localPlayerController : nullptr;
    return player ? player->Owner()->FindInChildren<kit::AimCanvas>(true) : engine::Ref<kit::AimCanvas>();
}

// Gives the enum name of the equipped item, the first part of each preference key. An empty result
// means that no weapon could be named, and saving and loading then stop. The name comes from the
// inventory while HeldWeapon() asks the shooter manager, so storing under the right name relies on
// both meaning the same gun.
std::string WeaponSettingPanel::WeaponKey() const {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    const engine::Ref<PlayerControllerParent> player = level ? level->localPlayerController : nullptr;
    if (!player) return {};
    // The weapons' area is the inventory's first, as the player's own equip code has it.
    const auto* human = dynamic_cast<const MyPlayerController*>(player.Get());
    // The player's own controller reaches the inventory through its item manager; another kind of
    // controller, or one without an item manager, is asked for an Inventory component instead.
    const engine::Ref<kit::Inventory> inventory =
        human && human->itemManager ? human->itemManager->inventory : player->Get<kit::Inventory>();
    if (!inventory || inventory->areas.empty() || !inventory->areas.front()) return {};
    const engine::Ref<kit::Item> item = inventory->areas.front()->EquippedItem();
    if (!item) return {};
    // The cast relies on item ids and WeaponIdName values being the same numbers.
    return std::string(catalogue::NameOf(static_cast<WeaponIdName>(item->id)));
}

void WeaponSettingPanel::OpenPopup() {
    // HeldWeapon() is empty without a player too, so this test comes first to give the more exact
    // message.
    if (!LevelManager::instance || !LevelManager::instance->localPlayerController) {
        Toast("Player not found");
        return;
    }
    if (!HeldWeapon()) {
        Toast("Equip Gun First");
        return;
    }
    // Filled before the popup opens, so that it does not come up with the values of the gun tuned
    // before.
    LoadSetting();
    if (popup) popup->Open();
}

void WeaponSettingPanel::ClosePopup() {
    if (popup) popup->Close();
}

void WeaponSettingPanel::LoadSetting() {
    const engine::Ref<kit::ShooterWeapon> weapon = HeldWeapon();
    // Set ahead of the weapon test, so the title is brought up to date even when there is no gun
    // to read.
    if (weaponName) weaponName->SetText(WeaponKey());
    if (!weapon) return;
    for (const NumberRow& row : Numbers()) SetFieldText(this->*row.field, Text(row.get(*weapon), row.whole));
    for (const SwitchRow& row : Switches()) {
        // Filling the panel is not a user's choice, so the toggle's change listeners are left out
        // of it.
        if (const auto& toggle = this->*row.field) toggle->SetIsOnWithoutNotify(row.get(*weapon));
    }
    // For display only: ApplySetting writes this text again from the weapon and never reads it.
    if (crossHairId) crossHairId->SetText(std::to_string(weapon->handling.scopeId));
    if (const auto reticle = Reticle()) {
        SetFieldText(crossHairScale, Text(reticle->maxReticleScale, false));
        SetFieldText(crossHairspeed, Text(reticle->reticleSmooth, false));
    }
}

// Takes each row on its own, so one bad entry does not hold back the others. The fields must be
// settled before the final save, which stores their texts and not the weapon's numbers.
void WeaponSettingPanel::ApplySetting() {
    const engine::Ref<kit::ShooterWeapon> weapon = HeldWeapon();
    if (!weapon) {
        Toast("Equip Gun First");
        return;
    }
    for (const NumberRow& row : Numbers()) {
        const std::string text = FieldText(this->*row.field);
        // Accepted text stays as typed: "3.0" in a whole row sets 3 on the weapon, and "3.0" is
        // what gets stored.
        if (const std::optional<double> value = ReadNumber(text, row.whole, row.range)) {
            row.set(*weapon, *value);
        } else {
            // A value the weapon cannot take: it keeps its own, and the field shows it again.
            base::Log::Error(kLog, std::string("\"") + text + "\" is not a usable value for " + (row.suffix + 1));
            // Putting the old value back also keeps the refused text out of the preferences. With
            // a reloadTime of 1.5, typing "0" fails Positive, the field returns to 1.5, and "1.5"
            // is stored.
            SetFieldText(this->*row.field, Text(row.get(*weapon), row.whole));
        }
    }
    for (const SwitchRow& row : Switches()) {
        if (const auto& toggle = this->*row.field) row.set(*weapon, toggle->IsOn());
    }
    if (crossHairId) crossHairId->SetText(std::to_string(weapon->handling.scopeId));
    if (const auto reticle = Reticle()) {
        // Unlike the table rows, unusable text here is passed over without an error, and the
        // reticle keeps its value.
        if (const auto scale = ReadNumber(FieldText(crossHairScale), false, Range::Positive)) {
            reticle->maxReticleScale = static_cast<float>(*scale);
        }
        if (const auto speed = ReadNumber(FieldText(crossHairspeed), false, Range::Positive)) {
            reticle->reticleSmooth = static_cast<float>(*speed);
        }
    }
    SaveSettingToPlayerPref();
}

void WeaponSettingPanel::ApplySettingAndClose() {
    // ApplySetting may give up for want of a gun; the popup closes all the same.
    ApplySetting();
    ClosePopup();
}

void WeaponSettingPanel::SaveSettingToPlayerPref() {
    const std::string key = WeaponKey();
    if (weaponName) weaponName->SetText(key);
    // With an empty key the values would land under the bare suffixes, shared by every weapon that
    // could not be named.
    if (key.empty()) return;
    // Stored as text, so that loading brings back exactly what the field showed. The key is the
    // weapon's name plus the suffix, as in name + "_reloadTime".
    for (const NumberRow& row : Numbers()) engine::Preferences::SetString(key + row.suffix, FieldText(this->*row.field));
    for (const SwitchRow& row : Switches()) {
        const auto& toggle = this->*row.field;
        // An unassigned toggle is stored as 0, the same as one that is off.
        engine::Preferences::SetInt(key + row.suffix, toggle && toggle->IsOn() ? 1 : 0);
    }
    (void)engine::Preferences::Save();
}

void WeaponSettingPanel::LoadLastSetting() { LoadSettingToPlayerPref(); }

// Despite its name this reads from the preferences and fills the controls. The weapon itself is
// untouched until ApplySetting runs, so the stored values can be looked at or edited first.
void WeaponSettingPanel::LoadSettingToPlayerPref() {
    const std::string key = WeaponKey();
    if (weaponName) weaponName->SetText(key);
    if (key.empty()) return;
    for (const NumberRow& row : Numbers()) {
        // A value that was never stored leaves the field as it is, so a gun without saved settings
        // goes on showing what OpenPopup read from it.
        if (!engine::Preferences::HasKey(key + row.suffix)) continue;
        const std::string stored = engine::Preferences::GetString(key + row.suffix);
        // Stored values are read like typed ones: one out of range is left out, with an error.
        if (!ReadNumber(stored, row.whole, row.range)) {
            base::Log::Error(kLog, "the stored " + key + row.suffix + " \"" + stored + "\" is not usable; left out");
            continue;
        }
        SetFieldText(this->*row.field, stored);
    }
    for (const SwitchRow& row : Switches()) {
        const auto& toggle = this->*row.field;
        // Without the HasKey test a switch that was never stored would be set from whatever GetInt
        // returns for a missing key.
        if (!toggle || !engine::Preferences::HasKey(key + row.suffix)) continue;
        // Only 1 counts as on, matching the 1 and 0 that SaveSettingToPlayerPref writes.
        toggle->SetIsOnWithoutNotify(engine::Preferences::GetInt(key + row.suffix) == 1);
    }
}

// Closes without applying: edits not yet applied are lost, as the next OpenPopup fills the fields
// from the weapon again.
void WeaponSettingPanel::ChangeWeapon() {
    ClosePopup();
    if (LevelUI::instance && LevelUI::instance->inGameLoadoutPopup) LevelUI::instance->inGameLoadoutPopup->OpenPopup();
}

void WeaponSettingPanel::AddAmmo() {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    // A dynamic_cast of a null pointer gives null, so a missing player and a controller of another
    // type both end as an empty Ref.
    const engine::Ref<MyPlayerController> player(
        level ? dynamic_cast<MyPlayerController*>(level->localPlayerController.Get()) : nullptr);
    // Turns the name from WeaponKey() back into its enum value; when that gives none, no
    // ammunition is added.
    const std::optional<WeaponIdName> weapon = catalogue::FromName<WeaponIdName>(WeaponKey());
    // Each call asks for 50, for the equipped weapon only.
    if (player && weapon) player->AddAmmoRound(*weapon, 50);
}

}  // namespace game
