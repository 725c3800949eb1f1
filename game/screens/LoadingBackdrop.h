// The factory-floor backdrop shared by the level selector and the loading screen: a colour layer, the
// background and floor scaled to the window's width and closed up against each other, two boxes in
// the bottom corners, and the spinning wheel.
#pragma once

namespace kiln {
class Node;
class Sprite;
} // namespace kiln

namespace LoadingBackdrop {

// Adds the colour layer, background, floor and boxes to screen for a window of w x h points. False
// (logged with screen's name) when a picture is missing or empty: the backdrop stops there.
bool build(kiln::Node* screen, const char* screenName, float w, float h);
// Adds the wheel at the window's centre, turning once every 2.5 s for ever; null when its picture
// is missing or empty.
kiln::Sprite* addSpinner(kiln::Node* screen, const char* screenName, float w, float h);

} // namespace LoadingBackdrop
