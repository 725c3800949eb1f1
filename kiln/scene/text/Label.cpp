/*
 * Renders text in two ways. With a font atlas (TrueType, bitmap font or character map), each
 * letter is a quad in the batch node of its atlas page: the label itself is page 0 and extra pages
 * are child batch nodes kept in _batchNodes. Without an atlas, the platform draws the whole string
 * into one texture sprite, with an optional shadow sprite. Setters only mark _systemFontDirty or
 * _contentDirty; getContentSize, visit and getLetter then run updateFont before updateContent,
 * which goes through alignText and the formatter's callbacks to updateQuads. The label holds one
 * reference to its atlas and returns it through giveBack.
 */
#include "kiln/scene/text/Label.h"

#include "kiln/core/Log.h"
#include "kiln/core/StringUtils.h"
#include "kiln/render/GLProgram.h"
#include "kiln/render/GLProgramState.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/RenderDirector.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureAtlas.h"
#include "kiln/scene/input/EventCustom.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerCustom.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/text/Font.h"
#include "kiln/scene/text/LabelTextFormatter.h"

#include <algorithm>

namespace kiln {

namespace {

// Starting quad capacity of the label's own atlas for page 0. updateQuads grows it to fit the
// text.
constexpr ssize_t kLabelCapacity = 30;
// Starting quad capacity of each batch node made for an extra page.
constexpr ssize_t kPageCapacity = 29;

// getLetter tags each letter sprite with its letter index, so only tags of 0 or more count as
// letters.
bool isLetterSprite(const Node* child) { return child->getTag() >= 0; }

// Gives the label's reference to an atlas back: to the cache when it came from there, else
// directly.
void giveBack(FontAtlas* atlas)
{
    if (atlas && !FontAtlasCache::releaseFontAtlas(atlas))
        atlas->release();
}

} // namespace

// Creation and reset

Label* Label::create()
{
    auto* label = new Label();
    label->autorelease();
    return label;
}

// The atlas argument is unused: every label starts as a 12-point system-font label from reset, and
// a font setter has to be called to get an atlas.
Label::Label(FontAtlas*, TextHAlignment hAlignment, TextVAlignment vAlignment, bool useDistanceField, bool useA8Shader)
    : _hAlignment(hAlignment), _vAlignment(vAlignment), _useDistanceField(useDistanceField), _useA8Shader(useA8Shader)
{
    // -1 means the lines have not been counted yet; the first updateContent sets the real count.
    _currNumLines = -1;
    _fontScale = 1.0f;
    _insideBounds = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // The render command runs later than draw, so it reads the transform and flags that draw
    // stored in _drawTransform and _drawFlags.
    _customCommand.func = [this] { onDraw(_drawTransform, (_drawFlags & FLAGS_TRANSFORM_DIRTY) != 0); };
    reset();

    // A purge of this TrueType label's atlas makes its old page textures unusable, so the pages
    // are dropped and the text is laid out again from the atlas's new pages.
    auto* listener = EventListenerCustom::create(EVENT_FONT_ATLAS_PURGE, [this](EventCustom* event) {
        if (_fontAtlas && _currentLabelType == LabelType::TTF && event->getUserData() == _fontAtlas) {
            dropPages();
            alignText();
        }
    });
    _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
}

Label::~Label()
{
    // The kerning array comes from the font's getHorizontalKernings and is freed with delete[] to
    // match.
    delete[] _horizontalKernings;
    if (_fontAtlas)
        giveBack(_fontAtlas);
    if (_reusedLetter)
        _reusedLetter->release();
}

// Returns to the default system-font label. Children are removed before the atlas is given back,
// so no letter or page node outlives the textures it draws from.
void Label::reset()
{
    _fontConfig = TTFConfig();
    _systemFontDirty = false;
    _systemFont = "Helvetica";
    _systemFontSize = 12.0f;
    removeAllChildrenWithCleanup(true);
    if (_fontAtlas) {
        giveBack(_fontAtlas);
        _fontAtlas = nullptr;
    }
    _currentLabelType = LabelType::SYSTEM_FONT;
    _currLabelEffect = LabelEffect::NORMAL;
    _shadowBlurRadius = 0;
    if (_reusedLetter) {
        _reusedLetter->release();
        _reusedLetter = nullptr;
    }
    // _fontScale is not reset before this call, because leaveDistanceField needs the old value to
    // recover the user's scale.
    leaveDistanceField();
    _textColor = Color4B::WHITE;
    _textColorF = Color4F::WHITE;
    setColor(Color3B::WHITE);
    _shadowEnabled = false;
    _blendFuncDirty = false;
    // Whatever was shown belonged to the old font: the next frame renders the text again.
    _limitShowCount = 0;
    _contentDirty = true;
}

// Every font setter that fails ends here, so a failed switch leaves a fresh system-font label
// rather than a half-changed one.
bool Label::failFontSource()
{
    reset();
    return false;
}

void Label::dropPages()
{
    // Index 0 is the label itself, so only the extra page nodes are removed, together with any
    // letter sprites they hold.
    for (size_t i = 1; i < _batchNodes.size(); ++i)
        Node::removeChild(_batchNodes[i], true);
    _batchNodes.assign(1, this);
    // This iterates over a copy, because removeChild changes _children.
    const Vector<Node*> children(_children);
    for (Node* child : children) {
        auto* sprite = dynamic_cast<Sprite*>(child);
        if (sprite && sprite->getBatchNode() == this) {
            sprite->setBatchNode(nullptr);
            Node::removeChild(sprite, true);
        }
    }
    _descendants.clear();
    if (_textureAtlas)
        _textureAtlas->removeAllQuads();
    _limitShowCount = 0;
}

// While a distance field is on, the node scale is the user's scale times _fontScale. For example,
// _fontScale 0.5 and a node scale of 1.0 give back a user scale of 2.0.
void Label::leaveDistanceField()
{
    if (!_useDistanceField)
        return;
    const float userScaleX = _scaleX / _fontScale;
    const float userScaleY = _scaleY / _fontScale;
    _useDistanceField = false;
    _fontScale = 1.0f;
    Node::setScale(userScaleX, userScaleY);
}

// Font sources

bool Label::setTTFConfig(const TTFConfig& config)
{
    // The cache hands over a reference to the atlas, and setFontAtlas takes charge of it on every
    // path.
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(&config);
    if (!atlas)
        return failFontSource();
    _systemFontDirty = false;
    _currentLabelType = LabelType::TTF;
    // On failure setFontAtlas has already reset the label, so the old _fontConfig is gone as well.
    if (!setFontAtlas(atlas, config.distanceFieldEnabled, true))
        return false;
    _fontConfig = config;
    // An outlined font has AI88 pages drawn by the outline shader, so a distance field is turned
    // off even when the config asked for one.
    if (_fontConfig.outlineSize > 0) {
        _fontConfig.distanceFieldEnabled = false;
        leaveDistanceField();
        _useA8Shader = false;
        _currLabelEffect = LabelEffect::OUTLINE;
        updateShaderProgram();
    } else {
        _currLabelEffect = LabelEffect::NORMAL;
        updateShaderProgram();
        if (_fontConfig.distanceFieldEnabled) {
            // Distance-field glyphs are scaled by fontSize / 50 times the content scale. For
            // example, size 25 at content scale 2 gives 1.0, and size 100 at content scale 1 gives
            // 2.0.
            _fontScale = static_cast<float>(_fontConfig.fontSize) / 50.0f * contentScale();
            Node::setScale(_fontScale);
        }
    }
    return true;
}

bool Label::setBMFontFilePath(const std::string& file, const Vec2& imageOffset)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(file, imageOffset);
    _bmFontPath = file;
    _currentLabelType = LabelType::BMFONT;
    // Bitmap fonts and character maps use no distance field and no A8 shader. Their effect is set
    // to NORMAL, so they draw with the plain texture-colour program.
    return setFontAtlas(atlas, false, false);
}

