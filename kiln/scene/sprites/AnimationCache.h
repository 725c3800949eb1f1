// Animations by name.
#pragma once

#include "kiln/core/Map.h"
#include "kiln/core/Ref.h"
#include "kiln/scene/sprites/Animation.h"

#include <string>

namespace kiln {

// Nothing in the engine adds to it; it offers lookup.
class AnimationCache : public Ref {
public:
    static AnimationCache* getInstance();
    static void destroyInstance();

    ~AnimationCache() override = default;

    // Null for a name not stored.
    Animation* getAnimation(const std::string& name) const { return _animations.at(name); }

private:
    AnimationCache() = default;

    Map<std::string, Animation*> _animations;

    static AnimationCache* s_sharedAnimationCache;
};

} // namespace kiln
