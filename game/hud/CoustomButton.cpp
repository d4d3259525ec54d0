/*
 * Turns the layout of one touch control into JSON and back, refusing bad input rather than
 * repairing it. FromJson fills a new record through small readers that each return a status, then
 * applies the limits that are particular to a member. The caller gets a record only when all
 * checks have passed, otherwise a message that says what was wrong.
 */
#include <game/hud/CoustomButton.h>

#include <cmath>
#include <string>

namespace game {

namespace {

// Far beyond any screen: a layout that puts a control there is not one the editor wrote.
constexpr float kMaxCoordinate = 100000;
// Inclusive upper limit: a scale of exactly 10 still passes.
constexpr float kMaxScale = 10;

base::Json Vector(glm::vec2 v) { return base::Json{{"x", v.x}, {"y", v.y}}; }

// On failure `out` keeps its old value, since it is written only after both checks.
base::Status ReadNumber(const base::Json& object, const char* key, float& out) {
    const base::Json* value = base::json::Find(object, key);
    if (!value || !value->is_number()) return base::Status::Failed(std::string("\"") + key + "\" is not a number");
    const double number = value->get<double>();
    // Tested as a double before narrowing, so 1e300 is refused here and never reaches the cast to
    // float.
    if (!std::isfinite(number) || std::fabs(number) > kMaxCoordinate) {
        return base::Status::Failed(std::string("\"") + key + "\" is out of range");
    }
    out = static_cast<float>(number);
    return base::Status::Ok();
}

base::Status ReadVector(const base::Json& object, const char* key, glm::vec2& out) {
    const base::Json* value = base::json::Find(object, key);
    if (!value || !value->is_object()) return base::Status::Failed(std::string("\"") + key + "\" is not a vector");
    // The member name is put in front of the inner message, giving for example: CurPivot."x" is
    // not a number.
    if (auto status = ReadNumber(*value, "x", out.x); !status.IsOk()) return base::Status::Failed(std::string(key) + "." + status.Error());
    if (auto status = ReadNumber(*value, "y", out.y); !status.IsOk()) return base::Status::Failed(std::string(key) + "." + status.Error());
    return base::Status::Ok();
}

bool InUnitRange(glm::vec2 v) { return v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1; }

}  // namespace

// The keys must match those in FromJson, because a key renamed on one side only makes every stored
// record unreadable.
base::Json CoustomButton::ToJson() const {
    return base::Json{{"ButtonName", ButtonName},         {"CurPositions", Vector(CurPositions)},
                      {"mySize", mySize},                 {"myTransparancy", myTransparancy},
                      {"CurAnchorMin", Vector(CurAnchorMin)}, {"CurAnchorMax", Vector(CurAnchorMax)},
                      {"CurPivot", Vector(CurPivot)},     {"btnScale", btnScale}};
}

base::Result<CoustomButton> CoustomButton::FromJson(const base::Json& value) {
    if (!value.is_object()) return base::Status::Failed("an entry is not an object");
    CoustomButton button;
    const base::Json* name = base::json::Find(value, "ButtonName");
    if (!name || !name->is_string()) return base::Status::Failed("an entry has no \"ButtonName\"");
    // Read before the other members so that later errors can name the control.
    button.ButtonName = name->get<std::string>();
    // The list is built in full, left to right, before the loop looks at it. All readers therefore
    // run, and the first failure in this order is the one reported.
    for (const base::Status& status :
         {ReadVector(value, "CurPositions", button.CurPositions), ReadNumber(value, "mySize", button.mySize),
          ReadNumber(value, "myTransparancy", button.myTransparancy),
          ReadVector(value, "CurAnchorMin", button.CurAnchorMin), ReadVector(value, "CurAnchorMax", button.CurAnchorMax),
          ReadVector(value, "CurPivot", button.CurPivot), ReadNumber(value, "btnScale", button.btnScale)}) {
        if (!status.IsOk()) return base::Status::Failed(button.ButtonName + ": " + status.Error());
    }
    if (button.myTransparancy < 0 || button.myTransparancy > 1) {
        return base::Status::Failed(button.ButtonName + ": \"myTransparancy\" is outside 0..1");
    }
    if (!InUnitRange(button.CurAnchorMin) || !InUnitRange(button.CurAnchorMax)) {
        return base::Status::Failed(button.ButtonName + ": an anchor is outside 0..1");
    }
    if (button.btnScale <= 0 || button.btnScale > kMaxScale) {
        return base::Status::Failed(button.ButtonName + ": \"btnScale\" is out of range");
    }
    return button;
}

}  // namespace game