bool Label::setCharMapFile(const std::string& file, int itemWidth, int itemHeight, int startChar)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMapFile(file, itemWidth, itemHeight, startChar);
    _currentLabelType = LabelType::CHARMAP;
    return setFontAtlas(atlas, false, false);
}

bool Label::setCharMapTexture(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMapTexture(texture, itemWidth, itemHeight, startChar);
    _currentLabelType = LabelType::CHARMAP;
    return setFontAtlas(atlas, false, false);
}

bool Label::setCharMapPlist(const std::string& plist)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMapPlist(plist);
    _currentLabelType = LabelType::CHARMAP;
    return setFontAtlas(atlas, false, false);
}

// Takes over exactly one atlas reference. A null atlas resets the label; the current atlas again
// gives back the duplicate reference; an atlas without page 0 is given back and the label reset.
bool Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader)
{
    if (!atlas)
        return failFontSource();
    if (atlas == _fontAtlas) {
        giveBack(atlas);
        return true;
    }
    Texture2D* page0 = atlas->getTexture(0);
    if (!page0) {
        giveBack(atlas);
        return failFontSource();
    }
    // Pages and letters of the old atlas must not outlive it.
    dropPages();
    if (_fontAtlas)
        giveBack(_fontAtlas);
    _fontAtlas = atlas;

    // The first atlas sets up the label's own batch-node atlas with page 0, and later atlases only
    // swap its texture.
    if (_textureAtlas) {
        setTexture(page0);
    } else if (!initWithTexture(page0, kLabelCapacity)) {
        // The atlas was already stored in _fontAtlas, so reset gives it back.
        return failFontSource();
    }
    // Premultiplied pages take premultiplied vertex colours and blending; coverage pages (A8,
    // AI88) plain ones. A blend function set by the caller stays.
    _opacityModifyRGB = page0->hasPremultipliedAlpha();
    if (!_blendFuncDirty)
        _blendFunc = _opacityModifyRGB ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;

    // One retained sprite serves as a stamp for every quad in updateQuads. Anchor (0, 1) makes a
    // letter's recorded position its top-left corner.
    if (!_reusedLetter) {
        _reusedLetter = Sprite::create();
        _reusedLetter->retain();
        _reusedLetter->setOpacityModifyRGB(_opacityModifyRGB);
        _reusedLetter->setAnchorPoint(Vec2(0.0f, 1.0f));
    }

    _commonLineHeight = _fontAtlas->getCommonLineHeight();
    _contentDirty = true;
    // leaveDistanceField reads the old _useDistanceField, so it must run before the new flag is
    // written.
    if (!distanceFieldEnabled)
        leaveDistanceField();
    _useDistanceField = distanceFieldEnabled;
    _useA8Shader = useA8Shader;
    // A TrueType label picks its shader in setTTFConfig once its effect is known.
    if (_currentLabelType != LabelType::TTF) {
        _currLabelEffect = LabelEffect::NORMAL;
        updateShaderProgram();
    }
    return true;
}

