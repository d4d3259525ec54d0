#pragma once

#include <engine/ui/RectLayout.h>

#include <glm/vec2.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

/// How a label sets its text. Headless labels measure with fixed metrics: every character
/// advances `kAdvance` em, an inline sprite 1 em, and a line is `kLineHeight` em times
/// `lineSpacing` high. Measures are stable across machines, which layout tests rely on.
struct TextStyle {
    static constexpr float kAdvance = 0.5f;
    static constexpr float kLineHeight = 1.2f;

    float fontSize = 14.0f;
    float lineSpacing = 1.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
};

/// One visible character or inline sprite.
struct TextGlyph {
    char32_t codePoint = 0;  ///< 0 for a sprite
    int sprite = -1;         ///< index into `ParsedText::sprites`
    int link = -1;           ///< index into `ParsedText::links`
    int line = 0;
};

struct InlineSprite {
    std::string name;    ///< by name ("GoldCoin"); empty when given by index
    int index = -1;      ///< by index into the sprite asset; -1 when by name
    std::string asset;   ///< the sprite asset named in the tag, if any
};

struct TextLink {
    std::string id;
    std::size_t firstGlyph = 0;
    std::size_t glyphCount = 0;
};

/// Text after rich-text tags are taken out. Unknown tags, and every tag when rich text is
/// off, stay as visible text.
struct ParsedText {
    std::string visible;   ///< what shows, sprites left out, line breaks as '\n'
    std::string readable;  ///< the same with each sprite as "[name]", for dumps and logs
    std::vector<TextGlyph> glyphs;
    std::vector<InlineSprite> sprites;
    std::vector<TextLink> links;
    int lineCount = 0;  ///< 0 for empty text
};

[[nodiscard]] ParsedText ParseText(std::string_view text, bool richText);

/// Measures and positions parsed text with the fixed metrics of `TextStyle`. Holds `text` by
/// reference: use it within the call that made it.
class TextLayout final {
public:
    TextLayout(const ParsedText& text, const TextStyle& style);

    /// Widest line and all lines; (0, 0) for empty text.
    [[nodiscard]] glm::vec2 PreferredSize() const noexcept { return preferred_; }
    /// Each glyph's box inside `rect` (local label space) with the style's alignment.
    [[nodiscard]] std::vector<Box> GlyphRects(const Box& rect) const;
    /// The id of the link whose glyph is under `point` (same space as `rect`); none elsewhere.
    [[nodiscard]] std::optional<std::string> LinkAt(const Box& rect, glm::vec2 point) const;

private:
    const ParsedText& text_;
    TextStyle style_;
    std::vector<float> lineWidths_;
    glm::vec2 preferred_{0.0f};
};

/// A label's state: text, colour-free style and its parsed form, kept up to date. The label
/// widget delegates to it.
class LabelModel final {
public:
    [[nodiscard]] const std::string& Text() const noexcept { return text_; }
    void SetText(std::string text);
    [[nodiscard]] const TextStyle& Style() const noexcept { return style_; }
    void SetStyle(const TextStyle& style);
    [[nodiscard]] const ParsedText& Parsed() const noexcept { return parsed_; }

    [[nodiscard]] float PreferredWidth() const;
    [[nodiscard]] float PreferredHeight() const;
    [[nodiscard]] std::optional<std::string> LinkAt(const Box& rect, glm::vec2 point) const;

private:
    friend class Label;  // declares the text and style as content fields
    std::string text_;
    TextStyle style_;
    ParsedText parsed_;
};

}  // namespace ui
