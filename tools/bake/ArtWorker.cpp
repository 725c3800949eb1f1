// The worker: a factory hand in overalls and a hard hat, drawn from a posed skeleton so every cycle
// is real motion. Frames are 96 x 120 with the feet near the bottom; side views face left (the game
// mirrors them for right).
#include "tools/bake/Bake.h"
#include "tools/bake/Draw.h"

#include <cstdio>

namespace bake {
namespace {

enum class View { Side, Front, Back };

struct Pose {
    View view = View::Front;
    double x = 0, y = 0;              // body offset (bob, sway)
    double lean = 0;                  // radians, forward (to the left in side view)
    double head = 0;                  // front view: -1 looks left .. 1 looks right; side view: nod
    double legNear = 0, legFar = 0;   // side: thigh angle, forward positive; front/back: foot lift in px
    double kneeNear = 0, kneeFar = 0; // side: knee bend in radians
    double armNear = 0, armFar = 0;   // side: shoulder angle, forward positive
    double elbowNear = 0.2, elbowFar = 0.2;
    // Front/back arms: hand position relative to the shoulder, in px (x outward, y down).
    double handLx = 4, handLy = 26, handRx = 4, handRy = 26;
    bool handsForward = false; // front: hands pushed towards the viewer
    double charred = 0;        // 0..1 towards charcoal
    double flash = 0;          // 0..1 towards electric white-blue
    bool skeleton = false;     // x-ray of the electrocution
    bool hatOff = false;
    double blink = 0;    // 1 = eyes closed
    double sweat = 0;    // beads on the brow
    bool noEyes = false; // front view: the eyes are a separate sprite (the menu's)
};

struct Look {
    double charred, flash;
    Rgb operator()(Rgb c) const
    {
        // Soot: colours drain towards a neutral charcoal, keeping a trace of their lightness.
        double grey = 0.3 * c.r + 0.55 * c.g + 0.15 * c.b;
        c = mix(c, mix(hex(0x1e1e20), hex(0x4a4a4e), grey), charred * 0.92);
        return mix(c, hex(0xd8f4ff), flash);
    }
};

void boot(cairo_t* cr, double x, double y, double dir, const Look& L)
{
    // dir -1: toe to the left (side view); 0: facing the viewer.
    if (dir == 0)
        roundRect(cr, x - 6.5, y - 5, 13, 8, 3.5);
    else
        roundRect(cr, x - 8 + dir * 3.5, y - 5, 15, 8, 3.5);
    fillStroke(cr, L(pal::boots), pal::ink, 1.6);
}

void glove(cairo_t* cr, double x, double y, const Look& L)
{
    circle(cr, x, y, 4.6);
    fillStroke(cr, L(hex(0xe0b23a)), pal::ink, 1.5);
}

// Side-view leg from the hip: thigh angle a (0 straight down, positive forward = left), knee bend k.
void sideLeg(cairo_t* cr, double hx, double hy, double a, double k, const Look& L, bool far)
{
    const double thigh = 15, shin = 15;
    double kx = hx - thigh * std::sin(a), ky = hy + thigh * std::cos(a);
    double sa = a - k;
    double fx = kx - shin * std::sin(sa), fy = ky + shin * std::cos(sa);
    Rgb trousers = far ? shade(pal::overalls, 0.8) : pal::overalls;
    limb(cr, hx, hy, kx, ky, 11, L(trousers));
    limb(cr, kx, ky, fx, fy, 10, L(trousers));
    boot(cr, fx, fy + 2, -1, L);
}

void sideArm(cairo_t* cr, double sx, double sy, double a, double e, const Look& L, bool far)
{
    const double upper = 13, fore = 12;
    double ex = sx - upper * std::sin(a), ey = sy + upper * std::cos(a);
    double fa = a + e;
    double hx = ex - fore * std::sin(fa), hy = ey + fore * std::cos(fa);
    Rgb sleeve = far ? shade(pal::shirt, 0.8) : pal::shirt;
    limb(cr, sx, sy, ex, ey, 8.5, L(sleeve));
    limb(cr, ex, ey, hx, hy, 7, L(far ? shade(pal::skin, 0.85) : pal::skin));
    glove(cr, hx, hy, L);
}

void hardHat(cairo_t* cr, double cx, double cy, View view, double turn, const Look& L)
{
    // Dome over the head's top, brim shifted to the facing side.
    double brimShift = view == View::Side ? -5 : turn * 3;
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy - 4, 15.5, kPi, 2 * kPi);
    cairo_close_path(cr);
    fillStroke(cr, L(pal::hardhat), pal::ink, 2);
    roundRect(cr, cx - 18 + brimShift, cy - 6, 36, 5, 2.5);
    fillStroke(cr, L(shade(pal::hardhat, 0.85)), pal::ink, 1.8);
    cairo_rectangle(cr, cx - 2 + turn * 4, cy - 19, 4, 13); // ridge
    fillWith(cr, L(shade(pal::hardhat, 1.25)));
    if (view != View::Back) {
        ellipse(cr, cx - 6 + turn * 3, cy - 12, 4, 2.5);
        fillWith(cr, pal::white, 0.45);
    }
}

// One eye centred on (x, y): a white of half-width rx with the pupil shifted by lookX, or a closed lid.
// The whites stay white when the rest is charred (a cartoon soot face).
void eye(cairo_t* cr, double x, double y, double rx, double lookX, bool closed)
{
    if (closed) {
        cairo_move_to(cr, x - 2.5, y);
        cairo_line_to(cr, x + 2.5, y);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
        return;
    }
    ellipse(cr, x, y, rx, 3.2);
    fillStroke(cr, pal::white, pal::ink, 1);
    circle(cr, x + lookX, y + 0.5, 1.4);
    fillWith(cr, pal::ink);
}

void head(cairo_t* cr, double cx, double cy, const Pose& p, const Look& L)
{
    const double r = 13;
    // Ears and the head.
    if (p.view != View::Side) {
        for (int s = -1; s <= 1; s += 2) {
            circle(cr, cx + s * (r - 1) - p.head * 3, cy + 2, 3.5);
            fillStroke(cr, L(pal::skin), pal::ink, 1.5);
        }
    }
    circle(cr, cx, cy, r);
    fillStroke(cr, L(pal::skin), pal::ink, 2);
    if (p.view == View::Back) {
        // Back of the head: short hair all over, a little neck below.
        circle(cr, cx, cy, r - 1);
        fillWith(cr, L(hex(0x6b3f22)));
        cairo_set_line_width(cr, 1.2);
        setColor(cr, L(hex(0x4a2a16)));
        for (int k = -2; k <= 2; ++k) {
            cairo_move_to(cr, cx + k * 4, cy + 2);
            cairo_line_to(cr, cx + k * 4.6, cy + r - 3);
        }
        cairo_stroke(cr);
        circle(cr, cx, cy, r);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    } else if (p.view == View::Front) {
        double fx = cx + p.head * 5;
        if (!p.noEyes)
            for (int s = -1; s <= 1; s += 2)
                eye(cr, fx + s * 4.8, cy + 1, 2.6, p.head * 1.2, p.blink > 0.5);
        // Nose and moustache.
        ellipse(cr, fx, cy + 5.5, 2.6, 2.2);
        fillStroke(cr, L(shade(pal::skin, 0.88)), pal::ink, 1.2);
        cairo_move_to(cr, fx - 6, cy + 9);
        cairo_curve_to(cr, fx - 3, cy + 6.5, fx - 1, cy + 7.5, fx, cy + 8.5);
        cairo_curve_to(cr, fx + 1, cy + 7.5, fx + 3, cy + 6.5, fx + 6, cy + 9);
        cairo_curve_to(cr, fx + 3, cy + 11, fx, cy + 10, fx, cy + 9.5);
        cairo_curve_to(cr, fx, cy + 10, fx - 3, cy + 11, fx - 6, cy + 9);
        fillWith(cr, L(hex(0x6b3f22)));
    } else {
        // Side view facing left: eye, nose, moustache, ear.
        eye(cr, cx - 6, cy + 1 + p.head * 2, 2.4, -0.8, p.blink > 0.5);
        ellipse(cr, cx - 13, cy + 5 + p.head * 2, 3.2, 2.6);
        fillStroke(cr, L(shade(pal::skin, 0.88)), pal::ink, 1.2);
        ellipse(cr, cx - 9, cy + 9 + p.head * 2, 4.5, 2);
        fillWith(cr, L(hex(0x6b3f22)));
        // Hair at the back of the head, and the ear in front of it: a shaded shell with its inner
        // curve, so that it cannot read as a second eye.
        cairo_save(cr);
        circle(cr, cx, cy, 12);
        cairo_clip(cr);
        ellipse(cr, cx + 10, cy - 1, 6, 8);
        fillWith(cr, L(hex(0x6b3f22)));
        cairo_restore(cr);
        ellipse(cr, cx + 5, cy + 2.5, 2.8, 3.8);
        fillStroke(cr, L(shade(pal::skin, 0.9)), pal::ink, 1.3);
        cairo_arc(cr, cx + 5.3, cy + 2.5, 1.5, -0.5 * kPi, 0.6 * kPi);
        setColor(cr, L(shade(pal::skin, 0.6)));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    if (p.sweat > 0) {
        for (int k = 0; k < 2; ++k) {
            double sx = cx + (k ? 9 : -10), sy = cy - 4 + p.sweat * 4;
            ellipse(cr, sx, sy, 1.6, 2.4);
            fillWith(cr, hex(0x9fd8ff), 0.9);
        }
    }
    if (!p.hatOff)
        hardHat(cr, cx, cy - 2, p.view, p.view == View::Front ? p.head : 0, L);
    else {
        // Singed hair standing up.
        cairo_set_line_width(cr, 2);
        setColor(cr, L(hex(0x2a2522)));
        for (int k = -3; k <= 3; ++k) {
            cairo_move_to(cr, cx + k * 3, cy - r + 2);
            cairo_line_to(cr, cx + k * 4.2, cy - r - 6 - (k % 2 ? 2 : 0));
        }
        cairo_stroke(cr);
    }
}

// Torso: shirt under an overall bib, with the belt line.
void torso(cairo_t* cr, double sx, double sy, double hx, double hy, View view, const Look& L)
{
    // sx, sy: neck base; hx, hy: hip centre.
    const double wTop = view == View::Side ? 21 : 26, wHip = view == View::Side ? 20 : 24;
    double pts[8] = {sx - wTop / 2, sy - 1, sx + wTop / 2, sy - 1, hx + wHip / 2, hy + 4, hx - wHip / 2, hy + 4};
    polygon(cr, pts, 4);
    fillStroke(cr, L(pal::shirt), pal::ink, 2);
    // Bib and trousers top.
    double bibTop = sy + (hy - sy) * 0.3;
    double tx = sx + (hx - sx) * 0.3;
    double bib[8] = {tx - wTop * 0.33 - (view == View::Side ? 2 : 0),
                     bibTop,
                     tx + wTop * 0.33,
                     bibTop,
                     hx + wHip / 2,
                     hy + 5,
                     hx - wHip / 2,
                     hy + 5};
    polygon(cr, bib, 4);
    fillStroke(cr, L(pal::overalls), pal::ink, 1.8);
    if (view != View::Side) {
        // Straps and buttons (crossed on the back).
        cairo_set_line_width(cr, 3);
        setColor(cr, L(shade(pal::overalls, 0.85)));
        if (view == View::Front) {
            cairo_move_to(cr, tx - wTop * 0.3, bibTop);
            cairo_line_to(cr, sx - wTop * 0.3, sy);
            cairo_move_to(cr, tx + wTop * 0.3, bibTop);
            cairo_line_to(cr, sx + wTop * 0.3, sy);
        } else {
            cairo_move_to(cr, sx - wTop * 0.32, sy);
            cairo_line_to(cr, hx + wHip * 0.2, hy - 2);
            cairo_move_to(cr, sx + wTop * 0.32, sy);
            cairo_line_to(cr, hx - wHip * 0.2, hy - 2);
        }
        cairo_stroke(cr);
        if (view == View::Front) {
            for (int s = -1; s <= 1; s += 2) {
                circle(cr, tx + s * wTop * 0.26, bibTop + 2.5, 1.8);
                fillWith(cr, L(pal::hardhat));
            }
            roundRect(cr, tx - 5, bibTop + 6, 10, 7, 1.5); // pocket
            setColor(cr, L(shade(pal::overalls, 0.75)));
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
        }
    } else {
        circle(cr, tx - 3, bibTop + 2.5, 1.8);
        fillWith(cr, L(pal::hardhat));
    }
}

void drawWorker(cairo_t* cr, double w, double h, const Pose& p)
{
    const Look L{p.charred, p.flash};
    const double footY = h - 10;
    const double cx = w / 2 + p.x;
    const double hipY = footY - 31 + p.y;
    softShadow(cr, w / 2, footY + 2, 22, 5, 0.35);

    cairo_save(cr);
    if (p.view == View::Side) {
        // Lean pivots the upper body around the hip.
        double sx = cx - 27 * std::sin(p.lean), sy = hipY - 27 * std::cos(p.lean);
        sideArm(cr, sx + 2, sy + 3, p.armFar, p.elbowFar, L, true);
        sideLeg(cr, cx + 1, hipY, p.legFar, p.kneeFar, L, true);
        torso(cr, sx, sy, cx, hipY, View::Side, L);
        sideLeg(cr, cx - 1, hipY, p.legNear, p.kneeNear, L, false);
        head(cr, sx - 3 * std::cos(p.lean) - 2, sy - 13, p, L);
        sideArm(cr, sx - 1, sy + 3, p.armNear, p.elbowNear, L, false);
    } else {
        const double sx = cx + p.lean * 4, sy = hipY - 27;
        // Legs: each foot lifts by legNear / legFar px; the knee kicks out as it lifts.
        for (int s = -1; s <= 1; s += 2) {
            double lift = s < 0 ? p.legNear : p.legFar;
            double hx = cx + s * 6.5, fx = cx + s * 7.5, fy = footY - lift;
            double kx = (hx + fx) / 2 + s * (1.5 + lift * 0.45), ky = (hipY + fy) / 2 - lift * 0.35;
            limb(cr, hx, hipY, kx, ky, 11, L(pal::overalls));
            limb(cr, kx, ky, fx, fy - 2, 10, L(pal::overalls));
            boot(cr, fx, fy, 0, L);
        }
        // Arms behind the torso in back view when pushing up; else beside it.
        auto arm = [&](int s, double hx, double hy) {
            double shx = sx + s * 12, shy = sy + 4;
            double ex = shx + s * (4 + hx * 0.35), ey = shy + hy * 0.5;
            limb(cr, shx, shy, ex, ey, 8.5, L(pal::shirt));
            limb(cr, ex, ey, shx + s * hx, shy + hy, 7, L(pal::skin));
            glove(cr, shx + s * hx, shy + hy, L);
        };
        bool armsBehind = p.view == View::Back && p.handLy < 0;
        if (armsBehind) {
            arm(-1, p.handLx, p.handLy);
            arm(1, p.handRx, p.handRy);
        }
        torso(cr, sx, sy, cx, hipY, p.view, L);
        if (!armsBehind && !p.handsForward) {
            arm(-1, p.handLx, p.handLy);
            arm(1, p.handRx, p.handRy);
        }
        if (p.handsForward) {
            // Pushing towards the viewer: forearms foreshortened, gloves big in front of the chest.
            for (int s = -1; s <= 1; s += 2) {
                double shx = sx + s * 12, shy = sy + 4;
                double gx = sx + s * 9, gy = sy + 12 + (s < 0 ? p.handLy : p.handRy);
                limb(cr, shx, shy, gx, gy, 9, L(pal::shirt));
                circle(cr, gx, gy + 2, 6.5);
                fillStroke(cr, L(hex(0xe0b23a)), pal::ink, 1.6);
            }
        }
        head(cr, sx + (p.view == View::Front ? p.head * 1.5 : 0), sy - 13, p, L);
    }
    cairo_restore(cr);

    if (p.skeleton) {
        // X-ray: bones drawn over a glowing silhouette.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColor(cr, hex(0x12304a), 0.9);
        cairo_set_line_width(cr, 2.4);
        double sy = hipY - 27;
        cairo_move_to(cr, cx, hipY);
        cairo_line_to(cr, cx, sy);
        for (int k = 0; k < 4; ++k) {
            cairo_move_to(cr, cx - 8, sy + 4 + k * 5);
            cairo_line_to(cr, cx + 8, sy + 4 + k * 5);
        }
        cairo_move_to(cr, cx - 12, sy + 2);
        cairo_line_to(cr, cx + 12, sy + 2);
        cairo_move_to(cr, cx - 7, hipY);
        cairo_line_to(cr, cx + 7, hipY);
        cairo_stroke(cr);
        circle(cr, cx, sy - 13, 8);
        cairo_stroke(cr);
        circle(cr, cx - 3, sy - 14, 2);
        circle(cr, cx + 3, sy - 14, 2);
        cairo_fill(cr);
    }
}

// Lightning bolt from (x0, y0) to (x1, y1), zigzag seeded by `seed`.
void zap(cairo_t* cr, double x0, double y0, double x1, double y1, unsigned seed, double a)
{
    cairo_move_to(cr, x0, y0);
    const int steps = 5;
    for (int k = 1; k < steps; ++k) {
        double t = double(k) / steps;
        double nx = -(y1 - y0), ny = x1 - x0, len = std::hypot(nx, ny);
        double off = (hash01(seed * 13 + k) - 0.5) * 10;
        cairo_line_to(cr, x0 + (x1 - x0) * t + nx / len * off, y0 + (y1 - y0) * t + ny / len * off);
    }
    cairo_line_to(cr, x1, y1);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_width(cr, 3.5);
    setColor(cr, hex(0x64c8ff), 0.6 * a);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    setColor(cr, hex(0xf4fbff), a);
    cairo_stroke(cr);
}

void smokePuffs(cairo_t* cr, double w, double baseY, double t, int count, double alpha)
{
    for (int k = 0; k < count; ++k) {
        // Puffs rise to the frame's top and are gone before they reach it.
        double life = std::fmod(t * 1.6 + k / double(count), 1.0);
        double x = w / 2 + (hash01(k * 7 + 1) - 0.5) * 30 + std::sin(life * 6 + k) * 5;
        double y = baseY - life * (baseY - 4);
        double r = 3 + life * 8;
        circle(cr, x, y, r);
        fillWith(cr, mix(hex(0x3c3c3c), hex(0x9a9a9a), life), alpha * (1 - smooth((life - 0.4) / 0.45)) * 0.9);
    }
}

// Gait phase of frame i in a 24-frame cycle, zero at frame 7 (the standing frame).
double gait(int i, int n) { return 2 * kPi * double(i - 6) / n; }

Pose walkSide(int i, int n)
{
    double ph = gait(i, n);
    Pose p;
    p.view = View::Side;
    double s = std::sin(ph);
    // A leg swings forward while cos > 0: its knee folds most at mid-swing; the standing leg is
    // almost straight. The body dips 4.5 px as each foot comes down: at game scale a smaller bob
    // does not read.
    p.legNear = 0.52 * s;
    p.legFar = -0.52 * s;
    p.kneeNear = 0.12 + 1.0 * std::pow(std::fmax(0, std::cos(ph)), 1.5);
    p.kneeFar = 0.12 + 1.0 * std::pow(std::fmax(0, -std::cos(ph)), 1.5);
    p.armNear = -0.55 * s;
    p.armFar = 0.55 * s;
    p.elbowNear = 0.45 + 0.5 * std::fmax(0, -s);
    p.elbowFar = 0.45 + 0.5 * std::fmax(0, s);
    p.y = 4.5 * s * s;
    p.lean = 0.06;
    return p;
}

Pose walkFront(int i, int n, View view)
{
    double ph = gait(i, n), s = std::sin(ph);
    Pose p;
    p.view = view;
    // Each foot lifts well clear with its knee kicking out; the body sways over the standing foot
    // and dips 4.5 px as each foot comes down.
    p.legNear = 11 * std::fmax(0, s);
    p.legFar = 11 * std::fmax(0, -s);
    p.x = 1.5 * s;
    p.y = 4.5 * s * s;
    // Hands swing forward and back: seen from the front they rise and fall, the elbows bending.
    p.handLx = 5 - 2 * s;
    p.handRx = 5 + 2 * s;
    p.handLy = 24 - 8 * s;
    p.handRy = 24 + 8 * s;
    return p;
}

Pose pushSide(int i, int n)
{
    double ph = gait(i, n), s = std::sin(ph);
    Pose p;
    p.view = View::Side;
    p.lean = 0.38;
    p.legNear = -0.05 + 0.45 * s; // legs drive back under the leaning body, knees always bent
    p.legFar = -0.05 - 0.45 * s;
    p.kneeNear = 0.35 + 0.7 * std::pow(std::fmax(0, std::cos(ph)), 1.5);
    p.kneeFar = 0.35 + 0.7 * std::pow(std::fmax(0, -std::cos(ph)), 1.5);
    p.armNear = 1.4 + 0.08 * s;
    p.armFar = 1.3 - 0.08 * s;
    p.elbowNear = 0.5 + 0.2 * std::fmax(0, s); // the arms give a little with each shove
    p.elbowFar = 0.55 + 0.2 * std::fmax(0, -s);
    p.y = 1 + 2.5 * s * s;
    p.x = 2;
    return p;
}

Pose pushFront(int i, int n, View view)
{
    Pose p = walkFront(i, n, view);
    double s = std::sin(gait(i, n));
    p.y += 3;
    if (view == View::Back) {
        // Hands up against the box ahead.
        p.handLx = 2;
        p.handRx = 2;
        p.handLy = -14 + 2 * s;
        p.handRy = -14 - 2 * s;
    } else {
        p.handsForward = true;
        p.handLy = 1.5 * s;
        p.handRy = -1.5 * s;
        p.lean = 0;
    }
    return p;
}

// Idle: breathe, look left and right, wipe the brow, settle (t 0..1).
Pose idle(int i, int n)
{
    double t = double(i) / n;
    Pose p;
    p.view = View::Front;
    p.y = 0.8 * std::sin(t * 2 * kPi * 3) * (i == 0 ? 0 : 1);
    auto seg = [t](double a, double b) { return smooth((t - a) / (b - a)); };
    p.head = -seg(0.08, 0.16) + 2 * seg(0.24, 0.34) - seg(0.42, 0.5);
    // Right hand (viewer's right) rises to the brow, wipes across, comes down.
    double up = seg(0.52, 0.6) - seg(0.84, 0.92);
    double across = seg(0.62, 0.7) - seg(0.7, 0.8);
    p.handRx = 4 + up * (-6 - across * 14);
    p.handRy = 26 - up * 48;
    p.head += up * 0.25;
    p.sweat = seg(0.5, 0.55) * (1 - seg(0.7, 0.78));
    p.blink = (std::fabs(t - 0.2) < 0.015 || std::fabs(t - 0.95) < 0.015) ? 1 : 0;
    return p;
}

Pose electrocution(int i, int n)
{
    Pose p;
    p.view = View::Side;
    double t = double(i) / (n - 1);
    bool on = (i % 4) < 2 && t < 0.8;
    p.armNear = 2.6 + 0.25 * std::sin(i * 2.1);
    p.armFar = 2.4 + 0.25 * std::cos(i * 1.7);
    p.elbowNear = -0.3;
    p.elbowFar = -0.4;
    p.legNear = 0.25 * std::sin(i * 1.3);
    p.legFar = -0.25 * std::sin(i * 1.3);
    p.x = (hash01(i) - 0.5) * 4;
    p.y = -2 + (hash01(i + 40) - 0.5) * 3;
    p.flash = on ? 0.85 : 0;
    p.skeleton = on;
    p.hatOff = t > 0.35;
    p.charred = smooth((t - 0.6) / 0.4) * 0.7;
    if (t > 0.8) {
        // Slump at the end.
        double k = smooth((t - 0.8) / 0.2);
        p.armNear = 0.3;
        p.armFar = 0.2;
        p.elbowNear = p.elbowFar = 0.2;
        p.lean = 0.25 * k;
        p.y = 2.5 * k; // his feet stay inside the frame
        p.legNear = p.legFar = 0;
        p.blink = 1;
    }
    return p;
}

Pose burned(int i, int n)
{
    Pose p;
    p.view = View::Side;
    double t = double(i) / (n - 1);
    p.charred = smooth(t / 0.25);
    p.hatOff = t > 0.12;
    p.armNear = 0.35 * (1 - smooth(t / 0.3)) + 0.1;
    p.armFar = 0.1;
    p.elbowNear = 0.4;
    p.blink = (i > 20 && (i / 6) % 3 == 0) ? 1 : 0; // blinking white eyes in the soot
    // Dazed: he sways, coughs twice (doubling over, the arm coming up to the mouth), shakes his head,
    // then slumps backwards a little at the end.
    double k = smooth((t - 0.7) / 0.3);
    p.lean = -0.05 * std::sin(i * 0.5) * (1 - k) - 0.2 * k;
    p.x = 1.5 * std::sin(i * 0.35) * (1 - k);
    p.y = 3 * k;
    for (int cough : {16, 28}) {
        double c = pulse(clamp01((i - cough) / 5.0));
        p.lean += 0.28 * c;
        p.y += 2 * c;
        p.armNear += 1.6 * c;
        p.elbowNear += 1.2 * c;
    }
    if (i >= 36 && i < 42)
        p.head = 0.6 * std::sin((i - 36) * kPi / 1.5); // a nodding shake
    return p;
}

void addCycle(std::vector<Frame>& out, const std::string& stem, int count,
              std::function<void(cairo_t*, double, double, int, int)> paint)
{
    for (int i = 0; i < count; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%04d.png", i + 1);
        out.push_back({stem + suffix, 96, 120,
                       [paint, i, count](cairo_t* cr, double w, double h) { paint(cr, w, h, i, count); }});
    }
}

} // namespace

void standingWorker(cairo_t* cr, double eyeX, double eyeY, double scale, double handX, double handY)
{
    // In the game's 96 x 120 frame a front-facing worker's eyes centre on (48, 40) and his right
    // shoulder (the viewer's right) on (60, 56).
    Pose p;
    p.view = View::Front;
    p.noEyes = true;
    p.handRx = 48 + (handX - eyeX) / scale - 60;
    p.handRy = 40 + (handY - eyeY) / scale - 56;
    cairo_save(cr);
    cairo_translate(cr, eyeX, eyeY);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -48, -40);
    drawWorker(cr, 96, 120, p);
    cairo_restore(cr);
}