void Label::setSystemFontName(const std::string& fontName)
{
    if (fontName == _systemFont)
        return;
    _systemFont = fontName;
    // Only marks the font dirty; updateFont runs at the next getContentSize or visit.
    _systemFontDirty = true;
}

void Label::setSystemFontSize(float fontSize)
{
    if (fontSize == _systemFontSize)
        return;
    _systemFontSize = fontSize;
    _systemFontDirty = true;
}

// The definition's shadow is taken off and drawn by the label's own shadow instead.
// _compatibleMode makes updateContent use this definition as given, not rebuild it from the system
// font fields.
void Label::setFontDefinition(const FontDefinition& definition)
{
    _fontDefinition = definition;
    if (_fontDefinition.shadow.shadowEnabled) {
        _fontDefinition.shadow.shadowEnabled = false;
        // For example, a shadowOpacity of 0.5 becomes alpha 127.
        enableShadow(Color4B(0, 0, 0, static_cast<uint8_t>(definition.shadow.shadowOpacity * 255)),
                     definition.shadow.shadowOffset, static_cast<int>(definition.shadow.shadowBlur));
    }
    _compatibleMode = true;
    _contentDirty = true;
}

// Moving to a system font: pages and atlas go, so updateContent takes the platform-sprite path.
// createSpriteWithFontDefinition then sets the label type.
void Label::updateFont()
{
    if (_fontAtlas) {
        dropPages();
        giveBack(_fontAtlas);
        _fontAtlas = nullptr;
        leaveDistanceField();
    }
    _contentDirty = true;
    _systemFontDirty = false;
}

// Text and box

void Label::setString(const std::string& text)
{
    if (text == _originalUTF8String)
        return;
    _originalUTF8String = text;
    _contentDirty = true;
    // Text that is not valid UTF-8 is shown with replacement characters, never trusted as is.
    _utf8Repaired = !StringUtils::UTF8ToUTF16(text, _currentUTF16String);
    if (_utf8Repaired)
        _currentUTF16String = StringUtils::UTF8ToUTF16Replacing(text);
}

void Label::setDimensions(unsigned int width, unsigned int height)
{
    if (width == _labelWidth && height == _labelHeight)
        return;
    _labelWidth = width;
    _labelHeight = height;
    _labelDimensions = Size(static_cast<float>(width), static_cast<float>(height));
    // A fixed box width also becomes the wrap width; a width of 0 turns wrapping off in alignText.
    _maxLineWidth = width;
    _contentDirty = true;
}

void Label::setMaxLineWidth(unsigned int maxLineWidth)
{
    if (maxLineWidth == _maxLineWidth)
        return;
    _maxLineWidth = maxLineWidth;
    _contentDirty = true;
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    if (hAlignment == _hAlignment && vAlignment == _vAlignment)
        return;
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    _contentDirty = true;
}

int Label::getStringNumLines() const
{
    // Counting is lazy, so a const query may have to rebuild the content first.
    if (_contentDirty)
        const_cast<Label*>(this)->updateContent();
    return _currNumLines;
}

const Size& Label::getContentSize() const
{
    auto* self = const_cast<Label*>(this);
    // The font goes first, because whether an atlas exists decides which path updateContent takes.
    if (_systemFontDirty)
        self->updateFont();
    if (_contentDirty)
        self->updateContent();
    return _contentSize;
}

Rect Label::getBoundingBox() const
{
    // Refreshes the content size so the box matches the current text.
    getContentSize();
    return Node::getBoundingBox();
}

std::string Label::getDescription() const
{
    std::string utf8;
    StringUtils::UTF16ToUTF8(_currentUTF16String, utf8);
    return StringUtils::format("<Label | Tag = %d, Label = '%s'>", _tag, utf8.c_str());
}

// Content

void Label::recountLines()
{
    if (_currentUTF16String.empty()) {
        _currNumLines = 0;
        return;
    }
    // A trailing newline adds no line.
    _currNumLines = 1 + static_cast<int>(std::count(_currentUTF16String.begin(), _currentUTF16String.end() - 1, u'\n'));
}

void Label::computeHorizontalKernings()
{
    delete[] _horizontalKernings;
    _horizontalKernings = nullptr;
    _kerningCount = 0;
    // Atlases whose getFont() is null, and empty text, get no kernings.
    if (!_fontAtlas || !_fontAtlas->getFont() || _currentUTF16String.empty())
        return;
    int count = 0;
    _horizontalKernings = _fontAtlas->getFont()->getHorizontalKernings(_currentUTF16String, count);
    // A null array from the font leaves the count at 0, so readers never index past it.
    _kerningCount = _horizontalKernings ? count : 0;
}

