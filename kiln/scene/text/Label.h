// The text node. It shows a UTF-8 string in one of four kinds of font: glyphs of a font atlas, one
// quad per letter (TrueType through FreeType, bitmap fonts, character maps), or the platform's own
// font, where the platform draws the whole string into one texture shown by a child sprite.
//
// The atlas kinds keep one sprite batch node per glyph page (the label itself is page 0's), lay
// letters out with LabelTextFormatter and draw all pages in one custom render command, optionally
// with an outline, a glow or a drop shadow. Setters only mark the label dirty; the work happens at
// the next visit or size query.
#pragma once

#include "kiln/core/Color.h"
#include "kiln/core/Geometry.h"
#include "kiln/core/Mat4.h"
#include "kiln/render/CustomCommand.h"
#include "kiln/render/FontDefinition.h"
#include "kiln/scene/sprites/SpriteBatchNode.h"
#include "kiln/scene/text/FontAtlas.h"
#include "kiln/scene/text/FontAtlasCache.h"
#include "kiln/scene/text/LabelProtocol.h"

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace kiln {

class Sprite;
class Texture2D;

enum class LabelEffect : int32_t { NORMAL = 0, OUTLINE = 1, GLOW = 3 };

class Label : public SpriteBatchNode, public LabelProtocol {
public:
    enum class LabelType : int32_t { TTF = 0, BMFONT = 1, CHARMAP = 2, SYSTEM_FONT = 3 };

    // The name of the custom event a font atlas may send (with itself as user data) when it purges
    // its pages; TrueType labels on that atlas then lay out again.
    static constexpr const char* EVENT_FONT_ATLAS_PURGE = "__kl_FontAtlasPurgeTextures";

    // One laid-out code unit.
    struct LetterInfo {
        FontLetterDefinition def;
        Vec2 position;    // top-left corner of the glyph, points
        Size contentSize; // the glyph's size
        int atlasIndex = 0;
    };

    // A platform-font label ("Helvetica", 12), alignment left and top.
    static Label* create();

    Label(FontAtlas* atlas = nullptr, TextHAlignment hAlignment = TextHAlignment::LEFT,
          TextVAlignment vAlignment = TextVAlignment::TOP, bool useDistanceField = false, bool useA8Shader = false);
    ~Label() override;

    // Font sources. Each returns whether it succeeded; a failure puts the label back to the
    // platform font.
    virtual bool setTTFConfig(const TTFConfig& config);
    virtual const TTFConfig& getTTFConfig() const { return _fontConfig; }
    virtual bool setBMFontFilePath(const std::string& file, const Vec2& imageOffset = Vec2::ZERO);
    virtual bool setCharMapFile(const std::string& file, int itemWidth, int itemHeight, int startChar);
    virtual bool setCharMapTexture(Texture2D* texture, int itemWidth, int itemHeight, int startChar);
    virtual bool setCharMapPlist(const std::string& plist);
    virtual void setSystemFontName(const std::string& fontName);
    virtual const std::string& getSystemFontName() const { return _systemFont; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return _systemFontSize; }

    void setString(const std::string& text) override;
    const std::string& getString() const override { return _originalUTF8String; }

    virtual void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }
    // Sharp shadows only: the blur radius is not used.
    virtual void enableShadow(const Color4B& shadowColor = Color4B::BLACK, const Size& offset = Size(2.0f, -2.0f),
                              int blurRadius = 0);
    // A size below 1 only sets the colour.
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    // TrueType labels only; switches the font to a distance field.
    virtual void enableGlow(const Color4B& glowColor);
    virtual void disableEffect();

    // Rebuilds the letters or the text texture now.
    virtual void updateContent();
    // The sprite of one letter of an atlas label, made on first request so that it can be moved
    // on its own; null for a platform-font label, an index outside the laid-out letters or a
    // letter without a glyph.
    virtual Sprite* getLetter(int letterIndex);
    // Platform-font parameters used as given (compatible mode).
    virtual void setFontDefinition(const FontDefinition& definition);
    const FontDefinition& getFontDefinition() const { return _fontDefinition; }
    // Takes over the caller's reference to atlas (from FontAtlasCache). False (and the platform
    // font) for a null atlas or one whose first page cannot be used.
    virtual bool setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled = false, bool useA8Shader = false);
    FontAtlas* getFontAtlas() const { return _fontAtlas; }
    // Lays the letters of an atlas label out again.
    virtual void alignText();
    virtual void updateShaderProgram();

    // The box: 0 means free. The width is also the wrap width.
    void setDimensions(unsigned int width, unsigned int height);
    const Size& getDimensions() const { return _labelDimensions; }
    // The wrap width alone, without a box.
    void setMaxLineWidth(unsigned int maxLineWidth);
    unsigned int getMaxLineWidth() const { return _maxLineWidth; }
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }

    LabelType getLabelType() const { return _currentLabelType; }
    LabelEffect getLabelEffectType() const { return _currLabelEffect; }
    int getStringLength() const { return static_cast<int>(_currentUTF16String.size()); }
    // Lines of the current text (counted at the last content update).
    int getStringNumLines() const;
    float getCommonLineHeight() const { return _commonLineHeight; }
    float getFontScale() const { return _fontScale; }
    bool isShadowEnabled() const { return _shadowEnabled; }
    // The laid-out code units and the number of them filled by the last layout.
    const std::vector<LetterInfo>& getLettersInfo() const { return _lettersInfo; }
    int getLimitShowCount() const { return _limitShowCount; }
    // The text as laid out: the string with the line breaks of wrapping.
    const std::u16string& getLaidOutText() const { return _currentUTF16String; }
    Sprite* getTextSprite() const { return _textSprite; }
    Sprite* getShadowSprite() const { return _shadowNode; }

    // Node and batch node.
    std::string getDescription() const override;
    using SpriteBatchNode::setScale;
    void setScale(float scale) override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    float getScaleX() const override;
    float getScaleY() const override;
    const Size& getContentSize() const override;
    Rect getBoundingBox() const override;
    // Letters, pages and text sprites are the label's own business: a tagged child is refused.
    void addChild(Node* child, int localZOrder, int tag) override;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    // Other children go into the page-0 atlas like a batch node's, once the label has one.
    using SpriteBatchNode::addChild;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void sortAllChildren() override {}
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using SpriteBatchNode::draw;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using SpriteBatchNode::visit;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
    void updateColor() override;
    void setBlendFunc(const BlendFunc& blendFunc) override;

