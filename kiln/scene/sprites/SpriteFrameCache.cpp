/*
 * Fills a process-wide cache of sprite frames from sheet property lists and answers lookups by
 * frame name or alias. addSpriteFramesWithFile reads the file, checks the format and texture name,
 * and loads the texture through the director's texture cache. It then passes the dictionary to
 * addSpriteFramesWithDictionary, which builds one frame per entry according to the format. Frames
 * live in a name map and aliases in a map from alias to frame name, while a set of sheet names
 * stops a sheet from being read twice.
 */
#include "kiln/scene/sprites/SpriteFrameCache.h"

#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"
#include "kiln/core/StringUtils.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/main/Director.h"

#include <cstdlib>

namespace kiln {

namespace {

constexpr size_t kInitialRoom = 20;

// Missing keys yield one shared default Value that lives for the whole program, so returning a
// reference to it stays valid.
const Value& valueFor(const ValueMap& map, const char* key)
{
    static const Value none;
    auto it = map.find(key);
    return it == map.end() ? none : it->second;
}

const ValueMap* mapFor(const ValueMap& map, const char* key)
{
    const Value& v = valueFor(map, key);
    return v.getType() == Value::Type::MAP ? &v.asValueMap() : nullptr;
}

std::string stringFor(const ValueMap& map, const char* key)
{
    const Value& v = valueFor(map, key);
    return v.getType() == Value::Type::STRING ? v.asString() : std::string();
}

// The sheet name with its extension (in the last path component) replaced by ".png", or ".png"
// appended when it has none.
std::string defaultTextureName(const std::string& plist)
{
    // Example: "ui/hero.plist" gives "ui/hero.png"; in "ui.v2/hero" the only dot lies before the
    // last slash, so it gives "ui.v2/hero.png".
    const size_t slash = plist.rfind('/');
    const size_t dot = plist.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return plist + ".png";
    return plist.substr(0, dot) + ".png";
}

} // namespace

SpriteFrameCache* SpriteFrameCache::s_sharedSpriteFrameCache = nullptr;

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    if (!s_sharedSpriteFrameCache)
        s_sharedSpriteFrameCache = new SpriteFrameCache();
    return s_sharedSpriteFrameCache;
}

void SpriteFrameCache::destroyInstance()
{
    SpriteFrameCache* cache = s_sharedSpriteFrameCache;
    // The pointer is cleared before the release, so a later getInstance call builds a fresh cache
    // instead of returning the released one.
    s_sharedSpriteFrameCache = nullptr;
    if (cache)
        cache->release();
}

SpriteFrameCache::SpriteFrameCache() : _spriteFrames(kInitialRoom) { _spriteFramesAliases.reserve(kInitialRoom); }

SpriteFrameCache::~SpriteFrameCache() = default;

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist)
{
    // A sheet that was read successfully is skipped outright, without touching the file system.
    if (_loadedFileNames.count(plist))
        return;

    // Faults are named by the path read, as the file layer names a file it cannot read or parse (where
    // something else stands in the sheet's place, that place): a sheet is reported once, by whichever
    // layer finds its fault first.
    FileUtils* files = FileUtils::getInstance();
    const std::string path = files->fullPathForReading(plist);
    const ValueMap dictionary = files->getValueMapFromFile(path);
    const ValueMap* frames = mapFor(dictionary, "frames");
    if (!frames || frames->empty()) {
        logAssetFault(path.c_str(), "a sheet with no frames");
        return;
    }
    // Only a "metadata" value that is a dictionary is checked here; a value of any other kind
    // passes on to addSpriteFramesWithDictionary, which refuses it.
    if (const ValueMap* metadata = mapFor(dictionary, "metadata")) {
        const int format = valueFor(*metadata, "format").asInt();
        if (format < 0 || format > 3) {
            logAssetFault(path.c_str(), ("a sheet of format " + std::to_string(format) + ", which is refused").c_str());
            return;
        }
    }

    std::string texturePath;
    if (const ValueMap* metadata = mapFor(dictionary, "metadata")) {
        const std::string textureName = stringFor(*metadata, "textureFileName");
        if (!textureName.empty()) {
            // The name must pass isConfinedRelativeName before it is joined to the sheet's folder;
            // otherwise the whole sheet is refused.
            if (!FileUtils::isConfinedRelativeName(textureName)) {
                log("SpriteFrameCache: %s names a texture outside its folder: %s", plist.c_str(), textureName.c_str());
                return;
            }
            texturePath = files->fullPathFromRelativeFile(textureName, plist);
        }
    }
    // Without a usable textureFileName, the default is derived from the sheet name as given, not
    // from the resolved path.
    if (texturePath.empty())
        texturePath = defaultTextureName(plist);

    TextureCache* textures = Director::getInstance()->getTextureCache();
    Texture2D* texture = textures ? textures->addImage(texturePath) : nullptr;
    // A texture that does not load leaves the sheet unrecorded and adds no frames, so a later call
    // tries the sheet again.
    if (!texture)
        return;

    addSpriteFramesWithDictionary(dictionary, texture);
    // The sheet is recorded only after its frames are added, so isSpriteFramesWithFileLoaded never
    // reports a sheet that stopped earlier.
    _loadedFileNames.insert(plist);
}

void SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture)
{
    const ValueMap* frames = mapFor(dictionary, "frames");
    if (!frames) {
        log("SpriteFrameCache: the sheet has no \"frames\" dictionary");
        return;
    }
    int format = 0;
    if (dictionary.count("metadata")) {
        const ValueMap* metadata = mapFor(dictionary, "metadata");
        if (!metadata) {
            log("SpriteFrameCache: the sheet's \"metadata\" is not a dictionary");
            return;
        }
        format = valueFor(*metadata, "format").asInt();
    }
    if (format < 0 || format > 3) {
        log("SpriteFrameCache: unsupported sheet format %d", format);
        return;
    }

    for (const auto& entry : *frames) {
        const std::string& name = entry.first;
        // The first sheet to supply a name keeps it; later entries with that name are skipped
        // before any parsing.
        if (_spriteFrames.at(name))
            continue;
        if (entry.second.getType() != Value::Type::MAP) {
            log("SpriteFrameCache: frame %s is not a dictionary", name.c_str());
            continue;
        }
        const ValueMap& f = entry.second.asValueMap();

        Rect rect;
        bool rotated = false;
        Vec2 offset;
        Size sourceSize;
        switch (format) {
        case 0:
            rect = Rect(valueFor(f, "x").asFloat(), valueFor(f, "y").asFloat(), valueFor(f, "width").asFloat(),
                        valueFor(f, "height").asFloat());
            offset = Vec2(valueFor(f, "offsetX").asFloat(), valueFor(f, "offsetY").asFloat());
            // Original sizes go through llabs, so a stored -64 becomes 64.
            sourceSize = Size(static_cast<float>(std::llabs(valueFor(f, "originalWidth").asInt())),
                              static_cast<float>(std::llabs(valueFor(f, "originalHeight").asInt())));
            break;
        case 1:
        case 2:
            rect = rectFromString(stringFor(f, "frame"));
            // Format 1 has no rotation field, so its frames are never rotated.
            rotated = format == 2 && valueFor(f, "rotated").asBool();
            offset = vec2FromString(stringFor(f, "offset"));
            sourceSize = sizeFromString(stringFor(f, "sourceSize"));
            break;
        default: {
            const Rect textureRect = rectFromString(stringFor(f, "textureRect"));
            // The rect takes its origin from textureRect but its size from spriteSize.
            rect = Rect(textureRect.origin, sizeFromString(stringFor(f, "spriteSize")));
            rotated = valueFor(f, "textureRotated").asBool();
            offset = vec2FromString(stringFor(f, "spriteOffset"));
            sourceSize = sizeFromString(stringFor(f, "spriteSourceSize"));

            const Value& aliases = valueFor(f, "aliases");
            if (aliases.getType() == Value::Type::VECTOR) {
                // Each alias maps to the frame name, not to the frame; an alias that is already
                // present is overwritten by the later frame naming it.
                for (const Value& alias : aliases.asValueVector()) {
                    if (alias.getType() == Value::Type::STRING)
                        _spriteFramesAliases[alias.asString()] = Value(name);
                    else
                        log("SpriteFrameCache: an alias of %s is not a string", name.c_str());
                }
            } else if (!aliases.isNull()) {
                log("SpriteFrameCache: the aliases of %s are not an array", name.c_str());
            }
            break;
        }
        }

        _spriteFrames.insert(name, SpriteFrame::createWithTexture(texture, rect, rotated, offset, sourceSize));
    }
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const
{
    // A real frame name takes precedence over an alias with the same spelling.
    if (SpriteFrame* frame = _spriteFrames.at(name))
        return frame;
    auto alias = _spriteFramesAliases.find(name);
    if (alias == _spriteFramesAliases.end() || alias->second.getType() != Value::Type::STRING)
        return nullptr;
    const std::string target = alias->second.asString();
    // An alias resolves one step only; a target name with no cached frame gives null.
    return target.empty() ? nullptr : _spriteFrames.at(target);
}

} // namespace kiln
