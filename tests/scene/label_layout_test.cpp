// Text layout of the atlas labels over a font of fixed metrics: letter positions and content size,
// the text box, word wrapping and per-line alignment.
#include "kiln/scene/text/Label.h"

#include "kiln/core/StringUtils.h"
#include "kiln/render/TextureAtlas.h"
#include "tests/support/scene/LabelFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace kiln;
using kiln::test::LabelTest;
using kiln::test::StubFont;

namespace {

class LabelLayoutTest : public LabelTest {
protected:
    // Letters 10 wide with an advance of 10 (the space too), lines 20 high; 'B' is 12 wide with an
    // advance of 11; the ideographs U+4E00..U+4E05 are 10 wide, U+4E01 ("wide") 30.
    StubFont* font()
    {
        std::map<char16_t, StubFont::Glyph> glyphs;
        for (char16_t c : std::u16string(u"abcAV "))
            glyphs[c] = {c == u' ' ? 0.0f : 10.0f, 10};
        glyphs[u'A'] = {10.0f, 10, 0.0f, 2.0f};
        glyphs[u'B'] = {12.0f, 11, 0.0f, 2.0f};
        for (char16_t c : std::u16string(u"\u4E00\u4E02\u4E03\u4E04\u4E05\u4E06"))
            glyphs[c] = {10.0f, 10};
        glyphs[u'\u4E01'] = {30.0f, 30};
        return new StubFont(20.0f, glyphs);
    }

    Label* label(const std::string& text, StubFont* f = nullptr)
    {
        Label* l = Label::create();
        EXPECT_TRUE(l->setFontAtlas((f ? f : font())->createFontAtlas()));
        l->setString(text);
        return l;
    }

    static std::string laidOut(Label* l)
    {
        l->getContentSize();
        std::string utf8;
        StringUtils::UTF16ToUTF8(l->getLaidOutText(), utf8);
        return utf8;
    }
    static Vec2 at(Label* l, int i) { return l->getLettersInfo()[size_t(i)].position; }
};

} // namespace

TEST_F(LabelLayoutTest, LettersSitOnTheLineAndTheLastGlyphIsNotCut)
{
    Label* l = label("AB");
    EXPECT_EQ(l->getContentSize(), Size(22, 20)) << "B's image reaches one pixel past its advance";
    EXPECT_EQ(at(l, 0), Vec2(0, 18));
    EXPECT_EQ(at(l, 1), Vec2(10, 18));
    EXPECT_EQ(l->getLimitShowCount(), 2);

    // A trailing newline or a letter the font lacks adds no width.
    struct Case {
        const char* text;
        float width;
        float height;
    } cases[] = {{"ab\n", 20, 20}, {"ab\nc", 20, 40}, {"c\nab", 20, 40}, {"ab?", 20, 20}, {"\n\n", 0, 40}};
    for (const Case& c : cases)
        EXPECT_EQ(label(c.text)->getContentSize(), Size(c.width, c.height)) << c.text;
}

// Fonts from outside may carry any metrics: sums beyond the range of int, and floats beyond what
// converts to int, still give sizes of the right sign and magnitude.
TEST_F(LabelLayoutTest, MetricsBeyondTheRangeOfIntKeepTheirSign)
{
    const float huge = 2000000000.0f;
    Label* tall = label("a\na", new StubFont(huge, {{u'a', {10.0f, 10}}}));
    EXPECT_FLOAT_EQ(tall->getContentSize().height, 2 * huge);
    EXPECT_FLOAT_EQ(at(tall, 2).y, huge);

    // 70,000 letters with an advance of 32767 pixels make one line 2.29e9 pixels wide.
    Label* wide = label(std::string(70000, 'a'), new StubFont(20.0f, {{u'a', {10.0f, 32767}}}));
    EXPECT_FLOAT_EQ(wide->getContentSize().width, 70000.0f * 32767.0f);
    EXPECT_FLOAT_EQ(at(wide, 69999).x, 69999.0f * 32767.0f);

    // Offsets far past the range of int move the letter, without wrapping round.
    Label* shifted = label("a", new StubFont(20.0f, {{u'a', {10.0f, 10, 1e12f, -1e12f}}}));
    EXPECT_EQ(shifted->getContentSize(), Size(10, 20));
    EXPECT_GT(at(shifted, 0).x, 1e11f);
    EXPECT_GT(at(shifted, 0).y, 1e11f);

    // A line height that is not finite lays nothing out.
    Label* endless = label("a", new StubFont(std::numeric_limits<float>::infinity(), {{u'a', {10.0f, 10}}}));
    EXPECT_EQ(endless->getContentSize(), Size(0, 0));
}