void Label::updateContent()
{
    // The text is converted again each time, with replacement characters for invalid UTF-8, as in
    // setString.
    std::u16string utf16;
    if (StringUtils::UTF8ToUTF16(_originalUTF8String, utf16))
        _currentUTF16String = std::move(utf16);
    else
        _currentUTF16String = StringUtils::UTF8ToUTF16Replacing(_originalUTF8String);
    recountLines();
    if (_fontAtlas)
        computeHorizontalKernings();

    // A platform sprite from an earlier pass is removed before rebuilding. Its shadow shares its
    // texture, so it goes with it.
    if (_textSprite) {
        Node::removeChild(_textSprite, true);
        _textSprite = nullptr;
        if (_shadowNode) {
            Node::removeChild(_shadowNode, true);
            _shadowNode = nullptr;
        }
    }

    if (_fontAtlas) {
        alignText();
    } else {
        // In compatible mode the definition from setFontDefinition is used as given. Otherwise it
        // is rebuilt from the system font fields, the box and the colours.
        if (!_compatibleMode) {
            _fontDefinition.fontName = _systemFont;
            _fontDefinition.fontSize = static_cast<int>(_systemFontSize);
            _fontDefinition.alignment = _hAlignment;
            _fontDefinition.vertAlignment = _vAlignment;
            _fontDefinition.dimensions = Size(static_cast<float>(_labelWidth), static_cast<float>(_labelHeight));
            _fontDefinition.fontFillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
            // The platform texture never carries a shadow, because the label draws its shadow as a
            // separate tinted sprite.
            _fontDefinition.shadow.shadowEnabled = false;
            if (_currLabelEffect == LabelEffect::OUTLINE && _outlineSize > 0) {
                _fontDefinition.stroke.strokeEnabled = true;
                _fontDefinition.stroke.strokeSize = static_cast<float>(_outlineSize);
                _fontDefinition.stroke.strokeColor = Color3B(_effectColor.r, _effectColor.g, _effectColor.b);
            } else {
                _fontDefinition.stroke.strokeEnabled = false;
            }
        }
        createSpriteWithFontDefinition();
    }
    _contentDirty = false;
}

void Label::createSpriteWithFontDefinition()
{
    _currentLabelType = LabelType::SYSTEM_FONT;
    // Records the fill this texture was drawn with; drawTextSprite renders again when _textColor's
    // RGB no longer matches it.
    _renderedTextColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
    if (_originalUTF8String.empty()) {
        setContentSize(Size::ZERO);
        return;
    }
    std::string text;
    if (_utf8Repaired)
        StringUtils::UTF16ToUTF8(_currentUTF16String, text);
    const std::string& shown = _utf8Repaired ? text : _originalUTF8String;

    auto* texture = new Texture2D();
    Sprite* sprite =
        texture->initWithString(shown.c_str(), _fontDefinition) ? Sprite::createWithTexture(texture) : nullptr;
    // The label's own reference to the texture is given up whether or not a sprite was made.
    texture->release();
    if (!sprite) {
        // Nothing to show; the label stays empty until its text or font changes.
        setContentSize(Size::ZERO);
        return;
    }
    _textSprite = sprite;
    _textSprite->setAnchorPoint(Vec2::ZERO);
    setContentSize(_textSprite->getContentSize());
    if (_blendFuncDirty)
        _textSprite->setBlendFunc(_blendFunc);
    Node::addChild(_textSprite, 0);
    // The new sprite takes the label's current tint and opacity right away, not only at the next
    // parent change.
    _textSprite->updateDisplayedColor(_displayedColor);
    _textSprite->updateDisplayedOpacity(_displayedOpacity);
}

void Label::alignText()
{
    if (!_fontAtlas || _currentUTF16String.empty()) {
        // An emptied text leaves no stale letters or size behind.
        for (SpriteBatchNode* batch : _batchNodes)
            if (batch->getTextureAtlas())
                batch->getTextureAtlas()->removeAllQuads();
        _limitShowCount = 0;
        setContentSize(Size::ZERO);
        return;
    }

    // Old quads go first: every layout inserts all letters again from index 0 of each page.
    for (SpriteBatchNode* batch : _batchNodes)
        batch->getTextureAtlas()->removeAllQuads();
    // Preparing the definitions can add pages to the atlas, which is why batch nodes are created
    // after this call.
    _fontAtlas->prepareLetterDefinitions(_currentUTF16String);

    // Page numbers are batch-node positions. If a batch node cannot be made, the later pages stay
    // without a node, and updateQuads and getLetter skip their letters.
    for (int page = static_cast<int>(_batchNodes.size()); page < _fontAtlas->getPageCount(); ++page) {
        SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(_fontAtlas->getTexture(page), kPageCapacity);
        if (!batch)
            break;
        batch->setAnchorPoint(Vec2(0.0f, 1.0f));
        batch->setPosition(Vec2::ZERO);
        Node::addChild(batch, 0);
        _batchNodes.push_back(batch);
    }

    // The formatter lays out the letters through recordLetterInfo and recordPlaceholderInfo, and
    // sets the content size.
    if (!LabelTextFormatter::createStringSprites(this)) {
        setContentSize(Size::ZERO);
        return;
    }
    // Text wider than the wrap width is broken into lines and then laid out again.
    if (_maxLineWidth > 0 && _contentSize.width > static_cast<float>(_maxLineWidth)) {
        LabelTextFormatter::multilineText(this);
        LabelTextFormatter::createStringSprites(this);
    }
    // A single line with no box width is already left-aligned, so alignment runs only for a box or
    // for several lines not aligned left.
    if (_labelWidth > 0 || (_currNumLines > 1 && _hAlignment != TextHAlignment::LEFT))
        LabelTextFormatter::alignText(this);

    // Letter sprites beyond the text go; the others show their letter again.
    const auto length = static_cast<int>(_currentUTF16String.size());
    // Loops over a copy, because detachLetter removes children. A kept letter may now come from
    // another glyph or page, so its texture and rect are set again.
    const Vector<Node*> children(_children);
    for (Node* child : children) {
        if (!isLetterSprite(child))
            continue;
        auto* letter = dynamic_cast<Sprite*>(child);
        const int tag = child->getTag();
        if (!letter || tag >= length || tag >= _limitShowCount || !_lettersInfo[size_t(tag)].def.validDefinition) {
            detachLetter(child);
            continue;
        }
        const FontLetterDefinition& def = _lettersInfo[size_t(tag)].def;
        letter->setTexture(_fontAtlas->getTexture(def.textureID));
        letter->setTextureRect(Rect(def.U, def.V, def.width, def.height));
    }

    // Quads are inserted again, so every letter's atlas index may have moved.
    updateQuads();

    // A letter sprite writes its quad where its letter now is.
    for (Node* child : _children)
        if (isLetterSprite(child))
            if (auto* letter = dynamic_cast<Sprite*>(child)) {
                // Tags at or past the text length were detached above, so the index is within
                // _lettersInfo.
                letter->setAtlasIndex(_lettersInfo[size_t(child->getTag())].atlasIndex);
                letter->setDirty(true);
            }

    updateColor();
}

