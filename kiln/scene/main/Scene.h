// The root of a displayed tree: the director runs one scene at a time.
#pragma once

#include "kiln/scene/main/Node.h"

namespace kiln {

class Scene : public Node {
public:
    // A scene the size of the window, autoreleased.
    static Scene* create();

    bool init() override;
    Scene* getScene() const override { return const_cast<Scene*>(this); }
    std::string getDescription() const override;

    // A transition answers the scene it hands the stage to; any other scene answers null. The
    // director uses it to tell the enter and exit calls a transition makes itself.
    virtual Scene* getTransitionInScene() const { return nullptr; }

protected:
    Scene();
};

} // namespace kiln
