// A short string of single-byte characters in a fixed-pitch font drawn from a grid of equal cells
// in one texture: cell n shows the character whose code is the start character plus n, cells
// running left to right, then top to bottom. One quad of the atlas node per character.
#pragma once

#include "kiln/scene/sprites/AtlasNode.h"
#include "kiln/scene/text/LabelProtocol.h"

#include <string>

namespace kiln {

class LabelAtlas : public AtlasNode, public LabelProtocol {
public:
    // An empty label atlas; initialise it with initWithString.
    static LabelAtlas* create();
    // Null when initWithString fails.
    static LabelAtlas* create(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                              int startCharMap);

    // False for a null texture or a cell side of 0 or less.
    bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    void setString(const std::string& text) override;
    const std::string& getString() const override { return _string; }

    std::string getDescription() const override;
    void updateAtlasValues() override;
    void updateColor() override;

protected:
    LabelAtlas() = default;

    std::string _string;
    int _mapStartChar = 0;
    bool _fullReported = false; // the atlas's limit has been logged for this label
};

} // namespace kiln
