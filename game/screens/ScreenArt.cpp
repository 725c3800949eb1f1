/*
 * Every sprite passes through one check that logs with the screen's name and the asset's name,
 * then returns null on failure. loadSheet pairs a texture batch with its frame list, so frames
 * later requested by name through frame() can come from the sprite-frame cache.
 */
#include "game/screens/ScreenArt.h"

#include "kiln/core/Log.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteBatchNode.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"

#include <cstdio>
#include <string>

namespace {

kiln::Sprite* checked(kiln::Sprite* sprite, const char* screen, const char* what, const char* name)
{
    if (!sprite) {
        kiln::log("%s: %s %s is missing", screen, what, name);
        return nullptr;
    }
    const kiln::Size size = sprite->getContentSize();
    // The negated comparisons reject NaN sizes as well as zero or negative ones, because any
    // comparison with NaN is false.
    if (!(size.width > 0.0f) || !(size.height > 0.0f)) {
        kiln::log("%s: %s %s has no area (%g x %g)", screen, what, name, double(size.width), double(size.height));
        return nullptr;
    }
    return sprite;
}

} // namespace

namespace ScreenArt {

kiln::Sprite* picture(const char* screen, const char* file)
{
    return checked(kiln::Sprite::createWithFile(file), screen, "picture", file);
}

kiln::Sprite* frame(const char* screen, const char* frameName)
{
    return checked(kiln::Sprite::createWithSpriteFrameName(frameName), screen, "frame", frameName);
}

bool loadSheet(kiln::Node* holder, const char* name, const char* texturePattern)
{
    char texture[256];
    // The pattern must take exactly one %s. For example, "main0" with "%s.pvr.gz" gives
    // "main0.pvr.gz". A result longer than 255 characters is cut off, and the text is still
    // null-terminated.
    std::snprintf(texture, sizeof texture, texturePattern, name);
    kiln::SpriteBatchNode* batch = kiln::SpriteBatchNode::createWithFile(texture, 29);
    if (!batch)
        return false;
    holder->addChild(batch);
    // The frame list is added only after the texture loaded, so a failed texture leaves the frame
    // cache untouched.
    kiln::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(std::string(name) + ".plist");
    return true;
}

} // namespace ScreenArt
