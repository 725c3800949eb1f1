// Drawing vocabulary of the baked art: one flat style, a fixed palette, shapes reused by every painter.
#pragma once

#include <cairo.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace bake {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

// 0xRRGGBB.
constexpr Rgb hex(unsigned v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }
Rgb mix(Rgb a, Rgb b, double t);
Rgb shade(Rgb c, double k); // k < 1 darker, k > 1 lighter

namespace pal {
constexpr Rgb ink = hex(0x1d2330);   // outlines
constexpr Rgb steel = hex(0x5d7a96); // floor and panels
constexpr Rgb steelDark = hex(0x3b5068);
constexpr Rgb steelLight = hex(0x8fb0cc);
constexpr Rgb rivet = hex(0xc5d6e6);
constexpr Rgb hazard = hex(0xf5c518);
constexpr Rgb cardboard = hex(0xc89b62);
constexpr Rgb cardboardDark = hex(0x9c7443);
constexpr Rgb tape = hex(0xe3c58e);
constexpr Rgb white = hex(0xffffff);
constexpr Rgb black = hex(0x000000);
constexpr Rgb red = hex(0xd8322e);
constexpr Rgb green = hex(0x5cc948);
constexpr Rgb yellow = hex(0xf2d03b);
constexpr Rgb orange = hex(0xf08a24);
constexpr Rgb cyan = hex(0x3cc8e0);
constexpr Rgb pink = hex(0xf06aa8);
constexpr Rgb chocolate = hex(0x7b4a2a);
constexpr Rgb blueGlow = hex(0x58b8ff);
constexpr Rgb skin = hex(0xf0b98d);
constexpr Rgb overalls = hex(0x2f6db5);
constexpr Rgb shirt = hex(0xe8763a);
constexpr Rgb boots = hex(0x4a3526);
constexpr Rgb hardhat = hex(0xf7c21b);
} // namespace pal

void setColor(cairo_t* cr, Rgb c, double a = 1.0);
void fillWith(cairo_t* cr, Rgb c, double a = 1.0);              // fill, keep nothing
void fillStroke(cairo_t* cr, Rgb fill, Rgb line, double width); // fill then outline

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r);
void circle(cairo_t* cr, double x, double y, double r);
void ellipse(cairo_t* cr, double x, double y, double rx, double ry);
void star(cairo_t* cr, double x, double y, double r, double inner, int points, double turn = 0);
void heart(cairo_t* cr, double x, double y, double s);
void triangle(cairo_t* cr, double x, double y, double s);
void polygon(cairo_t* cr, const double* xy, int count);
// A thick line with round caps (limbs, pipes).
void limb(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Rgb c);

void bolt(cairo_t* cr, double x, double y, double r);
// A vertical gradient from `top` to `bottom` over the current path.
void fillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double a = 1.0);
void glow(cairo_t* cr, double x, double y, double r, Rgb c, double a);
// Lights the current path like a ball: a radial gradient from a highlight at (hx, hy) out to radius r
// around (cx, cy), through the colours given at their offsets (0 at the highlight, 1 at the rim). With
// preserve the path is kept (to outline it).
struct ColorStop {
    double at;
    Rgb c;
};
void fillBall(cairo_t* cr, double hx, double hy, double cx, double cy, double r, std::initializer_list<ColorStop> stops,
              bool preserve = false);
// Rounded steel plate with a bevel and bolts in the corners.
void steelPanel(cairo_t* cr, double x, double y, double w, double h, double r, Rgb base, bool bolts);
// Yellow-black diagonal stripes over the rectangle.
void hazardStripes(cairo_t* cr, double x, double y, double w, double h, double period, double phase);
// Dark recessed screen inside a panel (for texts the game draws over it).
void screen(cairo_t* cr, double x, double y, double w, double h);
void softShadow(cairo_t* cr, double x, double y, double rx, double ry, double a);

// Text set in the bundled fonts, centred on (x, y).
void text(cairo_t* cr, const std::string& s, double x, double y, double size, bool bold, Rgb fill, Rgb outline,
          double outlineWidth);

// Icons centred on (x, y), about 2 s across.
enum class Icon { Play, Home, Restart, Close, Share, Pause, Points, Speed, Strength, Time, Lock, Note, Speaker };
void icon(cairo_t* cr, Icon which, double x, double y, double s, Rgb c);
// A sound or music switch's face: green with a lit icon when on, grey with the icon struck out when off.
void switchFace(cairo_t* cr, double w, double h, Icon which, bool on);

// The worker of the game screens, standing and facing the viewer, at `scale` times his game size:
// his eyes (left out, for the menu's blinking sprite) centre on (eyeX, eyeY), and his right hand (the
// viewer's right) is raised to (handX, handY) to hold what the caller draws there afterwards.
void standingWorker(cairo_t* cr, double eyeX, double eyeY, double scale, double handX, double handY);

// The floor tile of a cell (80 x 80), also under belts and teleport pads.
void floorPlate(cairo_t* cr, double w, double h);
// The explosive box (76 x 84), also the first frames of its blast.
void explosiveBox(cairo_t* cr, double w, double h);

// Smooth 0..1 helpers for animation.
inline double clamp01(double t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }
inline double smooth(double t)
{
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}
inline double pulse(double t) { return 0.5 - 0.5 * std::cos(2 * kPi * t); } // 0 -> 1 -> 0 over t 0..1
// Deterministic pseudo-random number in [0, 1) for seed n.
double hash01(unsigned n);

} // namespace bake
