// A stand-in for the audio facade in game tests: records every call that changes something, in
// order, as one line of text ("playEffect audio/tap.mp3 loop=0"), keeps the music's playing state
// and volume, hands out effect ids 1, 2, 3... (or a refusal code on request), and plays nothing.
#pragma once

#include "kiln/audio/ios/SimpleAudioEngine.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace game::test {

// Tests read and set the public fields directly; the overrides only append to calls and update
// those fields, so every answer the facade gives comes from state a test can inspect or change.
class RecordingAudio : public KilnAudio::SimpleAudioEngine {
public:
    // Construction installs this object as the facade's instance, and destruction clears it, even
    // if another instance was installed after this one.
    RecordingAudio() { KilnAudio::SimpleAudioEngine::setInstance(this); }
    ~RecordingAudio() override { KilnAudio::SimpleAudioEngine::setInstance(nullptr); }

    void preloadBackgroundMusic(const char* path) override { record(std::string("preloadBackgroundMusic ") + path); }
    void playBackgroundMusic(const char* path, bool loop) override
    {
        // The loop flag becomes " loop=1" or " loop=0", so a test matches the exact line, such as
        // "playBackgroundMusic audio/theme.mp3 loop=1".
        record(std::string("playBackgroundMusic ") + path + (loop ? " loop=1" : " loop=0"));
        musicPlaying = true;
        musicPath = path;
    }
    // The bool argument is ignored and is not part of the line, and musicPath is left as it was.
    void stopBackgroundMusic(bool) override
    {
        record("stopBackgroundMusic");
        musicPlaying = false;
    }
    // Pause, resume and rewind are only recorded: musicPlaying stays true after a pause.
    void pauseBackgroundMusic() override { record("pauseBackgroundMusic"); }
    void resumeBackgroundMusic() override { record("resumeBackgroundMusic"); }
    void rewindBackgroundMusic() override { record("rewindBackgroundMusic"); }
    bool willPlayBackgroundMusic() override { return true; }
    bool isBackgroundMusicPlaying() override { return musicPlaying; }
    float getBackgroundMusicVolume() override { return musicVolume; }
    void setBackgroundMusicVolume(float volume) override
    {
        char line[64];
        // The volume is always written with four decimals, so 0.5 gives "setBackgroundMusicVolume
        // 0.5000", well inside the 64-byte buffer.
        std::snprintf(line, sizeof line, "setBackgroundMusicVolume %.4f", double(volume));
        record(line);
        musicVolume = volume;
        // volumes keeps the unrounded float, so values can be compared without going through the
        // text form.
        volumes.push_back(volume);
    }
    float getEffectsVolume() override { return effectsVolume; }
    // The effects volume is stored but not recorded in calls.
    void setEffectsVolume(float volume) override { effectsVolume = volume; }
    unsigned int playEffect(const char* path, bool loop, float, float, float) override
    {
        // The line is recorded before the refusal check, so refused plays still appear in calls.
        record(std::string("playEffect ") + path + (loop ? " loop=1" : " loop=0"));
        // A refusal uses no id and adds nothing to loopingIds.
        if (refuseWith != 0)
            return refuseWith;
        // Ids count up from nextId for accepted plays only: two plays return 1 and 2, and a
        // refused play between them leaves the second at 2.
        const unsigned int id = nextId++;
        if (loop)
            loopingIds.insert(id);
        return id;
    }
    // Pausing or resuming an effect is only recorded; loopingIds is unchanged.
    void pauseEffect(unsigned int id) override { record("pauseEffect " + std::to_string(id)); }
    void pauseAllEffects() override { record("pauseAllEffects"); }
    void resumeEffect(unsigned int id) override { record("resumeEffect " + std::to_string(id)); }
    void resumeAllEffects() override { record("resumeAllEffects"); }
    void stopEffect(unsigned int id) override
    {
        record("stopEffect " + std::to_string(id));
        // Erasing an id that is not in the set leaves the set as it was.
        loopingIds.erase(id);
    }
    void stopAllEffects() override
    {
        record("stopAllEffects");
        loopingIds.clear();
    }
    void preloadEffect(const char* path) override { record(std::string("preloadEffect ") + path); }
    void unloadEffect(const char* path) override { record(std::string("unloadEffect ") + path); }

    int count(const std::string& line) const { return int(std::count(calls.begin(), calls.end(), line)); }
    int countStartingWith(const std::string& prefix) const
    {
        // A call counts when its first prefix.size() characters equal prefix; an empty prefix
        // counts every call.
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; }));
    }
    // Only the two logs are emptied; music state, volumes, refuseWith, nextId and loopingIds keep
    // their values.
    void clear()
    {
        calls.clear();
        volumes.clear();
    }

    std::vector<std::string> calls;
    // Every volume set, in order.
    std::vector<float> volumes;
    bool musicPlaying = false;
    std::string musicPath;
    float musicVolume = 1.0f;
    float effectsVolume = 1.0f;
    // Non-zero: playEffect answers this instead of an id (the facade's 0xFEEDBAB or 0xFEEDFAC).
    unsigned int refuseWith = 0;
    unsigned int nextId = 1;
    // Looping effects started and not stopped since.
    std::set<unsigned int> loopingIds;

private:
    // The line is taken by value and moved into calls.
    void record(std::string line) { calls.push_back(std::move(line)); }
};

} // namespace game::test
