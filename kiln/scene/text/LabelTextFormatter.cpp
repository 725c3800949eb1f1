#include "kiln/scene/text/LabelTextFormatter.h"

#include "kiln/core/Log.h"
#include "kiln/core/StringUtils.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/text/Label.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kiln {

namespace {

// Removes the spaces and tabs at the end of text; line breaks stay, so blank lines survive.
void trimTrailingBlanks(std::u16string& text)
{
    size_t keep = text.size();
    while (keep > 0 && text[keep - 1] != u'\n' && StringUtils::isUnicodeSpace(text[keep - 1]))
        --keep;
    text.resize(keep);
}

// The pen's bound: far beyond any text, small enough that sums of a few pens and ints stay exact
// in 64 bits and their quotients by the scale stay finite in float.
constexpr std::int64_t kPenLimit = std::int64_t(1) << 52;

std::int64_t clampPen(std::int64_t v) { return std::clamp(v, -kPenLimit, kPenLimit); }

// A length in pixels cut to a whole pixel (toward zero) on the pen's scale; not a number is 0.
std::int64_t pixels(double v)
{
    if (std::isnan(v))
        return 0;
    return clampPen(static_cast<std::int64_t>(std::clamp(v, -double(kPenLimit), double(kPenLimit))));
}

// Whether the last line of text holds anything but spaces.
bool lastLineHasContent(const std::u16string& text)
{
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == u'\n')
            return false;
        if (!StringUtils::isUnicodeSpace(text[i]))
            return true;
    }
    return false;
}

} // namespace

bool LabelTextFormatter::createStringSprites(Label* label)
{
    label->_limitShowCount = 0;
    const std::u16string& text = label->_currentUTF16String;
    const auto length = static_cast<int>(text.size());
    const double lineHeight = label->_commonLineHeight;
    // A font without a line height (size 0, a grid of 0-high cells) cannot be laid out.
    if (length == 0 || !(lineHeight > 0.0) || !std::isfinite(lineHeight))
        return false;

    FontAtlas* atlas = label->_fontAtlas;
    const double scale = Director::getInstance()->getContentScaleFactor();
    const int* kernings = label->_horizontalKernings;
    const int kerningCount = kernings ? label->_kerningCount : 0;

    // The pen moves in whole pixels. Fonts from outside may give line heights, offsets and advances
    // whose sums leave the range of int (or of float to int): the pen is 64 bits wide and every
    // float that reaches it is cut to whole pixels within a bound far beyond any real text.
    std::int64_t totalHeight = pixels(lineHeight * std::max(label->_currNumLines, 0));
    std::int64_t nextX = 0;
    std::int64_t nextY = totalHeight;
    double boxHeight = 0.0;
    if (label->_labelHeight > 0) {
        boxHeight = static_cast<double>(label->_labelHeight) * scale;
        if (boxHeight < static_cast<double>(totalHeight))
            totalHeight = pixels(lineHeight * static_cast<double>(pixels(boxHeight / lineHeight)));
        switch (label->_vAlignment) {
        case TextVAlignment::TOP:
            nextY = pixels(boxHeight);
            break;
        case TextVAlignment::CENTER:
            nextY = pixels((boxHeight + static_cast<double>(totalHeight)) * 0.5);
            break;
        case TextVAlignment::BOTTOM:
            nextY = totalHeight;
            break;
        }
    }

    // The width is the right edge of each line's last glyph (its advance, or its image when the
    // image reaches further), widest line wins.
    double contentWidth = 0.0;
    double lineRight = 0.0;
    FontLetterDefinition def;
    for (int i = 0; i < length; ++i) {
        const char16_t c = text[size_t(i)];
        std::int64_t offsetX = -1, offsetY = -1, advance = -1;
        if (atlas->getLetterDefinitionForChar(c, def)) {
            offsetX = pixels(def.offsetX);
            offsetY = pixels(def.offsetY);
            advance = def.xAdvance;
        } else {
            def.validDefinition = false;
        }

        if (c == u'\n') {
            label->recordPlaceholderInfo(i);
            contentWidth = std::max(contentWidth, lineRight);
            lineRight = 0.0;
            nextY = pixels(static_cast<double>(nextY) - lineHeight);
            if (static_cast<double>(nextY) < lineHeight)
                break;
            nextX = 0;
            continue;
        }

        const int kerning = i < kerningCount ? kernings[i] : 0;
        const Vec2 position(static_cast<float>(static_cast<double>(offsetX + nextX + kerning) / scale),
                            static_cast<float>(static_cast<double>(nextY - offsetY) / scale));
        label->recordLetterInfo(position, def, i);
        if (!def.validDefinition) {
            log("WARNING: can't find letter definition in font file for letter: %c", static_cast<int>(c));
            continue;
        }
        const std::int64_t penBefore = nextX + kerning;
        nextX = clampPen(penBefore + advance);
        const double imageWidth = static_cast<double>(def.width) * scale;
        lineRight = imageWidth > static_cast<double>(advance) ? static_cast<double>(penBefore) + imageWidth
                                                              : static_cast<double>(nextX);
    }
    contentWidth = std::max(contentWidth, lineRight);

    const double contentHeight = label->_labelHeight > 0 ? boxHeight : static_cast<double>(totalHeight);
    label->setContentSize(Size(static_cast<float>(contentWidth / scale), static_cast<float>(contentHeight / scale)));
    return true;
}

