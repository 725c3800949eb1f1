// A text node in a platform font: a plain node that owns one inner Label in platform-font mode and
// forwards to it. Its content size follows the rendered text; colour and opacity cascade down to
// the text.
#pragma once

#include "kiln/render/FontDefinition.h"
#include "kiln/scene/main/BlendProtocol.h"
#include "kiln/scene/main/Node.h"
#include "kiln/scene/text/LabelProtocol.h"

#include <string>

namespace kiln {

class Label;

class LabelTTF : public Node, public LabelProtocol, public BlendProtocol {
public:
    ~LabelTTF() override;

    static LabelTTF* create(const std::string& text, const std::string& fontName, float fontSize,
                            const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::CENTER,
                            TextVAlignment vAlignment = TextVAlignment::TOP);

    bool initWithString(const std::string& text, const std::string& fontName, float fontSize,
                        const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::CENTER,
                        TextVAlignment vAlignment = TextVAlignment::TOP);

    void setString(const std::string& text) override;
    const std::string& getString() const override;
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override;
    // Mirrors the text about the node's left (bottom) edge.
    virtual void setFlippedX(bool flippedX);
    virtual void setFlippedY(bool flippedY);

    Label* getRenderLabel() const { return _renderLabel; }

    std::string getDescription() const override;
    // The rendered text's size (the text is rendered first when it changed).
    const Size& getContentSize() const override;
    // The text's rectangle in this node's own space.
    Rect getBoundingBox() const override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

protected:
    LabelTTF();

    Label* _renderLabel = nullptr; // the only child, retained
    bool _contentDirty = false;
};

} // namespace kiln
