/*
 * Wraps one platform-font Label as this node's child and forwards text, font, blend and flip
 * settings to it. A text change marks the content stale. visit, or getContentSize at any time,
 * copies the inner label's size onto the node.
 */
#include "kiln/scene/text/LabelTTF.h"

#include "kiln/core/StringUtils.h"
#include "kiln/scene/text/Label.h"

namespace kiln {

LabelTTF::LabelTTF()
{
    // Held by the node as well as by the child list: every method reaches it, even after someone
    // took the node's children away.
    _renderLabel = Label::create();
    _renderLabel->retain();
    // The inner label's bottom-left sits on this node's origin, so a scale of -1 mirrors it about
    // that corner.
    _renderLabel->setAnchorPoint(Vec2::ZERO);
    addChild(_renderLabel);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _contentDirty = false;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
}

// Balances the retain taken in the constructor.
LabelTTF::~LabelTTF() { _renderLabel->release(); }

LabelTTF* LabelTTF::create(const std::string& text, const std::string& fontName, float fontSize, const Size& dimensions,
                           TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    auto* label = new LabelTTF();
    // initWithString always returns true, so create never returns null.
    label->initWithString(text, fontName, fontSize, dimensions, hAlignment, vAlignment);
    label->autorelease();
    return label;
}

bool LabelTTF::initWithString(const std::string& text, const std::string& fontName, float fontSize,
                              const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    // Negative or non-finite sides mean no box.
    auto side = [](float value) { return value >= 1.0f && value < 4294967296.0f ? static_cast<unsigned>(value) : 0u; };
    _renderLabel->setString(text);
    _renderLabel->setSystemFontSize(fontSize);
    // Fractions are cut toward zero: 100.7 gives 100 and 0.5 gives 0. NaN fails both comparisons
    // and gives 0, and the upper bound keeps the cast within unsigned.
    _renderLabel->setDimensions(side(dimensions.width), side(dimensions.height));
    _renderLabel->setAlignment(hAlignment, vAlignment);
    _renderLabel->setSystemFontName(fontName);
    // Marked so that the next visit copies the new text's size.
    _contentDirty = true;
    return true;
}

void LabelTTF::setString(const std::string& text)
{
    _renderLabel->setString(text);
    _contentDirty = true;
}

const std::string& LabelTTF::getString() const { return _renderLabel->getString(); }

void LabelTTF::setBlendFunc(const BlendFunc& blendFunc) { _renderLabel->setBlendFunc(blendFunc); }

const BlendFunc& LabelTTF::getBlendFunc() const { return _renderLabel->getBlendFunc(); }

// Sets the inner label's whole x scale, replacing any other x scale given to it.
void LabelTTF::setFlippedX(bool flippedX) { _renderLabel->setScaleX(flippedX ? -1.0f : 1.0f); }

void LabelTTF::setFlippedY(bool flippedY) { _renderLabel->setScaleY(flippedY ? -1.0f : 1.0f); }

std::string LabelTTF::getDescription() const
{
    return StringUtils::format(
        "<LabelTTF | FontName = %s, FontSize = %f, Label = '%s'>", _renderLabel->getSystemFontName().c_str(),
        static_cast<double>(_renderLabel->getSystemFontSize()), _renderLabel->getString().c_str());
}

const Size& LabelTTF::getContentSize() const
{
    // Refreshed on every call, not only when dirty, so callers between a change and the next visit
    // still get the rendered size.
    const_cast<LabelTTF*>(this)->setContentSize(_renderLabel->getContentSize());
    return _contentSize;
}

Rect LabelTTF::getBoundingBox() const { return _renderLabel->getBoundingBox(); }

void LabelTTF::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (_contentDirty) {
        // Copied before the base visit so that it works with the size of the current text.
        setContentSize(_renderLabel->getContentSize());
        _contentDirty = false;
    }
    Node::visit(renderer, parentTransform, parentFlags);
}

} // namespace kiln
