/*
 * Keeps one Texture2D per key in _textures: a resolved full path for file loads, or the caller's
 * string for in-memory images. The synchronous calls decode, upload and store on the calling
 * thread. addImageAsync queues a request for the worker in loadImage, which decodes it into an
 * ImageInfo on a second queue. addImageAsyncCallBack, scheduled while _asyncRefCount is above
 * zero, turns one result a frame into a texture and calls back. The two queues and _needQuit are
 * shared with the worker under _mutex, while _textures and _asyncRefCount stay on the scheduling
 * thread.
 */
#include "kiln/render/TextureCache.h"

#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"
#include "kiln/core/Scheduler.h"
#include "kiln/render/Image.h"
#include "kiln/render/RenderDirector.h"
#include "kiln/render/Texture2D.h"

#include <cstdio>
#include <vector>

namespace kiln {

TextureCache::TextureCache() { _textures.max_load_factor(1.0f); }

TextureCache::~TextureCache()
{
    // A callback that destroyed the cache would return into addImageAsyncCallBack, which still
    // frees the request and writes members afterwards, so this is made fatal at once.
    if (_deliveringCallback)
        fatal("TextureCache: destroyed from inside its own load callback");
    // The worker is joined before the queues are freed, since it pushes into _imageInfoQueue until
    // it leaves its loop.
    waitForQuit();
    if (Scheduler* scheduler = getRenderDirector()->getScheduler())
        scheduler->unschedule(timerSelector(&TextureCache::addImageAsyncCallBack), this);
    // Requests the worker never took and results never delivered are freed here, and their
    // callbacks never run.
    for (AsyncStruct* request : _requestQueue)
        delete request;
    for (ImageInfo* info : _imageInfoQueue) {
        if (info->image)
            info->image->release();
        delete info->asyncStruct;
        delete info;
    }
    for (auto& entry : _textures)
        entry.second->release();
}

Texture2D* TextureCache::lookup(const std::string& key) const
{
    auto it = _textures.find(key);
    return it == _textures.end() ? nullptr : it->second;
}

Texture2D* TextureCache::addImage(const std::string& path)
{
    // Resolving first makes different spellings of one file share a single entry.
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty())
        return nullptr;
    if (Texture2D* texture = lookup(fullPath))
        return texture;

    auto* image = new Image();
    Texture2D* texture = nullptr;
    if (image->initWithImageFile(fullPath)) {
        texture = new Texture2D();
        if (texture->initWithImage(image)) {
            // The reference from new becomes the cache's; the caller gets the same pointer without
            // one of its own.
            _textures[fullPath] = texture;
        } else {
            texture->release();
            texture = nullptr;
        }
    }
    // The image is released on every path, whether or not a texture came from it.
    image->release();
    return texture;
}

Texture2D* TextureCache::addImageWithKey(Image* image, const std::string& key)
{
    if (Texture2D* texture = lookup(key))
        return texture;
    if (!image)
        return nullptr;
    auto* texture = new Texture2D();
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    // The retain is paired with an autorelease, leaving the map with the reference from new, as in
    // addImage.
    _textures[key] = texture;
    texture->retain();
    texture->autorelease();
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const
{
    if (Texture2D* texture = lookup(key))
        return texture;
    // A key that is already a full path hits on the first lookup; a short name needs the resolved
    // path that addImage stores under.
    return lookup(FileUtils::getInstance()->fullPathForFilename(key));
}

void TextureCache::removeTextureForKey(const std::string& key)
{
    auto it = _textures.find(key);
    if (it == _textures.end())
        it = _textures.find(FileUtils::getInstance()->fullPathForFilename(key));
    if (it == _textures.end())
        return;
    Texture2D* texture = it->second;
    _textures.erase(it);
    texture->release();
}

void TextureCache::removeAllTextures()
{
    std::unordered_map<std::string, Texture2D*> textures;
    // The map is swapped out first, so _textures is already empty when the releases run and
    // nothing they reach can disturb this loop.
    textures.swap(_textures);
    for (auto& entry : textures)
        entry.second->release();
}

std::string TextureCache::getCachedTextureInfo() const
{
    std::string buffer;
    char line[4096];
    uint64_t totalBytes = 0;
    for (const auto& entry : _textures) {
        const Texture2D* texture = entry.second;
        const int bpp = texture->getBitsPerPixelForFormat();
        // The product is taken in 64 bits so it cannot overflow; e.g. 256 x 256 at 32 bpp is
        // 2,097,152 bits, 262,144 bytes, 256 KB (bits / 8192).
        const uint64_t bits = static_cast<uint64_t>(texture->getPixelsWide()) * static_cast<uint64_t>(bpp) *
                              static_cast<uint64_t>(texture->getPixelsHigh());
        totalBytes += bits / 8;
        std::snprintf(
            line, sizeof(line), "\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n", entry.first.c_str(),
            static_cast<unsigned long>(texture->getReferenceCount()), static_cast<unsigned long>(texture->getName()),
            static_cast<unsigned long>(texture->getPixelsWide()), static_cast<unsigned long>(texture->getPixelsHigh()),
            static_cast<long>(bpp), static_cast<unsigned long>(bits / 8192));
        buffer += line;
    }
    std::snprintf(line, sizeof(line), "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n",
                  static_cast<long>(_textures.size()), static_cast<unsigned long>(totalBytes / 1024),
                  static_cast<double>(totalBytes) * 9.536743e-7);
    buffer += line;
    return buffer;
}

std::string TextureCache::getDescription() const
{
    char text[64];
    std::snprintf(text, sizeof(text), "<TextureCache | Number of textures = %d>", static_cast<int>(_textures.size()));
    return text;
}

// ---- Background loading ------------------------------------------------------------------------

void TextureCache::addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (Texture2D* texture = lookup(fullPath)) {
        if (callback)
            callback(texture);
        return;
    }
    // The thread starts on demand. _needQuit is cleared first because an earlier waitForQuit left
    // it set, and a worker seeing it would exit once its queue emptied.
    if (!_loadingThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _needQuit = false;
        }
        _loadingThread = std::thread(&TextureCache::loadImage, this);
    }
    // Each request adds one pending count and each delivered result removes one; the per-frame
    // step is scheduled only when the count leaves zero.
    if (_asyncRefCount == 0) {
        if (Scheduler* scheduler = getRenderDirector()->getScheduler())
            scheduler->schedule(timerSelector(&TextureCache::addImageAsyncCallBack), this, 0.0f, false);
    }
    ++_asyncRefCount;

    auto* request = new AsyncStruct{fullPath, callback};
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _requestQueue.push_back(request);
    }
    _sleepCondition.notify_one();
}

