/*
 * Draws label text into premultiplied RGBA bitmaps through the host text API, and passes
 * accelerometer settings to the shared dispatcher. getTextureDataForText finds the font, falling
 * back to the system font, and turns the definition's dimensions into whole-pixel constraints. It
 * measures the text with calculateStringSize and sizes the bitmap from the constraint, the text
 * and any stroke margin. A bitmap larger than kMaxTextBitmapSide or the configured maximum texture
 * size is refused. The optional stroke pass is drawn before the fill pass into a zeroed buffer,
 * and width, height and premultiplied are set only on success.
 */
#include "kiln/platform/ios/Device.h"

#include "host/TextBitmap.h"
#include "kiln/core/Configuration.h"
#include "kiln/platform/ios/KLAccelerometerDispatcher.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kiln {

namespace {

// The width or height bound given to the host when a constraint side is 0 or less.
constexpr double kNoLimit = 2147483647.0;

// "fonts/ceriph 07_55.ttf" asks for "ceriph 07_55".
std::string bareFontName(const std::string& name)
{
    const size_t slash = name.find_last_of('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    // The dot > 0 test keeps a name that starts with a dot, such as ".ttf", whole instead of
    // emptying it.
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    return base;
}

// A dimension of the definition as a whole number of pixels: negative and NaN give 0, anything
// beyond the largest bitmap gives -1.
long constraintSide(float value)
{
    // Written as a negation so that NaN, for which every comparison is false, gives 0 along with
    // negatives.
    if (!(value > 0.0f))
        return 0;
    // The limit is one above the maximum side: 32767.9 still truncates to 32767, while 32768 gives
    // -1.
    if (value >= float(Device::kMaxTextBitmapSide) + 1.0f)
        return -1;
    return long(value);
}

} // namespace

Size Device::calculateStringSize(const std::string& text, const host::TextFont* font, const Size& constraint)
{
    const double maxWidth = constraint.width > 0.0f ? double(constraint.width) : kNoLimit;
    const double maxHeight = constraint.height > 0.0f ? double(constraint.height) : kNoLimit;
    const host::TextExtent extent = host::sizeWithFont(text.c_str(), font, maxWidth, maxHeight);
    return Size(float(std::ceil(extent.width)), float(std::ceil(extent.height)));
}

Data Device::getTextureDataForText(const char* text, const FontDefinition& definition, int alignment, int& width,
                                   int& height, bool& premultiplied)
{
    Data result;
    // For null or empty text, the output references are left as they were.
    if (!text || !*text)
        return result;

    const std::string name = bareFontName(definition.fontName);
    const float fontSize = float(definition.fontSize);
    const host::TextFont* font = host::fontWithName(name, fontSize);
    if (!font)
        font = host::systemFontOfSize(fontSize);
    if (!font)
        return result;

    const long constraintWidth = constraintSide(definition.dimensions.width);
    const long constraintHeight = constraintSide(definition.dimensions.height);
    // Oversized dimensions are refused before any measuring. A side of 0 passes on and becomes the
    // unlimited bound inside calculateStringSize.
    if (constraintWidth < 0 || constraintHeight < 0)
        return result;
    const Size textSize = calculateStringSize(text, font, Size(float(constraintWidth), float(constraintHeight)));
    // The negated comparisons also refuse a NaN measurement.
    if (!(textSize.width <= float(kMaxTextBitmapSide)) || !(textSize.height <= float(kMaxTextBitmapSide)))
        return result;
    const long textWidth = long(textSize.width);
    const long textHeight = long(textSize.height);

    // For example, alignment 0x31 gives vertical 3 (centre) and horizontal 1 (left).
    const int vertical = (alignment >> 4) & 0x0F;
    const int horizontal = alignment & 0x0F;
    long startY = 0;
    // Text is moved down only when the constraint leaves spare height: with constraint 100 and
    // text 40, centre gives startY 30 and bottom gives 60, while top or any other value keeps 0.
    if (constraintHeight > textHeight) {
        if (vertical == 3)
            startY = (constraintHeight - textHeight) / 2;
        else if (vertical == 2)
            startY = constraintHeight - textHeight;
    }

    // Each side is the larger of constraint and text. A 0 constraint means the text's own size, so
    // a 0-width constraint with 57-pixel text gives 57.
    long bitmapWidth = constraintWidth != 0 && constraintWidth > textWidth ? constraintWidth : textWidth;
    long bitmapHeight = constraintHeight != 0 && constraintHeight > textHeight ? constraintHeight : textHeight;
    const bool stroked = definition.stroke.strokeEnabled && definition.stroke.strokeSize > 0.0f;
    long margin = 0;
    if (stroked) {
        // The stroke size is checked before ceil and the long conversion so that a huge or NaN
        // size is refused.
        if (!(definition.stroke.strokeSize <= float(kMaxTextBitmapSide)))
            return result;
        // The margin is added on both sides: stroke size 2.5 gives a margin of 3, making the
        // bitmap 6 pixels wider and 6 taller.
        margin = long(std::ceil(definition.stroke.strokeSize));
        bitmapWidth += 2 * margin;
        bitmapHeight += 2 * margin;
    }
    long maxSide = kMaxTextBitmapSide;
    const int maxTexture = Configuration::getInstance()->getMaxTextureSize();
    // A maximum texture size of 0 or less is ignored, which leaves the 32767 cap.
    if (maxTexture > 0 && maxTexture < maxSide)
        maxSide = maxTexture;
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || bitmapWidth > maxSide || bitmapHeight > maxSide)
        return result;

