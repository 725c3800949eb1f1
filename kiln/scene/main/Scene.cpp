/*
 * Makes a scene sized to the director's window when initialised, anchored at its centre yet placed
 * by its lower-left corner.
 */
#include "kiln/scene/main/Scene.h"

#include "kiln/core/StringUtils.h"
#include "kiln/scene/main/Director.h"

namespace kiln {

Scene::Scene()
{
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scene* Scene::create()
{
    Scene* scene = new Scene();
    // A failed init frees the scene directly, since it is not yet autoreleased.
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool Scene::init()
{
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

std::string Scene::getDescription() const { return StringUtils::format("<Scene | tag = %d>", _tag); }

} // namespace kiln
