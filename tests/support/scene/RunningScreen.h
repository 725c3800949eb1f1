// The screen the running scene shows: its first child of the asked type, none during a fade. Links no
// test framework, so benchmarks use it too.
#pragma once

#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Scene.h"

namespace kiln::test {

template <class T>
T* runningScreen()
{
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene)
        return nullptr;
    for (Node* child : scene->getChildren()) {
        if (T* found = dynamic_cast<T*>(child))
            return found;
    }
    return nullptr;
}

} // namespace kiln::test
