// Sprites and sheets for the screens, checked on the way in: a picture or frame that is missing, or
// that has no area, is named in the log and gives null, so that a screen stops its build cleanly
// instead of dereferencing null or scaling and tiling a zero width forever.
#pragma once

namespace kiln {
class Node;
class Sprite;
} // namespace kiln

namespace ScreenArt {

// A sprite of the image file, autoreleased; null when the file is missing, unreadable or empty. The
// log line starts with screen ("MainScene: ...").
kiln::Sprite* picture(const char* screen, const char* file);
// A sprite of the cached sprite frame, autoreleased; null when the frame is missing or has no area.
kiln::Sprite* frame(const char* screen, const char* frameName);
// A sheet as the screens load it: a batch node of texturePattern ("%s.pvr.gz") formatted with name,
// capacity 29, added to holder (it draws nothing), then the frame list "<name>.plist" into the
// sprite-frame cache. False, without a word, when the texture cannot be loaded.
bool loadSheet(kiln::Node* holder, const char* name, const char* texturePattern);

} // namespace ScreenArt
