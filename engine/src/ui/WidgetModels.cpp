/*
 * Holds the state and rules of toggle groups, sliders, text fields and scroll views, apart from
 * drawing and events. Changes are reported through return values, as a list of toggles that
 * flipped or a bool, and the caller decides whom to tell. Slider changes end in SetValue and
 * scroll changes in SetNormalizedPosition, so clamping sits in one place for each. Text is stored
 * as UTF-8 but edited as code points; the caret, the anchor and the character limit all count code
 * points, not bytes.
 */
#include <engine/ui/WidgetModels.h>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Malformed input does not stop decoding: a bad byte becomes U+FFFD and reading goes on one byte
// later. A good pair such as C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte tell how many continuation bytes follow. The result -1
        // marks a byte that cannot start a sequence.
        int extra = b0 < 0x80 ? 0 : (b0 & 0xe0) == 0xc0 ? 1 : (b0 & 0xf0) == 0xe0 ? 2 : (b0 & 0xf8) == 0xf0 ? 3 : -1;
        // The sum is the index of the sequence's last byte, so it has to lie below the size. The
        // test for a negative count comes first and keeps -1 away from the unsigned cast.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
            if (extra != 0) {  // a stray or cut-short sequence
                out.push_back(0xfffd);
                ++i;
                continue;
            }
        }
        char32_t cp = extra == 0 ? b0 : extra == 1 ? (b0 & 0x1f) : extra == 2 ? (b0 & 0x0f) : (b0 & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((b & 0xc0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3f);
        }
        if (!ok) {
            out.push_back(0xfffd);
            // Just one byte is skipped, so the byte that broke the sequence is looked at again as
            // a possible start. C3 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Chooses the length by the size of the code point and splits it into groups of six bits from the
// right. 0x20AC takes three bytes: E2 82 AC.
std::string EncodeUtf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Upper and lower case lie 32 apart in ASCII. Letters outside ASCII come back unchanged.
char32_t Upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

// ---- ToggleGroupModel -------------------------------------------------------------------

std::vector<ToggleGroupModel::Change> ToggleGroupModel::Add(ToggleId id, bool isOn) {
    // The toggle that is already on wins over one that joins. A newcomer that is on is stored as
    // off, and the returned change tells the caller to switch it off as well. An id that is
    // already a member changes nothing, whatever isOn says.
    std::vector<Change> changes;
    if (Contains(id)) return changes;
    if (isOn && AnyOn()) {
        changes.emplace_back(id, false);
        isOn = false;
    }
    toggles_.emplace_back(id, isOn);
    return changes;
}

// If the removed toggle was the one that was on, no other is switched on in its place.
void ToggleGroupModel::Remove(ToggleId id) {
    std::erase_if(toggles_, [&](const auto& t) { return t.first == id; });
}

bool ToggleGroupModel::Contains(ToggleId id) const {
    return std::any_of(toggles_.begin(), toggles_.end(), [&](const auto& t) { return t.first == id; });
}

bool ToggleGroupModel::IsOn(ToggleId id) const {
    return std::any_of(toggles_.begin(), toggles_.end(), [&](const auto& t) { return t.first == id && t.second; });
}

bool ToggleGroupModel::AnyOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](const auto& t) { return t.second; });
}

std::optional<ToggleGroupModel::ToggleId> ToggleGroupModel::ActiveToggle() const {
    // Toggles are kept in the order they joined, so the first one found on is the earliest member.
    for (const auto& [id, on] : toggles_) {
        if (on) return id;
    }
    return std::nullopt;
}

// An empty result means that nothing changed: the id is unknown, the toggle already has that
// state, or the group refused. Callers must apply the list, since a request can flip other toggles
// than the one asked about.
std::vector<ToggleGroupModel::Change> ToggleGroupModel::Request(ToggleId id, bool on) {
    std::vector<Change> changes;
    auto self = std::find_if(toggles_.begin(), toggles_.end(), [&](const auto& t) { return t.first == id; });
    if (self == toggles_.end() || self->second == on) return changes;
    if (on) {
        // The others go off before the requested one goes on, and the list keeps that order. With
        // A on, a request for B returns A off, then B on.
        for (auto& t : toggles_) {
            if (t.first != id && t.second) {
                t.second = false;
                changes.emplace_back(t.first, false);
            }
        }
        self->second = true;
        changes.emplace_back(id, true);
        return changes;
    }
    const bool othersOn = std::any_of(toggles_.begin(), toggles_.end(),
                                      [&](const auto& t) { return t.first != id && t.second; });
    // With A alone on and allowSwitchOff false, a request to switch A off returns no changes and A
    // stays on.
    if (!allowSwitchOff && !othersOn) return changes;  // the last one on stays on
    self->second = false;
    changes.emplace_back(id, false);
    return changes;
}