    const size_t bytes = size_t(bitmapWidth) * size_t(bitmapHeight) * 4;
    // calloc zeroes the buffer, so pixels that neither pass draws stay fully transparent.
    auto* pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (!pixels)
        return result;

    host::TextCanvas canvas;
    canvas.pixels = pixels;
    canvas.width = int(bitmapWidth);
    canvas.height = int(bitmapHeight);
    canvas.originY = int(margin);
    // Horizontal 2 is right and 3 is centre; every other value, including 1, is left.
    const host::TextAlignment align = horizontal == 2   ? host::TextAlignment::Right
                                      : horizontal == 3 ? host::TextAlignment::Center
                                                        : host::TextAlignment::Left;
    const double rectWidth = double(bitmapWidth);
    const double rectHeight = double(bitmapHeight);
    // The stroke is drawn first so that the fill pass lies on top of it.
    if (stroked) {
        host::TextPaint stroke;
        stroke.red = definition.stroke.strokeColor.r / 255.0f;
        stroke.green = definition.stroke.strokeColor.g / 255.0f;
        stroke.blue = definition.stroke.strokeColor.b / 255.0f;
        stroke.strokeWidth = definition.stroke.strokeSize;
        host::drawTextInRect(canvas, text, font, 0.0, double(startY), rectWidth, rectHeight, align, stroke);
    }
    host::TextPaint fill;
    fill.red = definition.fontFillColor.r / 255.0f;
    fill.green = definition.fontFillColor.g / 255.0f;
    fill.blue = definition.fontFillColor.b / 255.0f;
    host::drawTextInRect(canvas, text, font, 0.0, double(startY), rectWidth, rectHeight, align, fill);

    result.fastSet(pixels, int64_t(bytes));
    width = int(bitmapWidth);
    height = int(bitmapHeight);
    premultiplied = true;
    return result;
}

void Device::setAccelerometerEnabled(bool isEnabled)
{
    // The dispatcher is created the first time either accelerometer setting is used.
    KLAccelerometerDispatcher::sharedAccelerometerDispather()->setAccelerometerEnabled(isEnabled);
}

void Device::setAccelerometerInterval(float interval)
{
    KLAccelerometerDispatcher::sharedAccelerometerDispather()->setAccelerometerInterval(interval);
}

} // namespace kiln