// The sprite is dropped from _descendants and unbound before removal, so the batch node keeps no
// pointer to a sprite it no longer owns.
void Label::detachLetter(Node* child)
{
    if (auto* sprite = dynamic_cast<Sprite*>(child); sprite && sprite->getBatchNode() == this) {
        _descendants.erase(std::remove(_descendants.begin(), _descendants.end(), sprite), _descendants.end());
        sprite->setBatchNode(nullptr);
    }
    Node::removeChild(child, true);
}

// Counts the shown letters on each page, then makes room for all of them before inserting. For
// example, 40 letters on page 0 with capacity 30 resize that atlas once, to 41.
void Label::updateQuads()
{
    // Room for every letter of each page up front, instead of growing by thirds while inserting.
    std::vector<ssize_t> perPage(_batchNodes.size(), 0);
    for (int i = 0; i < _limitShowCount; ++i) {
        const FontLetterDefinition& def = _lettersInfo[size_t(i)].def;
        if (def.validDefinition && def.textureID >= 0 && size_t(def.textureID) < perPage.size())
            ++perPage[size_t(def.textureID)];
    }
    for (size_t page = 0; page < _batchNodes.size(); ++page) {
        TextureAtlas* atlas = _batchNodes[page]->getTextureAtlas();
        // Within the atlas's limit: the letters past it are refused (once, in a log line) as they
        // are inserted.
        const ptrdiff_t wanted = std::min<ptrdiff_t>(perPage[page] + 1, TextureAtlas::MAX_CAPACITY);
        if (atlas->getCapacity() < wanted)
            atlas->resizeCapacity(wanted);
    }

    // Each letter's quad is appended to the end of its page's atlas. The index is kept so
    // getLetter and alignText can bind sprites to that quad.
    for (int i = 0; i < _limitShowCount; ++i) {
        LetterInfo& info = _lettersInfo[size_t(i)];
        const FontLetterDefinition& def = info.def;
        if (!def.validDefinition || def.textureID < 0 || size_t(def.textureID) >= _batchNodes.size())
            continue;
        SpriteBatchNode* batch = _batchNodes[size_t(def.textureID)];
        const Rect rect(def.U, def.V, def.width, def.height);
        _reusedLetter->setBatchNode(batch);
        _reusedLetter->setTextureRectRotated(rect, false, rect.size);
        _reusedLetter->setPosition(info.position);
        const auto index = static_cast<int>(batch->getTextureAtlas()->getTotalQuads());
        info.atlasIndex = index;
        batch->insertQuadFromSprite(_reusedLetter, index);
    }
    // Between layouts the reused letter belongs to no page: pages may go, and nothing it does may
    // write into their atlases.
    _reusedLetter->setBatchNode(nullptr);
}

// Grows the table to fit the index. Each call adds one to _limitShowCount, which alignText,
// updateQuads and getLetter use as the number of laid-out slots.
void Label::recordLetterInfo(const Vec2& point, const FontLetterDefinition& def, int index)
{
    if (static_cast<size_t>(index) >= _lettersInfo.size())
        _lettersInfo.resize(static_cast<size_t>(index) + 1);
    LetterInfo& info = _lettersInfo[size_t(index)];
    info.def = def;
    info.position = point;
    info.contentSize = Size(def.width, def.height);
    ++_limitShowCount;
}

// A slot that counts toward _limitShowCount but draws nothing: updateQuads and getLetter skip
// invalid definitions.
void Label::recordPlaceholderInfo(int index)
{
    if (static_cast<size_t>(index) >= _lettersInfo.size())
        _lettersInfo.resize(static_cast<size_t>(index) + 1);
    _lettersInfo[size_t(index)].def.validDefinition = false;
    ++_limitShowCount;
}