protected:
    friend class LabelTextFormatter;

    void reset();
    // A pending change of the platform font name or size: back to the platform font.
    void updateFont();
    void createSpriteWithFontDefinition();
    void drawTextSprite(Renderer* renderer, uint32_t flags);
    void onDraw(const Mat4& transform, bool transformUpdated);
    void updateQuads();
    void detachLetter(Node* child);
    void computeHorizontalKernings();
    void recountLines();
    // Removes the page batch nodes and letter sprites and leaves the label as its only page.
    void dropPages();
    // Leaves distance-field scaling: the node scale goes back to what the caller set.
    void leaveDistanceField();
    // A font source that produced no atlas: back to the platform font.
    bool failFontSource();

    void recordLetterInfo(const Vec2& point, const FontLetterDefinition& def, int index);
    void recordPlaceholderInfo(int index);

    std::string _bmFontPath;
    bool _opacityModifyRGB = false;
    bool _contentDirty = false;
    bool _systemFontDirty = false;
    std::string _systemFont;
    float _systemFontSize = 12.0f;
    LabelType _currentLabelType = LabelType::SYSTEM_FONT;
    std::vector<SpriteBatchNode*> _batchNodes; // not retained: children of the label, or the label
    FontAtlas* _fontAtlas = nullptr;           // one reference, given back to the cache
    std::vector<LetterInfo> _lettersInfo;
    TTFConfig _fontConfig;
    Sprite* _textSprite = nullptr; // a child
    FontDefinition _fontDefinition;
    bool _compatibleMode = false;
    Sprite* _reusedLetter = nullptr; // retained
    int _limitShowCount = 0;
    float _commonLineHeight = 0.0f;
    int* _horizontalKernings = nullptr; // new[]
    int _kerningCount = 0;
    unsigned int _maxLineWidth = 0;
    Size _labelDimensions;
    unsigned int _labelWidth = 0;
    unsigned int _labelHeight = 0;
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    int _currNumLines = -1;
    std::u16string _currentUTF16String;
    std::string _originalUTF8String;
    bool _utf8Repaired = false; // the text as set was not valid UTF-8
    float _fontScale = 1.0f;
    bool _useDistanceField = false;
    bool _useA8Shader = false;
    LabelEffect _currLabelEffect = LabelEffect::NORMAL;
    Color4B _effectColor;
    Color4F _effectColorF{0.0f, 0.0f, 0.0f, 1.0f};
    GLint _uniformEffectColor = -1;
    GLint _uniformTextColor = -1;
    CustomCommand _customCommand;
    // What the last draw queued the command with; the command is made once and reads them.
    Mat4 _drawTransform;
    uint32_t _drawFlags = 0;
    bool _shadowDirty = false;
    bool _shadowEnabled = false;
    Size _shadowOffset;
    int _shadowBlurRadius = 0;
    Mat4 _shadowTransform;
    Color3B _shadowColor;
    float _shadowOpacity = 0.0f;
    Sprite* _shadowNode = nullptr; // a child
    int _outlineSize = 0;
    Color4B _textColor;
    Color4F _textColorF;
    Color3B _renderedTextColor; // the fill the text sprite was drawn with
    bool _blendFuncDirty = false;
    bool _insideBounds = true;
};

} // namespace kiln