std::vector<ToggleGroupModel::Change> ToggleGroupModel::SetAllOff() {
    std::vector<Change> changes;
    if (!allowSwitchOff) return changes;
    for (auto& t : toggles_) {
        if (!t.second) continue;
        t.second = false;
        changes.emplace_back(t.first, false);
    }
    return changes;
}

// ---- SliderModel ------------------------------------------------------------------------

float SliderModel::Clamp(float v) const noexcept {
    // Infinities and NaN all become the minimum. This has to come before std::clamp, which would
    // let NaN through. std::clamp also needs min_ <= max_, which SetRange provides by swapping its
    // arguments.
    if (!std::isfinite(v)) v = min_;
    v = std::clamp(v, min_, max_);
    return whole_ ? std::round(v) : v;
}

// The result tells whether the value moved, not whether the range was accepted. With value 8, a
// new range of 0..5 moves it to 5 and returns true, while 0..20 leaves it and returns false, just
// as a refused range does.
bool SliderModel::SetRange(float min, float max) {
    if (!std::isfinite(min) || !std::isfinite(max)) return false;
    if (min > max) std::swap(min, max);
    min_ = min;
    max_ = max;
    return SetValue(value_);
}

bool SliderModel::SetWholeNumbers(bool whole) {
    whole_ = whole;
    return SetValue(value_);
}

bool SliderModel::SetValue(float value) {
    const float v = Clamp(value);
    if (v == value_) return false;
    value_ = v;
    return true;
}

float SliderModel::NormalizedValue() const noexcept {
    // A range of zero width would mean dividing by zero, so it counts as position 0.
    return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f;
}

bool SliderModel::SetNormalizedValue(float normalized) {
    // Such input is ignored here because Clamp would take NaN for the minimum and make the slider
    // jump.
    if (!std::isfinite(normalized)) return false;
    return SetValue(min_ + (max_ - min_) * std::clamp(normalized, 0.0f, 1.0f));
}

// Finds the value under a point without storing it. With a rectangle at x 100 and 200 wide, a
// range of 0..10 and no rounding, x 150 gives 2.5 for LeftToRight and 7.5 for RightToLeft. Points
// outside are held at the ends, and a rectangle with no extent along the direction gives the
// minimum.
float SliderModel::ValueAt(const Box& rect, glm::vec2 point) const noexcept {
    float t = 0.0f;
    switch (direction) {
        case Direction::LeftToRight: t = rect.width > 0 ? (point.x - rect.x) / rect.width : 0.0f; break;
        case Direction::RightToLeft: t = rect.width > 0 ? 1.0f - (point.x - rect.x) / rect.width : 0.0f; break;
        case Direction::BottomToTop: t = rect.height > 0 ? (point.y - rect.y) / rect.height : 0.0f; break;
        case Direction::TopToBottom: t = rect.height > 0 ? 1.0f - (point.y - rect.y) / rect.height : 0.0f; break;
    }
    return Clamp(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f));
}

// ---- TextFieldModel ---------------------------------------------------------------------