Sprite* Label::getLetter(int letterIndex)
{
    // System-font text is one texture, so it has no letters to hand out.
    if (_systemFontDirty || _currentLabelType == LabelType::SYSTEM_FONT)
        return nullptr;
    if (_contentDirty)
        updateContent();
    if (!_fontAtlas || _textSprite || letterIndex < 0 || letterIndex >= _limitShowCount)
        return nullptr;
    const LetterInfo& info = _lettersInfo[size_t(letterIndex)];
    if (!info.def.validDefinition)
        return nullptr;

    const FontLetterDefinition& def = info.def;
    if (def.textureID < 0 || size_t(def.textureID) >= _batchNodes.size())
        return nullptr;
    // The letter lives in its page's batch node: the label itself for page 0.
    SpriteBatchNode* batch = _batchNodes[size_t(def.textureID)];
    // A second request for the same index returns the sprite already bound to it.
    if (Node* existing = batch->getChildByTag(letterIndex))
        return dynamic_cast<Sprite*>(existing);
    Sprite* letter =
        Sprite::createWithTextureRect(_fontAtlas->getTexture(def.textureID), Rect(def.U, def.V, def.width, def.height));
    if (!letter)
        return nullptr;
    letter->setBatchNode(batch);
    // info.position is the letter's top-left, so half the size is added to place the sprite by its
    // centre.
    letter->setPosition(Vec2(info.position.x + def.width / 2.0f, info.position.y - def.height / 2.0f));
    letter->setOpacity(_realOpacity);
    // Binds the sprite to the quad updateQuads already wrote at atlasIndex, with the letter index
    // as tag.
    batch->addSpriteWithoutQuad(letter, info.atlasIndex, letterIndex);
    return letter;
}

// Colour and effects

void Label::setTextColor(const Color4B& color)
{
    // No content change is needed: onDraw passes _textColorF as a uniform for TrueType labels, and
    // drawTextSprite notices the new fill for system fonts.
    _textColor = color;
    _textColorF = Color4F(color);
}

// The blur argument is ignored and the radius stays 0, so the shadow is always a hard, offset
// copy.
void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int)
{
    _shadowDirty = true;
    _shadowEnabled = true;
    _shadowColor = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
    _shadowOpacity = shadowColor.a / 255.0f;
    // The offset is in content-scaled units: (2, -2) at content scale 2 becomes (4, -4).
    _shadowOffset = offset * contentScale();
    _shadowBlurRadius = 0;
    if (_textSprite && _shadowNode) {
        _shadowNode->setColor(_shadowColor);
        // The label's displayed opacity reaches the shadow through updateDisplayedOpacity: the
        // shadow's own opacity is the shadow's alpha alone, so a fade is not applied twice.
        _shadowNode->setOpacity(static_cast<uint8_t>(_shadowOpacity * 255.0f));
        _shadowNode->updateDisplayedOpacity(_displayedOpacity);
        _shadowNode->setPosition(Vec2(_shadowOffset.width, _shadowOffset.height));
    }
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize)
{
    // The colour is kept even when the size is below 1 and nothing else changes.
    _effectColor = outlineColor;
    _effectColorF = Color4F(outlineColor);
    if (outlineSize < 1)
        return;
    _outlineSize = outlineSize;
    // A TrueType outline needs an atlas with outline pages, so a different outline size reloads
    // the font.
    if (_currentLabelType == LabelType::TTF) {
        if (_fontConfig.outlineSize != outlineSize) {
            TTFConfig config = _fontConfig;
            config.outlineSize = outlineSize;
            setTTFConfig(config);
        }
        if (_fontAtlas)
            updateShaderProgram();
    }
    _currLabelEffect = LabelEffect::OUTLINE;
    _contentDirty = true;
}

void Label::enableGlow(const Color4B& glowColor)
{
    if (_currentLabelType != LabelType::TTF)
        return;
    // A glow needs a distance field, so a font without one is reloaded with the field on and no
    // outline. If that fails, the label has been reset and the glow is not applied.
    if (!_fontConfig.distanceFieldEnabled) {
        TTFConfig config = _fontConfig;
        config.outlineSize = 0;
        config.distanceFieldEnabled = true;
        if (!setTTFConfig(config))
            return;
        _contentDirty = true;
    }
    _currLabelEffect = LabelEffect::GLOW;
    _effectColor = glowColor;
    _effectColorF = Color4F(glowColor);
    updateShaderProgram();
}

void Label::disableEffect()
{
    // Only a TrueType font has an outline to take back; any other label would lose its font.
    if (_currLabelEffect == LabelEffect::OUTLINE && _currentLabelType == LabelType::TTF) {
        TTFConfig config = _fontConfig;
        config.outlineSize = 0;
        setTTFConfig(config);
    }
    _currLabelEffect = LabelEffect::NORMAL;
    if (_fontAtlas)
        updateShaderProgram();
    _contentDirty = true;
    _shadowEnabled = false;
    if (_shadowNode) {
        Node::removeChild(_shadowNode, true);
        _shadowNode = nullptr;
    }
}

// Picks the program for the effect. A glow without a distance field has no key, so the current
// program stays.
void Label::updateShaderProgram()
{
    const char* key = nullptr;
    bool effectUniform = false;
    switch (_currLabelEffect) {
    case LabelEffect::NORMAL:
        key = _useDistanceField ? "ShaderLabelDFNormal"
              : _useA8Shader    ? "ShaderLabelNormal"
                                : "ShaderPositionTextureColor";
        break;
    case LabelEffect::OUTLINE:
        key = "ShaderLabelOutline";
        effectUniform = true;
        break;
    case LabelEffect::GLOW:
        if (_useDistanceField) {
            key = "ShaderLabelDFGlow";
            effectUniform = true;
        }
        break;
    default:
        return;
    }
    if (key)
        if (GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(key))
            setGLProgramState(state);
    GLProgram* program = getGLProgram();
    if (!program)
        return;
    // The effect colour location is looked up only for programs that have it; the text colour
    // location is looked up for every program.
    if (effectUniform)
        _uniformEffectColor = program->getUniformLocation("u_effectColor");
    _uniformTextColor = program->getUniformLocation("u_textColor");
}

