/*
 * Parses UTF-8 text with optional tags into glyphs, links and sprites, then measures and places
 * them without font data. ParseText drives Parser, which fills a ParsedText. TextLayout derives
 * line widths and boxes from that, using a fixed advance per glyph, and breaks lines only where
 * the parsed text does. LabelModel keeps the text, style and parse result together and builds a
 * TextLayout for each query. Glyph order ties the stages together, because box i belongs to glyph
 * i.
 */
#include <engine/ui/TextLayout.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace ui {
namespace {

// Decodes one code point; malformed input gives U+FFFD and moves one byte on.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    // The cast to unsigned keeps bytes from 0x80 up from turning negative where char is signed,
    // which would break the comparisons below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // The lead byte gives the number of continuation bytes and the top bits of the code point. For
    // C3 A9, extra is 1 and cp starts at 3, and the loop makes it (3 << 6) | 0x29, which is 0xE9.
    if ((b0 & 0xe0) == 0xc0) { extra = 1; cp = b0 & 0x1f; }
    else if ((b0 & 0xf0) == 0xe0) { extra = 2; cp = b0 & 0x0f; }
    else if ((b0 & 0xf8) == 0xf0) { extra = 3; cp = b0 & 0x07; }
    else { ++i; return 0xfffd; }
    // The last byte needed is at i + extra, so that index has to lie inside the string.
    if (i + static_cast<std::size_t>(extra) >= s.size()) {  // cut short
        ++i;
        return 0xfffd;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + static_cast<std::size_t>(k));
        if ((b & 0xc0) != 0x80) {
            // Skips the lead byte only, so the byte that broke the sequence is decoded afresh as a
            // possible start.
            ++i;
            return 0xfffd;
        }
        cp = (cp << 6) | (b & 0x3f);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// Matched whole and case-sensitively. A tag whose name is not listed stays in the text as typed.
constexpr std::array<std::string_view, 34> kKnownTags = {
    "b", "i", "u", "s", "color", "size", "sprite", "link", "br", "noparse", "mark", "alpha", "font", "material",
    "sup", "sub", "align", "voffset", "nobr", "lowercase", "uppercase", "smallcaps", "cspace", "mspace", "indent",
    "line-height", "margin", "pos", "space", "style", "width", "gradient", "rotate", "strikethrough"};

// Tag attributes are separated by spaces only.
std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string Unquote(std::string_view s) {
    s = TrimSpaces(s);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// The value of `key=` inside a tag body ("sprite name=\"GoldCoin\""), quoted or not.
std::optional<std::string> Attribute(std::string_view body, std::string_view key) {
    std::size_t at = 0;
    while ((at = body.find(key, at)) != std::string_view::npos) {
        // Keeps a key from matching the tail of a longer word, so "name" is not found in
        // "filename=x".
        const bool startsWord = at == 0 || body[at - 1] == ' ';
        const std::size_t eq = at + key.size();
        if (startsWord && eq < body.size() && body[eq] == '=') {
            std::size_t end = eq + 1;
            if (end < body.size() && (body[end] == '"' || body[end] == '\'')) {
                const char quote = body[end];
                // Searches for the same kind of quote that opened the value, so spaces and the
                // other kind may appear inside it.
                const std::size_t close = body.find(quote, end + 1);
                if (close == std::string_view::npos) return Unquote(body.substr(eq + 1));
                return std::string(body.substr(end + 1, close - end - 1));
            }
            const std::size_t space = body.find(' ', end);
            return std::string(body.substr(end, space == std::string_view::npos ? body.npos : space - end));
        }
        at = eq;
    }
    return std::nullopt;
}

// Collects the output while ParseText feeds it. line is the zero-based current line, openLink
// indexes out.links or is -1 outside a link, and any records whether something was appended.
struct Parser {
    ParsedText out;
    int line = 0;
    int openLink = -1;
    bool any = false;

    // A newline goes into both strings but makes no glyph, so glyph indices do not match positions
    // in the text.
    void AppendVisible(std::string_view utf8, char32_t cp) {
        any = true;
        if (cp == '\n') {
            out.visible += '\n';
            out.readable += '\n';
            ++line;
            return;
        }
        out.visible.append(utf8);
        out.readable.append(utf8);
        out.glyphs.push_back({cp, -1, openLink, line});
        if (openLink >= 0) ++out.links[static_cast<std::size_t>(openLink)].glyphCount;
    }

    // A sprite takes one glyph and shows only in the readable string. "a<sprite=3>" gives visible
    // "a", readable "a[3]" and two glyphs.
    void AppendSprite(InlineSprite sprite) {
        any = true;
        out.readable += '[' + (sprite.name.empty() ? std::to_string(sprite.index) : sprite.name) + ']';
        out.sprites.push_back(std::move(sprite));
        // The sprite has to be stored first, as the glyph refers to it by its index in
        // out.sprites.
        out.glyphs.push_back({0, static_cast<int>(out.sprites.size() - 1), openLink, line});
        if (openLink >= 0) ++out.links[static_cast<std::size_t>(openLink)].glyphCount;
    }

    // Handles a tag body (between '<' and '>'); false when it is not a tag we know.
    bool Tag(std::string_view body) {
        const bool closing = !body.empty() && body.front() == '/';
        std::string_view name = closing ? body.substr(1) : body;
        const std::size_t nameEnd = name.find_first_of("= ");
        const std::string_view tagName = name.substr(0, nameEnd);
        if (std::find(kKnownTags.begin(), kKnownTags.end(), tagName) == kKnownTags.end()) return false;
        if (tagName == "br" && !closing) {
            AppendVisible("\n", '\n');
        } else if (tagName == "link") {
            if (closing) {
                openLink = -1;
            } else {
                std::string id = nameEnd != std::string_view::npos && name[nameEnd] == '=' ? Unquote(name.substr(nameEnd + 1)) : "";
                // A link is a run of glyphs, starting at the next one to be added. Its count
                // starts at 0 and grows with each glyph appended while it is open.
                out.links.push_back({std::move(id), out.glyphs.size(), 0});
                // Opening a link while another is open replaces it. The earlier one keeps the
                // glyphs it has, and a single closing tag ends the later one.
                openLink = static_cast<int>(out.links.size() - 1);
            }
        } else if (tagName == "sprite" && !closing) {
            InlineSprite sprite;
            if (auto n = Attribute(name, "name")) sprite.name = *n;
            std::string indexText;
            if (auto idx = Attribute(name, "index")) indexText = *idx;
            if (nameEnd != std::string_view::npos && name[nameEnd] == '=') {
                // "sprite=3" is an index; "sprite=\"Atlas\" name=..." names the asset.
                std::string value = Attribute(name, "sprite").value_or("");
                int parsed = -1;
                const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
                // The whole value must be a number to count as an index, so "3" is one but "3d"
                // names an asset. A number here takes precedence over an index attribute.
                if (ec == std::errc{} && ptr == value.data() + value.size()) indexText = value;
                else sprite.asset = value;
            }
            if (!indexText.empty()) {
                int parsed = -1;
                const auto [ptr, ec] = std::from_chars(indexText.data(), indexText.data() + indexText.size(), parsed);
                // If no number can be read, the index keeps its default.
                if (ec == std::errc{}) sprite.index = parsed;
            }
            AppendSprite(std::move(sprite));
        }
        return true;  // styling tags change nothing that headless layout measures
    }
};

}  // namespace

// Anything that is not a complete, known tag falls through to the plain path, so "a < b" and "<3>"
// keep their brackets. With richText off, tags are plain text too.
ParsedText ParseText(std::string_view text, bool richText) {
    Parser p;
    std::size_t i = 0;
    while (i < text.size()) {
        if (richText && text[i] == '<') {
            const std::size_t close = text.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view body = text.substr(i + 1, close - i - 1);
                if (body == "noparse") {
                    // Everything up to the closing tag is plain text, tags included.
                    const std::size_t end = text.find("</noparse>", close + 1);
                    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
                    std::size_t k = close + 1;
                    // Decoding cannot run past the closing tag, because '<' is not a continuation
                    // byte and ends any unfinished sequence.
                    while (k < stop) {
                        const std::size_t start = k;
                        const char32_t cp = NextCodePoint(text, k);
                        p.AppendVisible(text.substr(start, k - start), cp);
                    }
                    // 10 is the length of "</noparse>". Without a closing tag, the rest of the
                    // text is taken as plain.
                    i = end == std::string_view::npos ? text.size() : end + 10;
                    continue;
                }
                if (p.Tag(body)) {
                    i = close + 1;
                    continue;
                }
            }
        }
        const std::size_t start = i;
        const char32_t cp = NextCodePoint(text, i);
        // Malformed bytes are replaced by the UTF-8 form of U+FFFD, so the strings agree with the
        // glyph's code point.
        p.AppendVisible(cp == 0xfffd ? std::string_view("\xEF\xBF\xBD") : text.substr(start, i - start), cp);
    }
    // Text with nothing but styling tags has 0 lines, while "a\n" has 2, as the empty line after
    // the break counts.
    p.out.lineCount = p.any ? p.line + 1 : 0;
    // A member is not moved implicitly on return, so without std::move the result would be copied.
    return std::move(p.out);
}