char32_t TextFieldModel::Validate(ContentType type, std::u32string_view text, std::size_t pos, char32_t c) {
    // Returns the character to store, which may differ in case from c, or 0 to refuse it. The
    // argument text is the content without c, and pos is where c would go, so pos may equal the
    // length of text.
    if (c == 0 || c == '\r' || c == '\n' || c == '\t') return 0;  // single-line fields
    switch (type) {
        case ContentType::Standard:
        case ContentType::Autocorrected:
        case ContentType::Password: return c;
        case ContentType::IntegerNumber:
        case ContentType::Pin:
            // A digit in front of a leading minus is refused: typing 3 at the start of "-5" would
            // give "3-5".
            if (IsDigit(c)) return pos == 0 && !text.empty() && text[0] == '-' ? 0 : c;
            if (c == '-' && type == ContentType::IntegerNumber && pos == 0 && text.find('-') == text.npos) return c;
            return 0;
        case ContentType::DecimalNumber:
            if (IsDigit(c)) return pos == 0 && !text.empty() && text[0] == '-' ? 0 : c;
            if (c == '.' && text.find('.') == text.npos) return c;
            if (c == '-' && pos == 0 && text.find('-') == text.npos) return c;
            return 0;
        case ContentType::Alphanumeric: return IsAsciiLetter(c) || IsDigit(c) ? c : 0;
        case ContentType::Name: {
            // The start of the text counts as following a space, so the first letter gets a
            // capital. "mary ann" becomes "Mary Ann", while the n in "o'neil" stays small because
            // an apostrophe is not a space.
            const char32_t before = pos > 0 ? text[pos - 1] : ' ';
            if (IsAsciiLetter(c)) return before == ' ' ? Upper(c) : Lower(c);
            if (c == ' ') return pos > 0 && before != ' ' && before != '\'' ? c : 0;
            if (c == '\'') return pos > 0 && IsAsciiLetter(before) && text.find('\'') == text.npos ? c : 0;
            return 0;
        }
        case ContentType::EmailAddress: {
            if (IsAsciiLetter(c) || IsDigit(c)) return c;
            if (c == '@') return text.find('@') == text.npos ? c : 0;
            if (c == '.') {
                // Both neighbours are checked because the caret may be in the middle of the text;
                // 0 stands for no neighbour. This keeps two dots from ending up side by side.
                const char32_t before = pos > 0 ? text[pos - 1] : 0;
                const char32_t after = pos < text.size() ? text[pos] : 0;
                return before != '.' && after != '.' ? c : 0;
            }
            constexpr std::u32string_view kAllowed = U"!#$%&'*+-/=?^_`{|}~";
            return kAllowed.find(c) != kAllowed.npos ? c : 0;
        }
    }
    return 0;
}

std::u32string TextFieldModel::Decoded() const { return DecodeUtf8(text_); }

void TextFieldModel::Store(const std::u32string& text) { text_ = EncodeUtf8(text); }

// Filters a whole new text and puts the caret at its end, with no selection, even when the text
// turns out the same. The result compares the stored text, so input that filters down to the old
// content returns false.
bool TextFieldModel::SetText(std::string_view text) {
    const std::u32string input = DecodeUtf8(text);
    std::u32string accepted;
    for (char32_t c : input) {
        if (limit_ > 0 && accepted.size() >= static_cast<std::size_t>(limit_)) break;
        // Characters are judged against what has been accepted so far, not against the raw input.
        // For DecimalNumber, "1.2.3" becomes "1.23": the second point is refused and the digit
        // after it still goes in.
        const char32_t v = Validate(type_, accepted, accepted.size(), c);
        if (v != 0) accepted.push_back(v);
    }
    const std::string before = text_;
    Store(accepted);
    caret_ = anchor_ = accepted.size();
    return text_ != before;
}

std::string TextFieldModel::DisplayText() const {
    if (type_ != ContentType::Password && type_ != ContentType::Pin) return text_;
    // One asterisk stands for one code point, so a letter that takes two bytes still shows as a
    // single mark.
    return std::string(Decoded().size(), '*');
}

void TextFieldModel::SetContentType(ContentType type) {
    type_ = type;
    // Runs the existing text through the new type's rules, which can shorten it: switching "a1b2"
    // to IntegerNumber leaves "12". The caret ends up at the end.
    SetText(std::string(text_));
}

void TextFieldModel::SetCharacterLimit(int limit) {
    // A limit of 0 means no limit, and negative numbers are brought to the same value.
    limit_ = std::max(limit, 0);
    SetText(std::string(text_));
}

// Replaces the selection with the input, or inserts at the caret when nothing is selected. With
// type IntegerNumber, text "12" and the caret at 1, inserting "x9" drops the x and gives "192"
// with the caret at 2.
bool TextFieldModel::Insert(std::string_view input) {
    std::u32string text = Decoded();
    // The caret may lie on either side of the anchor, so the smaller one starts the selection.
    // Both are held within the text before being used as positions.
    const std::size_t from = std::min({caret_, anchor_, text.size()});
    const std::size_t to = std::min(std::max(caret_, anchor_), text.size());
    const std::string before = text_;
    // The selection goes first, so the characters it held no longer count towards the limit or the
    // rules for the new ones.
    text.erase(from, to - from);
    std::size_t pos = from;
    for (char32_t c : DecodeUtf8(input)) {
        if (limit_ > 0 && text.size() >= static_cast<std::size_t>(limit_)) break;
        const char32_t v = Validate(type_, text, pos, c);
        if (v == 0) continue;
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(pos), v);
        ++pos;
    }
    Store(text);
    caret_ = anchor_ = pos;
    return text_ != before;
}