TEST_F(LabelLayoutTest, TheBoxHeightPlacesTheLinesAndCutsThoseThatDoNotFit)
{
    struct Case {
        TextVAlignment alignment;
        float firstY;
    } cases[] = {{TextVAlignment::TOP, 50}, {TextVAlignment::CENTER, 45}, {TextVAlignment::BOTTOM, 40}};
    for (const Case& c : cases) {
        Label* l = label("a\nb\nc");
        l->setDimensions(0, 50);
        l->setAlignment(TextHAlignment::LEFT, c.alignment);
        EXPECT_EQ(l->getContentSize().height, 50);
        EXPECT_EQ(at(l, 0).y, c.firstY);
        EXPECT_EQ(at(l, 2).y, c.firstY - 20) << "the second line";
        EXPECT_EQ(l->getLimitShowCount(), 4) << "the third line does not fit";
    }

    // Without a line height nothing is laid out, and nothing divides by zero.
    Label* flat = label("a\nb", new StubFont(0.0f, {{u'a', {10.0f, 10}}}));
    flat->setDimensions(0, 50);
    EXPECT_EQ(flat->getContentSize(), Size::ZERO);
    EXPECT_EQ(flat->getLimitShowCount(), 0);
}

TEST_F(LabelLayoutTest, WrappingBreaksBetweenWordsAndKeepsEveryLineItHad)
{
    struct Case {
        const char* text;
        unsigned width;
        const char* expected;
    } cases[] = {
        {"aaa bbb", 50, "aaa\nbbb"},
        {"aaaaaaaa", 50, "aaaaaaaa"},            // one word longer than a line stays whole
        {"aaa bbbbbbbbb", 50, "aaa\nbbbbbbbbb"}, // and moves to a line of its own
        {"aaa\n\nbbbbbbbbbb", 50, "aaa\n\nbbbbbbbbbb"},
        {"aaa bbb\n", 50, "aaa\nbbb\n"},
        {"ab ab", 5, "ab\nab"},       // every letter wider than a line
        {"ab?ab ab", 45, "abab\nab"}, // a letter the font lacks is dropped
        {"\u4E00\u4E02\u4E03\u4E04\u4E05\u4E06", 25, "\u4E00\u4E02\n\u4E03\u4E04\n\u4E05\u4E06"},
        {"\u4E01\u4E01", 25, "\u4E01\n\u4E01"}, // ideographs wider than a line, one a line
        {"\u4E01", 25, "\u4E01"},
        {"a\u4E00\u4E02bc", 25, "a\u4E00\n\u4E02\nbc"}, // a word after ideographs starts anew
    };
    for (const Case& c : cases) {
        Label* l = label(c.text);
        l->setMaxLineWidth(c.width);
        EXPECT_EQ(laidOut(l), c.expected) << c.text;
        EXPECT_EQ(l->getString(), c.text) << "the text as set is kept";
    }

    Label* l = label("aaa bbb");
    l->setMaxLineWidth(50);
    EXPECT_EQ(l->getStringNumLines(), 2);
    EXPECT_EQ(l->getContentSize(), Size(30, 40));
    EXPECT_EQ(at(l, 4), Vec2(0, 20)) << "the second word starts the second line";
}

TEST_F(LabelLayoutTest, LinesAlignWithinTheWidestLineOrTheBox)
{
    Label* right = label("a\nabc");
    right->setAlignment(TextHAlignment::RIGHT, TextVAlignment::TOP);
    ASSERT_EQ(right->getContentSize().width, 30);
    EXPECT_EQ(at(right, 0).x, 20) << "each line ends at the content width";
    EXPECT_EQ(at(right, 4).x, 20);

    Label* centre = label("a\nabc");
    centre->setAlignment(TextHAlignment::CENTER, TextVAlignment::TOP);
    centre->getContentSize();
    EXPECT_EQ(at(centre, 0).x, 10) << "equal margins on both sides";
    EXPECT_EQ(at(centre, 2).x, 0);

    Label* boxed = label("ab");
    boxed->setDimensions(100, 0);
    boxed->setAlignment(TextHAlignment::CENTER, TextVAlignment::TOP);
    EXPECT_EQ(boxed->getContentSize().width, 100) << "a wider box widens the content";
    EXPECT_EQ(at(boxed, 0).x, 40);
    EXPECT_EQ(at(boxed, 1).x, 50);

    Label* blank = label("ab\n\nc");
    blank->setAlignment(TextHAlignment::RIGHT, TextVAlignment::TOP);
    blank->getContentSize();
    EXPECT_EQ(at(blank, 4).x, 10) << "a blank line does not shift the letters after it";
}

TEST_F(LabelLayoutTest, KerningMovesTheLetterItPrecedes)
{
    StubFont* f = font();
    f->kerningPairs[{u'A', u'V'}] = -2;
    Label* l = label("AVa", f);
    l->getContentSize();
    EXPECT_EQ(at(l, 1).x, 8);
    EXPECT_EQ(at(l, 2).x, 18);
    EXPECT_EQ(l->getContentSize().width, 28);
}

// A label longer than one draw can index shows its first 16384 letters and says so once, not once
// for each letter past the limit; laying it out again says nothing more.
TEST_F(LabelLayoutTest, ALabelPastTheQuadLimitDrawsWhatFitsAndSaysSoOnce)
{
    testing::internal::CaptureStdout();
    Label* l = label(std::string(70000, 'a'));
    l->getContentSize();
    l->setString(std::string(69999, 'b') + "a");
    l->getContentSize();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(l->getTextureAtlas()->getTotalQuads(), TextureAtlas::MAX_CAPACITY);
    size_t lines = 0;
    for (size_t at = log.find("kiln: "); at != std::string::npos; at = log.find("kiln: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log.substr(0, 1000);
}
