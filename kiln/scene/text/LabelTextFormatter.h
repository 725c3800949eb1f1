// The layout steps of the atlas labels: letter placement, word wrapping and per-line alignment.
// They work on the label's layout fields in pixels (points times the content scale) with an integer
// pen that starts at the top of the text box.
#pragma once

namespace kiln {

class Label;

class LabelTextFormatter {
public:
    // Places every code unit of the label's text from the font's letter definitions and sets the
    // label's content size. False for an empty text or a font without a line height.
    static bool createStringSprites(Label* label);
    // Rewrites the text with line breaks so that lines fit the wrap width (a word longer than a
    // line stays whole; ideographs break anywhere), recounts the lines and the kernings.
    static bool multilineText(Label* label);
    // Shifts each line for centred or right alignment, from the line's last letter.
    static bool alignText(Label* label);
};

} // namespace kiln