// Relies on each glyph's line being below lineCount, which ParseText ensures. A sprite is one em
// wide and any other glyph kAdvance em.
TextLayout::TextLayout(const ParsedText& text, const TextStyle& style) : text_(text), style_(style) {
    lineWidths_.assign(static_cast<std::size_t>(std::max(text.lineCount, 0)), 0.0f);
    const float em = style_.fontSize;
    for (const TextGlyph& g : text.glyphs) {
        lineWidths_[static_cast<std::size_t>(g.line)] += g.sprite >= 0 ? em : em * TextStyle::kAdvance;
    }
    const float widest = lineWidths_.empty() ? 0.0f : *std::max_element(lineWidths_.begin(), lineWidths_.end());
    const float lineHeight = em * TextStyle::kLineHeight * style_.lineSpacing;
    preferred_ = {widest, lineHeight * static_cast<float>(text.lineCount)};
}

// Returns one box per glyph in glyph order, with y pointing up. Text larger than the rectangle is
// neither wrapped nor clipped and runs over its edges.
std::vector<Box> TextLayout::GlyphRects(const Box& rect) const {
    std::vector<Box> boxes;
    boxes.reserve(text_.glyphs.size());
    const float em = style_.fontSize;
    const float lineHeight = em * TextStyle::kLineHeight * style_.lineSpacing;
    // The alignment value counts row by row in threes, so 4 gives column 1 and row 1, the centre.
    const int column = static_cast<int>(style_.alignment) % 3;  // 0 left, 1 centre, 2 right
    const int row = static_cast<int>(style_.alignment) / 3;     // 0 upper, 1 middle, 2 lower
    const float blockHeight = preferred_.y;
    float top = rect.y + rect.height;  // upper
    // Leaves equal space above and below. With y 0, height 100 and a block of 40, top is 70 and
    // the text fills 30 to 70.
    if (row == 1) top = rect.y + (rect.height + blockHeight) / 2.0f;
    if (row == 2) top = rect.y + blockHeight;
    // One pen position per line, since each line is aligned by its own width.
    std::vector<float> cursor(lineWidths_.size());
    for (std::size_t l = 0; l < lineWidths_.size(); ++l) {
        cursor[l] = column == 0 ? rect.x
                    : column == 1 ? rect.x + (rect.width - lineWidths_[l]) / 2.0f
                                  : rect.x + rect.width - lineWidths_[l];
    }
    for (const TextGlyph& g : text_.glyphs) {
        const auto l = static_cast<std::size_t>(g.line);
        // Has to match the advance used in the constructor, or the aligned lines would drift from
        // their measured widths.
        const float advance = g.sprite >= 0 ? em : em * TextStyle::kAdvance;
        const float y = top - lineHeight * static_cast<float>(g.line + 1);
        boxes.push_back({cursor[l], y, advance, lineHeight});
        cursor[l] += advance;
    }
    return boxes;
}

