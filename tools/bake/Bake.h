// The asset baker: every picture, sheet, sound and font of the game's bundle is made here.
#pragma once

#include <cairo.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace bake {

// Draws one picture into a w x h box whose top-left corner is the current origin (y down).
using Painter = std::function<void(cairo_t* cr, double w, double h)>;
// Draws frame i (0-based) of an n-frame animation.
using SeqPainter = std::function<void(cairo_t* cr, double w, double h, int i, int n)>;

struct Frame {
    std::string name;
    int w = 0, h = 0;
    Painter paint;
};

struct Sheet {
    std::string name; // "game0" -> game0.pvr.gz + game0.plist
    std::vector<Frame> frames;

    void add(const std::string& name, int w, int h, Painter paint);
    // Frames stem0001.png .. stemNNNN.png.
    void addSeq(const std::string& stem, int count, int w, int h, SeqPainter paint);
};

// A picture written as its own PNG file.
struct Picture {
    std::string file; // relative to ipad/
    int w = 0, h = 0;
    Painter paint;
};

// A sound synthesised as mono float samples, set to its integrated loudness and written as MP3.
struct Sound {
    std::string file; // relative to ipad/
    int rate = 22050;
    std::function<std::vector<float>(int rate)> synth;
    double lufs = -16; // integrated loudness (ITU BS.1770), measured as the game plays it
    bool loop = false; // played looping: measured repeated, so its join counts
    // The highest sample, in dBFS: the music and an effect over it must sum below full scale, so
    // each role keeps its peaks under its share.
    double peak = -6;
};
// Integrated loudness of mono samples as the game plays them: a loop repeated for a few seconds, a
// one-shot shorter than one 400 ms measuring block repeated end to end (its loudness over its own
// length), anything else as it is. -HUGE_VAL for silence.
double measureLoudness(const std::vector<float>& samples, int rate, bool loop);

struct Catalog {
    std::deque<Sheet> sheets; // a deque: references from sheet() stay valid as sheets are added
    std::vector<Picture> pictures;
    std::vector<Sound> sounds;

    Sheet& sheet(const std::string& name);
};

// The art, by area of the game. Each adds its frames to the named sheets.
void addBoardArt(Catalog& c);
void addWorkerArt(Catalog& c);
void addActorArt(Catalog& c);
void addInterfaceArt(Catalog& c);
void addMenuArt(Catalog& c);
void addSounds(Catalog& c);

// Writers. Each returns false (after printing why) when it could not write everything.
// Packs and draws a sheet, writes <dir>/<name>.pvr.gz and <dir>/<name>.plist, and its contact sheet.
bool bakeSheet(const Sheet& sheet, const std::string& dir, const std::string& contactDir);
bool bakePicture(const Picture& picture, const std::string& dir);
bool bakeSound(const Sound& sound, const std::string& dir);
bool bakeFonts(const std::string& fontsDir);
// A level, its result panel and its pause panel laid out the way the game places its sprites, for
// reviewing the art together: <dir>/game_screen*.png.
bool writePreview(const Catalog& catalog, const std::string& dir);
// The statistics characters image as a C++ source defining kiln::getStatsDigitsImage().
bool writeStatsImageSource(const std::string& path);

// Frame placement inside a power-of-two page.
struct Placement {
    int x = 0, y = 0;
};
// Packs rectangles (w, h) with `pad` pixels between them into the smallest power-of-two page up to
// maxSide x maxSide. Returns false when they do not fit.
bool packFrames(const std::vector<Frame>& frames, int pad, int maxSide, int& pageW, int& pageH,
                std::vector<Placement>& out);

// Shared file helpers.
bool writeFile(const std::string& path, const void* data, size_t size);
bool makeDirs(const std::string& path);
// gzip container around `data`, for the .pvr.gz sheets.
bool gzipBytes(const unsigned char* data, size_t size, std::vector<unsigned char>& out);

} // namespace bake