void TextureCache::loadImage()
{
    for (;;) {
        AsyncStruct* request = nullptr;
        bool alreadyComing = false;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            // The predicate covers spurious wakeups and any notify sent while the worker was busy
            // decoding.
            _sleepCondition.wait(lock, [this] { return _needQuit || !_requestQueue.empty(); });
            if (_requestQueue.empty())
                break; // asked to quit, and every request taken
            request = _requestQueue.front();
            _requestQueue.pop_front();
            // A queued, undelivered result for the same file will already make the texture, so
            // this request skips decoding and queues a null image. E.g. for two requests for one
            // file, the first delivery caches the texture and the second finds it through lookup.
            for (const ImageInfo* info : _imageInfoQueue) {
                if (info->asyncStruct->filename == request->filename) {
                    alreadyComing = true;
                    break;
                }
            }
        }

        Image* image = nullptr;
        if (!alreadyComing) {
            image = new Image();
            if (!image->initWithImageFileThreadSafe(request->filename)) {
                image->release();
                image = nullptr;
            }
        }

        // A result is queued even when decoding failed, so every request reaches the main thread
        // and is counted down there.
        auto* info = new ImageInfo{request, image};
        std::lock_guard<std::mutex> lock(_mutex);
        _imageInfoQueue.push_back(info);
    }
}

void TextureCache::addImageAsyncCallBack(float)
{
    ImageInfo* info = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Only one result is taken per call, spreading texture uploads over frames.
        if (_imageInfoQueue.empty())
            return;
        info = _imageInfoQueue.front();
        _imageInfoQueue.pop_front();
    }

    AsyncStruct* request = info->asyncStruct;
    // Reusing a cached texture is what gives results queued with a null image their texture.
    Texture2D* texture = lookup(request->filename);
    if (!texture && info->image) {
        texture = new Texture2D();
        if (texture->initWithImage(info->image)) {
            _textures[request->filename] = texture;
            texture->retain();
            texture->autorelease();
        } else {
            texture->release();
            texture = nullptr;
        }
    }
    if (request->callback) {
        _deliveringCallback = true;
        request->callback(texture);
        _deliveringCallback = false;
    }

    if (info->image)
        info->image->release();
    delete request;
    delete info;

    // A later addImageAsync schedules the step again once the count has reached zero here.
    if (--_asyncRefCount == 0) {
        if (Scheduler* scheduler = getRenderDirector()->getScheduler())
            scheduler->unschedule(timerSelector(&TextureCache::addImageAsyncCallBack), this);
    }
}

void TextureCache::unbindImageAsync(const std::string& path)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    std::lock_guard<std::mutex> lock(_mutex);
    for (ImageInfo* info : _imageInfoQueue) {
        if (info->asyncStruct->filename == fullPath) {
            // Only decoded results are searched; a request still waiting for the worker keeps its
            // callback. Clearing the callback here still lets the result become a cached texture.
            info->asyncStruct->callback = nullptr;
            break;
        }
    }
}

void TextureCache::unbindAllImageAsync()
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (ImageInfo* info : _imageInfoQueue)
        info->asyncStruct->callback = nullptr;
}

void TextureCache::waitForQuit()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Setting the flag under the lock means the worker cannot miss it between testing its
        // predicate and going to sleep.
        _needQuit = true;
    }
    _sleepCondition.notify_one();
    if (_loadingThread.joinable())
        _loadingThread.join();
}

} // namespace kiln