void Label::setBlendFunc(const BlendFunc& blendFunc)
{
    _blendFunc = blendFunc;
    // The dirty flag keeps this function in effect when setFontAtlas later picks a default for a
    // new page type.
    _blendFuncDirty = true;
    if (_textSprite) {
        _textSprite->setBlendFunc(blendFunc);
        if (_shadowNode)
            _shadowNode->setBlendFunc(blendFunc);
    }
}

void Label::setOpacityModifyRGB(bool modify)
{
    _opacityModifyRGB = modify;
    for (Node* child : _children)
        child->setOpacityModifyRGB(modify);
    if (_reusedLetter)
        _reusedLetter->setOpacityModifyRGB(true);
    updateColor();
}

void Label::updateDisplayedColor(const Color3B& parentColor)
{
    // Real colour times the parent's, scaled back to 0–255. For example, real 200 under parent 128
    // gives 100.
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_textSprite) {
        _textSprite->updateDisplayedColor(_displayedColor);
        if (_shadowNode)
            _shadowNode->updateDisplayedColor(_displayedColor);
    }
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity)
{
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_textSprite) {
        _textSprite->updateDisplayedOpacity(_displayedOpacity);
        if (_shadowNode)
            _shadowNode->updateDisplayedOpacity(_displayedOpacity);
    }
}

void Label::updateColor()
{
    if (!_textureAtlas)
        return;
    // Every vertex of every quad gets the colour directly, so tinting needs no new layout. With
    // premultiplied pages the RGB is scaled by opacity: 255 at opacity 128 becomes 128.
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_opacityModifyRGB) {
        color.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        color.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        color.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    for (SpriteBatchNode* batch : _batchNodes) {
        TextureAtlas* atlas = batch->getTextureAtlas();
        if (!atlas || atlas->getTotalQuads() == 0)
            continue;
        TexturedQuad* quads = atlas->getQuads();
        for (ptrdiff_t i = 0, n = atlas->getTotalQuads(); i < n; ++i)
            quads[i].tl.color = quads[i].bl.color = quads[i].tr.color = quads[i].br.color = color;
    }
}

// Scale of distance-field labels: callers see the scale they set.

void Label::setScale(float scale) { Node::setScale(_useDistanceField ? scale * _fontScale : scale); }

// With _fontScale 0.5, setScaleX(2) stores 1.0 on the node, and getScaleX reads it back as 2.
void Label::setScaleX(float scaleX) { Node::setScaleX(_useDistanceField ? scaleX * _fontScale : scaleX); }

void Label::setScaleY(float scaleY) { Node::setScaleY(_useDistanceField ? scaleY * _fontScale : scaleY); }

float Label::getScaleX() const { return _useDistanceField ? _scaleX / _fontScale : _scaleX; }

float Label::getScaleY() const { return _useDistanceField ? _scaleY / _fontScale : _scaleY; }

// Children: the label manages its own.

void Label::addChild(Node*, int, int) {}

// Children by name join page 0's batch node, which needs the label's texture atlas.
void Label::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (!_textureAtlas) {
        log("Label: children join a label's glyph atlas, and this label has none");
        return;
    }
    SpriteBatchNode::addChild(child, localZOrder, name);
}

void Label::removeChild(Node* child, bool cleanup)
{
    if (!child || child->getParent() != this)
        return;
    // A removed page node shifts the position of every later page, so all pages are dropped and
    // the text is laid out again at the next update.
    if (child != this && std::find(_batchNodes.begin() + 1, _batchNodes.end(), child) != _batchNodes.end()) {
        // Page numbers are batch-node positions: with one gone, all pages are made again.
        dropPages();
        _contentDirty = true;
        return;
    }
    // These pointers are cleared so that drawing and updateContent do not touch a sprite that is
    // gone.
    if (child == _textSprite)
        _textSprite = nullptr;
    if (child == _shadowNode)
        _shadowNode = nullptr;
    auto* sprite = dynamic_cast<Sprite*>(child);
    // A removed letter is unbound from the label's batch, and the content is marked dirty so its
    // quad is rebuilt.
    if (sprite && sprite->getBatchNode() == this) {
        _descendants.erase(std::remove(_descendants.begin(), _descendants.end(), sprite), _descendants.end());
        sprite->setBatchNode(nullptr);
        _contentDirty = true;
    }
    Node::removeChild(child, cleanup);
}

void Label::removeAllChildrenWithCleanup(bool cleanup)
{
    // Each letter is unbound before removal, so no sprite still points at the label's atlas.
    for (Sprite* sprite : _descendants)
        sprite->setBatchNode(nullptr);
    _descendants.clear();
    Node::removeAllChildrenWithCleanup(cleanup);
    _textSprite = nullptr;
    _shadowNode = nullptr;
    // Only the label's own page is left, and its quads are cleared to match.
    _batchNodes.assign(1, this);
    if (_textureAtlas)
        _textureAtlas->removeAllQuads();
    _limitShowCount = 0;
    _contentDirty = true;
}

