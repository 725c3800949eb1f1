// Textures by the full path of their file (or by a caller's key for images made in memory), each
// decoded and uploaded once; and a background loader that decodes files on one worker thread and
// turns one decoded image a frame into a texture on the main thread.
#pragma once

#include "kiln/core/Ref.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace kiln {

class Image;
class Texture2D;

class TextureCache : public Ref {
public:
    struct AsyncStruct {
        std::string filename; // full path
        std::function<void(Texture2D*)> callback;
    };
    struct ImageInfo {
        AsyncStruct* asyncStruct = nullptr; // owned
        Image* image = nullptr;             // owned; null when the file did not decode or was
                                            // already on its way as another result
    };

    TextureCache();
    // Stops the worker if it still runs, then releases every texture.
    ~TextureCache() override;

    // The texture of the file, decoded and cached on first request. Null when the file cannot be
    // found, decoded or uploaded (nothing is cached then, so a later call tries again). The cache
    // keeps the reference: retain what you keep.
    Texture2D* addImage(const std::string& path);
    // The texture under key, made from image when absent (key used as given, no path lookup);
    // null when image cannot become a texture.
    Texture2D* addImageWithKey(Image* image, const std::string& key);
    // By key as given, then by full path; null when neither is cached.
    Texture2D* getTextureForKey(const std::string& key) const;
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    // One line per texture with its memory, then the total.
    std::string getCachedTextureInfo() const;
    size_t getTextureCount() const { return _textures.size(); }

    virtual std::string getDescription() const;

    // Decodes the file on the worker thread; the callback runs on the main thread during a later
    // frame with the texture, or with null when the file cannot be decoded or uploaded. A cached
    // file calls back at once.
    virtual void addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback);
    // Drops the callback of the first decoded-but-undelivered result for the file.
    virtual void unbindImageAsync(const std::string& path);
    virtual void unbindAllImageAsync();
    // Tells the worker to stop once it has taken every request, and waits for it. Returns at once
    // when it never started. Results not yet delivered stay queued for the per-frame step.
    void waitForQuit();
    // The per-frame delivery: at most one decoded image becomes a texture. Scheduled on the
    // director's scheduler while requests are pending.
    void addImageAsyncCallBack(float dt);
    int getPendingCount() const { return _asyncRefCount; }

private:
    void loadImage();
    Texture2D* lookup(const std::string& key) const;

    std::thread _loadingThread;
    // The worker's side: requests in, results out, and the quit flag, all under one lock.
    std::deque<AsyncStruct*> _requestQueue;
    std::deque<ImageInfo*> _imageInfoQueue;
    std::mutex _mutex;
    std::condition_variable _sleepCondition;
    bool _needQuit = false;
    // Main thread only.
    int _asyncRefCount = 0;
    bool _deliveringCallback = false;                      // a load callback is running, so the cache must outlive it
    std::unordered_map<std::string, Texture2D*> _textures; // one reference each
};

} // namespace kiln