bool TextFieldModel::Backspace() {
    std::u32string text = Decoded();
    std::size_t from = std::min({caret_, anchor_, text.size()});
    const std::size_t to = std::min(std::max(caret_, anchor_), text.size());
    // With no selection, one code point before the caret is removed, and at the start there is
    // nothing to remove. With a selection, just the selection goes.
    if (from == to) {
        if (from == 0) return false;
        --from;
    }
    text.erase(from, to - from);
    Store(text);
    caret_ = anchor_ = from;
    return true;
}

void TextFieldModel::Activate() {
    focused_ = true;
    // Selecting the whole text makes the next Insert replace it.
    SelectAll();
}

std::optional<std::string> TextFieldModel::EndEdit() {
    // The text is handed out once per activation. A second call finds the field unfocused and
    // returns nothing, so the end of one edit is not reported twice.
    if (!focused_) return std::nullopt;
    focused_ = false;
    MoveCaretToEnd();
    return text_;
}

void TextFieldModel::SelectAll() noexcept {
    anchor_ = 0;
    caret_ = Decoded().size();
}

void TextFieldModel::MoveCaretToEnd() noexcept { caret_ = anchor_ = Decoded().size(); }

// ---- ScrollModel ------------------------------------------------------------------------

glm::vec2 ScrollModel::ScrollRange() const noexcept { return glm::max(contentSize - viewportSize, glm::vec2{0.0f}); }

void ScrollModel::SetNormalizedPosition(glm::vec2 position) noexcept {
    // An axis keeps its old position when it is switched off, when its content fits the viewport,
    // or when the new number is not finite. The other axis is still updated.
    const glm::vec2 range = ScrollRange();
    if (horizontal && range.x > 0 && std::isfinite(position.x)) normalized_.x = std::clamp(position.x, 0.0f, 1.0f);
    if (vertical && range.y > 0 && std::isfinite(position.y)) normalized_.y = std::clamp(position.y, 0.0f, 1.0f);
}

glm::vec2 ScrollModel::ContentOffset() const noexcept {
    // Vertical lists start at the top: position 1 is offset 0.
    const glm::vec2 range = ScrollRange();
    // With content 1000 high in a viewport of 400 the range is 600, so position 1 gives offset 0
    // and position 0.25 gives 450.
    return {normalized_.x * range.x, (1.0f - normalized_.y) * range.y};
}

glm::vec2 ScrollModel::Drag(glm::vec2 delta) noexcept {
    const glm::vec2 range = ScrollRange();
    glm::vec2 next = normalized_;
    // Dragging the content left shows what is to the right; dragging it up shows what is below.
    if (range.x > 0) next.x -= delta.x / range.x;
    // With a range of 600, dragging up by 60 lowers the position by 0.1 and so raises the offset
    // by 60: the content moves as far as the drag. Limits and switched-off axes are left to
    // SetNormalizedPosition.
    if (range.y > 0) next.y -= delta.y / range.y;
    SetNormalizedPosition(next);
    return normalized_;
}

void ScrollModel::Coast(float dt, float decelerationRate) noexcept {
    // Written as a negation so that NaN is turned away together with zero and negative steps.
    if (!(dt > 0.0f)) return;
    const glm::vec2 before = normalized_;
    Drag(velocity * dt);  // the velocity is the content's
    // The rate is the share of speed left after one second, and the power makes the slowdown
    // independent of the frame rate. At rate 0.25, a speed of 100 falls to 50 after half a second,
    // in one step or in several.
    velocity *= std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
    // An axis that did not move has met its end or cannot scroll, so its speed is dropped instead
    // of being kept pressing against the edge.
    if (normalized_.x == before.x) velocity.x = 0.0f;
    if (normalized_.y == before.y) velocity.y = 0.0f;
    // Multiplying by a fraction would hardly ever reach zero by itself, so anything slower than 1
    // unit a second counts as stopped.
    if (glm::length(velocity) < 1.0f) velocity = glm::vec2{0.0f};
}

}  // namespace ui
