// The name-to-frame map filled from sprite-sheet property lists. A sheet is a dictionary with
// "frames" (frame name to frame dictionary) and an optional "metadata" dictionary carrying
// "format" (0 to 3, the layout of the frame dictionaries) and "textureFileName" (relative to the
// sheet's folder; without it the texture is the sheet's name with ".png").
#pragma once

#include "kiln/core/Map.h"
#include "kiln/core/Ref.h"
#include "kiln/core/Value.h"
#include "kiln/scene/sprites/SpriteFrame.h"

#include <string>
#include <unordered_set>

namespace kiln {

class Texture2D;

class SpriteFrameCache : public Ref {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    ~SpriteFrameCache() override;

    // Reads the sheet once its texture loads; a sheet already read is not read again, and a sheet
    // whose texture or frames are missing is not recorded, so a later call tries again.
    void addSpriteFramesWithFile(const std::string& plist);
    // Adds the frames of a sheet dictionary on texture. A name already cached keeps its frame.
    // Entries of the wrong kind are skipped with a log line.
    void addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture);
    // The frame of the name or of the alias; null for neither.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;

    bool isSpriteFramesWithFileLoaded(const std::string& plist) const { return _loadedFileNames.count(plist) != 0; }
    size_t getSpriteFrameCount() const { return _spriteFrames.size(); }
    size_t getAliasCount() const { return _spriteFramesAliases.size(); }

private:
    SpriteFrameCache();

    Map<std::string, SpriteFrame*> _spriteFrames;
    ValueMap _spriteFramesAliases; // alias to a string value holding the frame name
    std::unordered_set<std::string> _loadedFileNames;

    static SpriteFrameCache* s_sharedSpriteFrameCache;
};

} // namespace kiln