// Drawing

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Empty text draws nothing, not even a shadow.
    if (!_visible || _originalUTF8String.empty())
        return;
    if (_systemFontDirty)
        updateFont();
    if (_contentDirty)
        updateContent();

    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // The shadow transform is refreshed when the shadow changes or the node moves or resizes. The
    // offset is applied in parent space, so the label's own scale does not stretch it.
    if (_shadowEnabled && _shadowBlurRadius <= 0 &&
        (_shadowDirty || (flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY)))) {
        // The node's transform with the position moved by the offset, in parent space.
        Mat4 offset;
        Mat4::createTranslation(_shadowOffset.width, _shadowOffset.height, 0.0f, &offset);
        Mat4 moved;
        Mat4::multiply(offset, getNodeToParentTransform(), &moved);
        Mat4::multiply(parentTransform, moved, &_shadowTransform);
        _shadowDirty = false;
    }

    Director* director = Director::getInstance();
    // The model-view matrix is pushed so the sprites and command queued below see this node's
    // transform.
    director->pushMatrix(Director::MatrixStackType::MODELVIEW, _modelViewTransform);
    if (_textSprite)
        drawTextSprite(renderer, flags);
    else
        draw(renderer, _modelViewTransform, flags);
    director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void Label::drawTextSprite(Renderer* renderer, uint32_t flags)
{
    // Only a changed fill renders again; the platform draws its fill opaque, so alpha is not
    // part of the comparison.
    if (Color3B(_textColor.r, _textColor.g, _textColor.b) != _renderedTextColor) {
        // A new fill needs a new platform texture. If that fails there is nothing to draw.
        updateContent();
        if (!_textSprite)
            return;
    }
    // The shadow sprite reuses the text texture, tinted and offset, and is added only once.
    if (_shadowEnabled && !_shadowNode) {
        _shadowNode = Sprite::createWithTexture(_textSprite->getTexture());
        if (_shadowNode) {
            if (_blendFuncDirty)
                _shadowNode->setBlendFunc(_blendFunc);
            _shadowNode->setAnchorPoint(Vec2::ZERO);
            _shadowNode->setColor(_shadowColor);
            _shadowNode->setOpacity(static_cast<uint8_t>(_shadowOpacity * 255.0f));
            _shadowNode->setPosition(Vec2(_shadowOffset.width, _shadowOffset.height));
            Node::addChild(_shadowNode, 0);
            _shadowNode->updateDisplayedColor(_displayedColor);
            _shadowNode->updateDisplayedOpacity(_displayedOpacity);
        }
    }
    // The shadow is visited first, so it is drawn under the text.
    if (_shadowNode)
        _shadowNode->visit(renderer, _modelViewTransform, flags);
    _textSprite->visit(renderer, _modelViewTransform, flags);
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // A label without glyphs (no atlas yet, or a platform text that could not be drawn) has
    // nothing to queue.
    if (!_fontAtlas || !_textureAtlas || !getGLProgram())
        return;
    // Visibility is tested again only when the transform changed; otherwise the last answer
    // stands.
    if (flags & FLAGS_TRANSFORM_DIRTY)
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    if (!_insideBounds)
        return;
    _drawTransform = transform;
    _drawFlags = flags;
    // The command draws at the label's global Z order and runs onDraw with the values stored just
    // above.
    _customCommand.init(_globalZOrder);
    renderer->addCommand(&_customCommand);
}

void Label::onDraw(const Mat4& transform, bool)
{
    // Nothing is drawn when only page 0 exists and it is empty.
    if (!_textureAtlas || (_batchNodes.size() == 1 && _textureAtlas->getTotalQuads() == 0))
        return;
    GLProgram* program = getGLProgram();
    if (!program)
        return;
    program->use();
    GLStateCache::blendFunc(_blendFunc.src, _blendFunc.dst);

    // TrueType pages hold coverage, and the shader colours it with this uniform.
    if (_currentLabelType == LabelType::TTF)
        program->setUniformLocationWith4f(_uniformTextColor, _textColorF.r, _textColorF.g, _textColorF.b,
                                          _textColorF.a);
    if (_currLabelEffect == LabelEffect::OUTLINE || _currLabelEffect == LabelEffect::GLOW)
        program->setUniformLocationWith4f(_uniformEffectColor, _effectColorF.r, _effectColorF.g, _effectColorF.b,
                                          _effectColorF.a);

    // Shadow pass: the displayed opacity and colour are swapped for the shadow's for one draw and
    // then restored. For example, shadow opacity 0.5 and displayed opacity 200 give 100.
    if (_shadowEnabled && _shadowBlurRadius <= 0) {
        const uint8_t opacity = _displayedOpacity;
        const Color3B color = _realColor;
        _displayedOpacity = static_cast<uint8_t>(_shadowOpacity * opacity);
        setColor(_shadowColor);
        program->setUniformsForBuiltins(_shadowTransform);
        for (Node* child : _children)
            child->updateTransform();
        for (SpriteBatchNode* batch : _batchNodes)
            batch->getTextureAtlas()->drawQuads();
        _displayedOpacity = opacity;
        setColor(color);
    }

    // Main pass: only letter sprites refresh their quads before every page is drawn with the
    // label's own transform.
    program->setUniformsForBuiltins(transform);
    for (Node* child : _children)
        if (isLetterSprite(child))
            child->updateTransform();
    for (SpriteBatchNode* batch : _batchNodes)
        batch->getTextureAtlas()->drawQuads();
}

} // namespace kiln
