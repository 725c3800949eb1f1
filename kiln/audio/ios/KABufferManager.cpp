#include "kiln/audio/ios/KABufferManager.h"

#include "kiln/audio/ios/KASoundEngine.h"

KABufferManager::KABufferManager(KASoundEngine* engine) : soundEngine(engine) { loadedBuffers.reserve(64); }

KABufferManager::~KABufferManager() = default;

int KABufferManager::bufferForFile(const std::string& filePath, bool create)
{
    auto found = loadedBuffers.find(filePath);
    if (found != loadedBuffers.end())
        return found->second;
    if (!create)
        return kKAInvalidBufferId;
    int soundId;
    if (!freedBuffers.empty()) {
        soundId = freedBuffers.back();
        freedBuffers.pop_back();
    } else {
        soundId = nextBufferId++;
    }
    if (soundEngine->loadBuffer(soundId, filePath)) {
        loadedBuffers.emplace(filePath, soundId);
        return soundId;
    }
    // The id goes back for the next file only when its entry can take a load: one whose OpenAL buffer
    // cannot be replaced would fail every file offered to it.
    if (!soundEngine->functioning() || soundId >= soundEngine->bufferTotal() || soundEngine->unloadBuffer(soundId))
        freedBuffers.push_back(soundId);
    return kKAInvalidBufferId;
}

void KABufferManager::releaseBufferForFile(const std::string& filePath)
{
    const int soundId = bufferForFile(filePath, false);
    if (soundId == kKAInvalidBufferId)
        return;
    const bool unloaded = soundEngine->unloadBuffer(soundId);
    loadedBuffers.erase(filePath);
    if (unloaded)
        freedBuffers.push_back(soundId);
}
