// Gives every sound file path a sound id of the sound engine: loads the file on first use, keeps it
// loaded under that path, and reuses the ids of released files.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class KASoundEngine;

class KABufferManager {
public:
    // The engine is not owned and must outlive the manager.
    explicit KABufferManager(KASoundEngine* soundEngine);
    ~KABufferManager();

    // The id of the buffer loaded from path (the key exactly as given); with create, a file not yet
    // loaded is loaded now. kKAInvalidBufferId when there is none or it could not be loaded.
    int bufferForFile(const std::string& filePath, bool create);
    // Unloads the path's buffer and frees its id for the next file.
    void releaseBufferForFile(const std::string& filePath);

private:
    std::unordered_map<std::string, int> loadedBuffers;
    std::vector<int> freedBuffers;
    KASoundEngine* soundEngine;
    int nextBufferId = 0;
};
