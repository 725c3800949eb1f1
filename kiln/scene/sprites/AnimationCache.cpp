/*
 * Holds the one shared cache, which is created on the first request.
 */
#include "kiln/scene/sprites/AnimationCache.h"

namespace kiln {

AnimationCache* AnimationCache::s_sharedAnimationCache = nullptr;

AnimationCache* AnimationCache::getInstance()
{
    if (!s_sharedAnimationCache)
        s_sharedAnimationCache = new AnimationCache();
    return s_sharedAnimationCache;
}

void AnimationCache::destroyInstance()
{
    AnimationCache* cache = s_sharedAnimationCache;
    // The pointer is cleared before the release, so a later getInstance creates a new cache.
    s_sharedAnimationCache = nullptr;
    if (cache)
        cache->release();
}

} // namespace kiln