// Tests the glyph boxes one by one, so a link broken over several lines works and the blank space
// beside a line does not count. rect must be the one the text is laid out in.
std::optional<std::string> TextLayout::LinkAt(const Box& rect, glm::vec2 point) const {
    if (text_.links.empty()) return std::nullopt;
    const std::vector<Box> boxes = GlyphRects(rect);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const int link = text_.glyphs[i].link;
        if (link >= 0 && boxes[i].Contains(point)) return text_.links[static_cast<std::size_t>(link)].id;
    }
    return std::nullopt;
}

void LabelModel::SetText(std::string text) {
    text_ = std::move(text);
    parsed_ = ParseText(text_, style_.richText);
}

// Only richText affects parsing. Size, spacing and alignment are read when a layout is built, so
// changing them needs no new parse.
void LabelModel::SetStyle(const TextStyle& style) {
    const bool reparse = style.richText != style_.richText;
    style_ = style;
    if (reparse) parsed_ = ParseText(text_, style_.richText);
}

// The layout is built anew on each call, so it follows the latest text and style, at the cost of a
// pass over the glyphs.
float LabelModel::PreferredWidth() const { return TextLayout(parsed_, style_).PreferredSize().x; }
float LabelModel::PreferredHeight() const { return TextLayout(parsed_, style_).PreferredSize().y; }

std::optional<std::string> LabelModel::LinkAt(const Box& rect, glm::vec2 point) const {
    return TextLayout(parsed_, style_).LinkAt(rect, point);
}

}  // namespace ui