void addWorkerArt(Catalog& c)
{
    std::vector<Frame> all;
    auto posed = [](Pose (*make)(int, int)) {
        return [make](cairo_t* cr, double w, double h, int i, int n) { drawWorker(cr, w, h, make(i, n)); };
    };
    addCycle(all, "tk_char_idle_act", 85, posed(idle));
    addCycle(all, "tk_char_walk_left", 24, posed(walkSide));
    addCycle(all, "tk_char_walk_up", 24,
             [](cairo_t* cr, double w, double h, int i, int n) { drawWorker(cr, w, h, walkFront(i, n, View::Back)); });
    addCycle(all, "tk_char_walk_down", 24,
             [](cairo_t* cr, double w, double h, int i, int n) { drawWorker(cr, w, h, walkFront(i, n, View::Front)); });
    addCycle(all, "tk_char_push_left", 24, posed(pushSide));
    addCycle(all, "tk_char_push_up", 24,
             [](cairo_t* cr, double w, double h, int i, int n) { drawWorker(cr, w, h, pushFront(i, n, View::Back)); });
    addCycle(all, "tk_char_push_down", 24,
             [](cairo_t* cr, double w, double h, int i, int n) { drawWorker(cr, w, h, pushFront(i, n, View::Front)); });
    addCycle(all, "tk_char_electrocution", 28, [](cairo_t* cr, double w, double h, int i, int n) {
        Pose p = electrocution(i, n);
        double t = double(i) / (n - 1);
        if (p.flash > 0)
            glow(cr, w / 2, h * 0.55, 46, hex(0x64c8ff), 0.5);
        drawWorker(cr, w, h, p);
        if (t < 0.8)
            for (int k = 0; k < 3; ++k) {
                double a = hash01(i * 5 + k) * 2 * kPi;
                zap(cr, w / 2 + 10 * std::cos(a), h * 0.5 + 14 * std::sin(a), w / 2 + 44 * std::cos(a),
                    h * 0.5 + 50 * std::sin(a) * 0.9, i * 5 + k, 1);
            }
        if (t > 0.6)
            smokePuffs(cr, w, h * 0.3, t, 4, smooth((t - 0.6) / 0.2));
    });
    addCycle(all, "tk_char_burned", 50, [](cairo_t* cr, double w, double h, int i, int n) {
        // Two frames of flinch first, while the box flashes: the arms thrown up before his face,
        // the eyes shut, leaning away. The flames come after.
        if (i < 2) {
            Pose p;
            p.view = View::Side;
            p.armNear = 2.3 + 0.2 * i;
            p.armFar = 2.0 + 0.2 * i;
            p.elbowNear = p.elbowFar = 1.1;
            p.lean = -0.12 - 0.06 * i;
            p.y = -1.5 * i;
            p.blink = 1;
            drawWorker(cr, w, h, p);
            return;
        }
        i -= 2;
        n -= 2;
        double t = double(i) / (n - 1);
        // The fireball's last flames lick up the body first.
        double fire = 1 - smooth(t / 0.3);
        if (fire > 0)
            glow(cr, w / 2, h * 0.6, 50, pal::orange, 0.8 * fire);
        drawWorker(cr, w, h, burned(i, n));
        if (fire > 0)
            for (int k = 0; k < 6; ++k) {
                double fx = w / 2 + (k - 2.5) * 9, fh = (18 + 14 * hash01(i * 6 + k)) * fire;
                cairo_move_to(cr, fx - 6, h - 14);
                cairo_curve_to(cr, fx - 6, h - 14 - fh * 0.6, fx, h - 14 - fh * 0.8, fx + 1, h - 14 - fh);
                cairo_curve_to(cr, fx + 2, h - 14 - fh * 0.6, fx + 6, h - 14 - fh * 0.4, fx + 6, h - 14);
                cairo_close_path(cr);
                fillWith(cr, k % 2 ? pal::orange : pal::yellow, 0.85);
            }
        smokePuffs(cr, w, h * 0.35, t, 6, smooth(t / 0.2) * (1 - 0.5 * smooth((t - 0.5) / 0.5)));
        // A cough of soot from the mouth, and flakes of it dropping off him.
        for (int cough : {16, 28}) {
            double u = (i - cough - 2) / 8.0;
            if (u < 0 || u > 1)
                continue;
            for (int q = 0; q < 3; ++q) {
                circle(cr, w / 2 - 14 - 10 * u - 4 * q, h * 0.42 - 6 * u - 3 * q, 3 + 4 * u + q);
                fillWith(cr, hex(0x3a3a3c), 0.8 * (1 - u));
            }
        }
        if (t > 0.2)
            for (int q = 0; q < 5; ++q) {
                double life = std::fmod(t * 3 + hash01(q + 70), 1.0);
                double fx = w / 2 + (hash01(q + 80) - 0.5) * 34, fy = h * 0.45 + life * (h * 0.45);
                cairo_rectangle(cr, fx, fy, 2.5, 2);
                fillWith(cr, hex(0x1e1e20), 0.9 * (1 - life));
            }
    });

    // About a hundred frames per sheet, each cycle whole in one sheet: idle and the side walk; the
    // walks up and down and two pushes; the last push and the two deaths.
    const struct {
        const char* sheet;
        size_t frames;
    } split[3] = {{"player0", 85 + 24}, {"player1", 4 * 24}, {"player2", 24 + 28 + 50}};
    size_t k = 0;
    for (const auto& part : split) {
        Sheet& sheet = c.sheet(part.sheet);
        for (size_t end = std::min(all.size(), k + part.frames); k < end; ++k)
            sheet.frames.push_back(std::move(all[k]));
    }
}

} // namespace bake
