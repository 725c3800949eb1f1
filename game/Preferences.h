// The game's progress and settings store: the sound and music switches and, per level, the rating,
// score and seconds left of its last win, and the last level won. One record, kept whole in the
// 1,365-byte file "pref.ini" in the writable folder; a save replaces the file atomically (the old
// file or the new one, never a mix), and whatever a short, long or damaged file cannot supply keeps
// its default. No setter saves by itself.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

class Preferences {
public:
    // Size of "pref.ini", and the game's highest level (lastLevel never reads above it). The level
    // count lives here, beside the record that clamps to it; the board takes its last level from it.
    static constexpr int kFileSize = 1365;
    static constexpr uint32_t kLevelCount = 16;

    // Created on first use: loads the file, and on a first launch stamps the time and saves.
    static Preferences* getInstance();
    // Drops the instance; the next getInstance reads the file again (tests, and a fresh start).
    static void destroyInstance();

    // The writable folder of the file utilities followed by "pref.ini".
    static std::string getFilePath();

    // Reads the file over the current values; a missing or unreadable file changes nothing.
    void load();
    // Writes the whole record through a temporary file of its own in the same folder (created
    // afresh, never one that stands there already), synced and renamed over "pref.ini". False when
    // the file could not be replaced: the old file stays as it was. A file that exists but cannot be
    // read (a permission, a folder in its place) is never saved over. When this store could not read
    // the file and it can be read now, its record is taken first and the changes made since are laid
    // over it: the player's progress and this run's changes both reach the file.
    bool save();

    bool isSoundOn() const { return soundOn == 1; }
    void setSoundOn(uint32_t on);
    bool isMusicOn() const { return musicOn == 1; }
    void setMusicOn(uint32_t on);

    // Levels outside the record read 0 and are not written (0 to 99; scores 0 to 103).
    uint32_t getLevelRating(int level) const;
    void setLevelRating(int level, uint32_t rating);
    uint32_t getLevelScore(int level) const;
    void setLevelScore(int level, uint32_t score);
    uint32_t getLevelTimeLeft(int level) const;
    void setLevelTimeLeft(int level, uint32_t seconds);
    // At most kLevelCount, whatever the file held: levels up to it + 1 are open.
    uint32_t getLastLevel() const { return lastLevel; }
    void setLastLevel(uint32_t level);

    int64_t getFirstLaunchTime() const { return firstLaunchTime; }

    // Games finished since launch (won or lost); memory only.
    int32_t gameOverCount = 0;

private:
    Preferences();

    void decode(const uint8_t* bytes, size_t size);
    void encode(uint8_t* bytes) const;
    // The file's record, read as a start would read it, with every field changed since under it.
    void takeFileUnderChanges(const uint8_t* bytes, size_t size);
    // Whether a save may replace the file now (see save); logs a refusal once.
    bool mayReplaceFile(const std::string& path);
    void logSaveFailureOnce(const std::string& message);
    void markChanged(size_t at, size_t size);

    uint8_t headerByte = 0;
    uint32_t soundOn = 1;
    uint32_t musicOn = 1;
    uint32_t reservedWord1 = 0;
    uint32_t levelRating[100] = {};
    uint32_t levelScore[100] = {};
    uint32_t levelTimeLeft[100] = {};
    uint32_t lastLevel = 0;
    uint32_t reservedWord2 = 0;
    uint8_t reservedByte1 = 0;
    uint8_t reservedByte2 = 0;
    int64_t firstLaunchTime = 0;
    uint8_t reservedBlock1[56] = {};
    uint8_t reservedBlock2[22] = {};
    uint8_t reservedBlock3[40] = {};
    uint32_t levelScoreTail[4] = {};

    // A failed save is logged once, until a save succeeds again.
    bool saveFailureLogged = false;
    // The file existed at launch (or at the last load) and could not be read: whatever it holds was
    // never taken into this store.
    bool fileUnread = false;
    // The bytes of the file's layout whose fields a setter wrote since the store and the file last
    // agreed (a read or a save): what this run changed, laid over the file once it can be read.
    std::bitset<kFileSize> changed;
};