bool LabelTextFormatter::multilineText(Label* label)
{
    const int letterCount = label->_limitShowCount;
    const std::u16string& text = label->_currentUTF16String;
    const std::vector<Label::LetterInfo>& letters = label->_lettersInfo;
    const float maxWidth = static_cast<float>(label->_maxLineWidth);
    const float scaleX = label->getScaleX();

    std::u16string result;
    std::u16string word;
    result.reserve(text.size() + 8);
    bool lineStarted = false;
    bool wordStarted = false;
    float lineStart = -1.0f;
    float wordStart = -1.0f;
    int skip = 0;
    // Ends the word and the line.
    auto breakLine = [&]() {
        trimTrailingBlanks(word);
        word.push_back(u'\n');
        result += word;
        word.clear();
        lineStarted = wordStarted = false;
        lineStart = wordStart = -1.0f;
    };

    for (int j = 0; j + skip < letterCount;) {
        int n = j + skip;
        // Units without a glyph: a line break ends the word and the line; others are dropped.
        while (!letters[size_t(n)].def.validDefinition) {
            if (text[size_t(n)] == u'\n')
                breakLine();
            ++skip;
            n = j + skip;
            if (n >= letterCount)
                break;
        }
        if (n >= letterCount)
            break;

        const Label::LetterInfo& info = letters[size_t(n)];
        const char16_t c = text[size_t(n)];
        if (!wordStarted)
            wordStart = scaleX * info.position.x;
        if (!lineStarted)
            lineStart = wordStart;

        if (StringUtils::isUnicodeSpace(c)) {
            word.push_back(c);
            result += word;
            word.clear();
            wordStarted = false;
            lineStarted = true;
            wordStart = -1.0f;
            ++j;
            continue;
        }

        const bool cjk = StringUtils::isCJKUnicode(c);
        if (!cjk && !word.empty() && StringUtils::isCJKUnicode(word.back())) {
            result += word;
            word.assign(1, c);
            wordStarted = false;
            lineStarted = true;
            wordStart = -1.0f;
            ++j;
            continue;
        }

        const float right = scaleX * (info.position.x + info.contentSize.width);
        // A unit that is the first of its line is taken whatever its width: breaking before it
        // would only open another empty line, forever.
        const bool firstOfLine = word.empty() && (result.empty() || result.back() == u'\n');
        if (right - lineStart <= maxWidth || (cjk && firstOfLine)) {
            word.push_back(c);
            wordStarted = lineStarted = true;
            ++j;
            continue;
        }

        if (!cjk) {
            // The word moves to a new line when an earlier word holds the current one; a word that
            // is alone on its line and too long stays whole.
            word.push_back(c);
            if (lastLineHasContent(result)) {
                trimTrailingBlanks(result);
                result.push_back(u'\n');
            }
            lineStarted = false;
            wordStarted = true;
            lineStart = -1.0f;
            ++j;
            continue;
        }

        // An ideograph that does not fit starts the next line; it is examined again there.
        breakLine();
    }
    result += word;

    label->_currentUTF16String = std::move(result);
    label->recountLines();
    label->computeHorizontalKernings();
    return true;
}

bool LabelTextFormatter::alignText(Label* label)
{
    if (static_cast<float>(label->_labelWidth) > label->_contentSize.width)
        label->setContentSize(Size(static_cast<float>(label->_labelWidth), label->_contentSize.height));
    const float width = label->_contentSize.width;
    const std::u16string& text = label->_currentUTF16String;
    std::vector<Label::LetterInfo>& letters = label->_lettersInfo;
    const int limit = label->_limitShowCount;

    int handled = 0; // units of the lines done, line breaks not counted
    int line = 0;
    int lineLength = 0;
    for (int position = 0; position <= limit; ++position) {
        const char16_t c = static_cast<size_t>(position) < text.size() ? text[size_t(position)] : u'\0';
        if (c != u'\n' && c != u'\0') {
            ++lineLength;
            continue;
        }
        if (lineLength == 0) {
            ++line;
            continue;
        }
        const int first = handled + line;
        const int last = first + lineLength - 1;
        if (last < limit && static_cast<size_t>(last) < letters.size() && letters[size_t(last)].def.validDefinition) {
            const Label::LetterInfo& end = letters[size_t(last)];
            const float right = end.position.x + end.contentSize.width;
            float shift = 0.0f;
            if (label->_hAlignment == TextHAlignment::CENTER)
                shift = width * 0.5f - right * 0.5f;
            else if (label->_hAlignment == TextHAlignment::RIGHT)
                shift = width - right;
            if (shift != 0.0f)
                for (int k = first; k <= last; ++k)
                    letters[size_t(k)].position.x += shift;
        }
        handled += lineLength;
        ++line;
        lineLength = 0;
    }
    return true;
}

} // namespace kiln
