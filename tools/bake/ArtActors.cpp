// Things that move on the board: robots, boosters, teleports, merges and the explosive box's blast.
#include "tools/bake/Bake.h"
#include "tools/bake/Draw.h"

namespace bake {
namespace {

// Patrol robot on two stubby legs. bob: body raise in px; step: -1..1 which leg is lifted; eye: -1..1
// scan; blink: antenna light on.
void robot(cairo_t* cr, double w, double h, double bob, double step, double eye, bool light)
{
    const double cx = w / 2, footY = h - 8;
    softShadow(cr, cx, footY + 1, 26, 5, 0.35);
    // Legs.
    for (int s = -1; s <= 1; s += 2) {
        double lift = std::fmax(0, s * step) * 7;
        double lx = cx + s * 12;
        limb(cr, lx, footY - 26 - bob, lx, footY - 6 - lift, 7, pal::steelDark);
        roundRect(cr, lx - 9, footY - 8 - lift, 18, 8, 3);
        fillStroke(cr, hex(0x3a3f47), pal::ink, 1.6);
    }
    const double by = footY - 62 - bob;
    // Arms (claws) at the sides, swinging a little against the step.
    for (int s = -1; s <= 1; s += 2) {
        double ax = cx + s * 25, ay = by + 22;
        double hx = ax + s * 5, hy = ay + 18 - s * step * 3;
        limb(cr, ax, ay, hx, hy, 6, pal::steel);
        cairo_arc(cr, hx, hy + 3, 5, s < 0 ? 0.2 * kPi : -0.2 * kPi + kPi, s < 0 ? 1.8 * kPi : 0.8 * kPi + kPi);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
    }
    // Body: a box with a hazard band and a vent.
    roundRect(cr, cx - 22, by + 12, 44, 34, 6);
    fillStroke(cr, hex(0xd4dbe2), pal::ink, 2.5);
    hazardStripes(cr, cx - 20, by + 36, 40, 7, 10, 0);
    for (int k = 0; k < 3; ++k) {
        roundRect(cr, cx - 9, by + 18 + k * 5, 18, 2.5, 1);
        fillWith(cr, shade(pal::steelDark, 0.8));
    }
    // Head: a dome with a visor and a red scanning eye.
    cairo_new_path(cr);
    cairo_arc(cr, cx, by + 12, 18, kPi, 2 * kPi);
    cairo_close_path(cr);
    fillStroke(cr, hex(0xb9c4cf), pal::ink, 2.5);
    roundRect(cr, cx - 13, by + 1, 26, 8, 4);
    fillWith(cr, hex(0x1b1f26));
    glow(cr, cx + eye * 8, by + 5, 9, pal::red, 0.8);
    circle(cr, cx + eye * 8, by + 5, 2.6);
    fillWith(cr, hex(0xff8a80));
    // Antenna.
    limb(cr, cx, by - 6, cx + 3, by - 16, 2, pal::steelDark);
    circle(cr, cx + 3, by - 17, 3.2);
    fillStroke(cr, light ? pal::yellow : hex(0x8a6d1a), pal::ink, 1.2);
    if (light)
        glow(cr, cx + 3, by - 17, std::fmin(9, by - 18), pal::yellow, 0.6); // inside the frame's top
}

struct BoosterLook {
    const char* stem;
    Rgb color;
    Icon icon;
};

void boosterBadge(cairo_t* cr, double cx, double cy, double r, const BoosterLook& b, double glowAmount)
{
    // The frames centre the badge across and keep cy clear above it: the glow ends inside them.
    glow(cr, cx, cy, std::fmin(r * 1.7, std::fmin(cx, cy) - 1), b.color, 0.35 + 0.35 * glowAmount);
    circle(cr, cx, cy, r);
    fillBall(cr, cx - r * 0.35, cy - r * 0.4, cx, cy, r,
             {{0, shade(b.color, 1.45)}, {0.7, b.color}, {1, shade(b.color, 0.6)}}, true);
    setColor(cr, pal::ink);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    circle(cr, cx, cy, r * 0.78);
    setColor(cr, pal::white, 0.6);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    icon(cr, b.icon, cx + 1, cy + 1.5, r * 0.5, pal::ink);
    icon(cr, b.icon, cx, cy, r * 0.5, pal::white);
}

void sparkles(cairo_t* cr, double cx, double cy, double t, int count, double reach, Rgb c, unsigned seed)
{
    for (int k = 0; k < count; ++k) {
        double a = 2 * kPi * (k + 0.6 * hash01(seed + k)) / count;
        double speed = 0.7 + 0.3 * hash01(seed + 50 + k);
        double d = reach * speed * (1 - (1 - t) * (1 - t)); // fast out, slowing down
        double s = 10 * (0.6 + 0.5 * hash01(seed + 90 + k)) * (1 - 0.7 * t);
        double x = cx + d * std::cos(a), y = cy + d * std::sin(a) * 0.8 + 20 * t * t; // a little gravity
        double alpha = 1 - smooth((t - 0.55) / 0.45);
        if (alpha <= 0 || s <= 0.5)
            continue;
        // Trail back towards the centre.
        double tx = cx + d * 0.6 * std::cos(a), ty = cy + d * 0.6 * std::sin(a) * 0.8 + 12 * t * t;
        cairo_move_to(cr, tx, ty);
        cairo_line_to(cr, x, y);
        cairo_set_line_width(cr, s * 0.35);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColor(cr, c, 0.5 * alpha);
        cairo_stroke(cr);
        glow(cr, x, y, s * 1.6, c, 0.5 * alpha);
        star(cr, x, y, s * 1.2, 0.42, k % 2 ? 5 : 4, t * 4 + k);
        setColor(cr, k % 3 ? c : pal::white, alpha);
        cairo_fill_preserve(cr);
        setColor(cr, pal::ink, 0.7 * alpha);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
}

// A burst: flash, ring and sparkles, t 0..1.
void burst(cairo_t* cr, double cx, double cy, double t, double reach, Rgb c, unsigned seed)
{
    // Read at game scale: a solid flash star, a thick outlined ring and strong colour, not a haze.
    double flash = 1 - smooth(t / 0.3);
    glow(cr, cx, cy, 15 + reach * 0.5 * smooth(t / 0.3), pal::white, 0.9 * flash);
    glow(cr, cx, cy, reach * (0.4 + 0.5 * smooth(t)), c, 0.6 * (1 - t));
    if (t < 0.3) {
        star(cr, cx, cy, 12 + reach * 0.55 * smooth(t / 0.2), 0.35, 8, t * 3);
        fillWith(cr, mix(c, pal::white, 0.6), 0.95 * flash);
    }
    const double ring = 8 + reach * 0.85 * smooth(t), fade = 1 - smooth((t - 0.25) / 0.75);
    circle(cr, cx, cy, ring);
    setColor(cr, pal::ink, 0.55 * fade);
    cairo_set_line_width(cr, 12 * (1 - t) + 2.5);
    cairo_stroke_preserve(cr);
    setColor(cr, shade(c, 1.15), fade);
    cairo_set_line_width(cr, 12 * (1 - t) + 0.5);
    cairo_stroke_preserve(cr);
    setColor(cr, pal::white, 0.7 * fade);
    cairo_set_line_width(cr, 3 * (1 - t));
    cairo_stroke(cr);
    sparkles(cr, cx, cy, t, 12, reach, c, seed);
    // Late twinkles where the sparkles passed.
    for (int k = 0; k < 6; ++k) {
        double t0 = 0.3 + 0.5 * hash01(seed + 200 + k), u = (t - t0) / 0.2;
        if (u < 0 || u > 1)
            continue;
        double a = 2 * kPi * hash01(seed + 300 + k), d = reach * (0.4 + 0.5 * hash01(seed + 400 + k));
        star(cr, cx + d * std::cos(a), cy + d * std::sin(a) * 0.8, 7 * std::sin(kPi * u), 0.25, 4);
        fillWith(cr, pal::white, 0.9);
    }
}

void teleportPad(cairo_t* cr, double w, double h, double t)
{
    const double cx = w / 2, cy = h / 2 - 2, rx = 36, ry = 28;
    floorPlate(cr, w, h);
    ellipse(cr, cx, cy + 4, rx, ry);
    fillWith(cr, pal::steelDark);
    ellipse(cr, cx, cy, rx, ry);
    fillStroke(cr, pal::steel, pal::ink, 2.5);
    ellipse(cr, cx, cy, rx - 7, ry - 6);
    fillWith(cr, hex(0x0d2440));
    glow(cr, cx, cy, rx * 0.9, pal::blueGlow, 0.55 + 0.25 * pulse(t));
    // Swirl: three arcs rotating one third of a turn over the loop (seamless with threefold symmetry).
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, 1, ry / rx);
    for (int k = 0; k < 3; ++k) {
        double a0 = t * 2 * kPi / 3 + k * 2 * kPi / 3;
        for (int ring = 0; ring < 2; ++ring) {
            double r = ring ? 14 : 23;
            cairo_arc(cr, 0, 0, r, a0 + ring * 0.9, a0 + ring * 0.9 + 1.3);
            cairo_set_line_width(cr, ring ? 3 : 4);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            setColor(cr, ring ? pal::white : hex(0x9ad8ff), 0.85);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
    for (int k = 0; k < 4; ++k) {
        double a = kPi / 4 + k * kPi / 2;
        bolt(cr, cx + (rx - 3.5) * std::cos(a), cy + (ry - 3) * std::sin(a), 2.2);
    }
}

// Upper glow drawn above the objects: faint rising motes and a halo, mostly see-through.
void teleportGlow(cairo_t* cr, double w, double h, double t)
{
    const double cx = w / 2;
    ellipse(cr, cx, h * 0.75, 30, 9);
    setColor(cr, pal::blueGlow, 0.25 + 0.2 * pulse(t));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    for (int k = 0; k < 8; ++k) {
        double life = std::fmod(t + k / 8.0, 1.0);
        double x = cx + (hash01(k * 3 + 5) - 0.5) * 50;
        double y = h * 0.8 - life * h * 0.7;
        double r = 3 * (1 - life) + 1.5;
        glow(cr, x, y, std::fmin(r * 4, std::fmin(h - y, std::fmin(x, w - x)) - 1), pal::blueGlow, 0.9 * (1 - life));
        circle(cr, x, y, r);
        fillWith(cr, pal::white, 0.8 * (1 - life));
    }
}

// The blast of the explosive box, 17 frames at 24 a second: the box swells and flashes, a fireball
// at least the box's size bursts out and is full by frame 6, then cools into smoke that lingers and
// rises. Everything stays inside the frame.
void fireball(cairo_t* cr, double w, double h, int i, int n)
{
    const double cx = w / 2, cy = h / 2 + 10;
    if (i < 2) {
        double s = 1.04 + 0.08 * i;
        glow(cr, cx, h / 2, 50 + 20 * i, i ? pal::white : pal::yellow, 0.45 + 0.4 * i);
        cairo_save(cr);
        cairo_translate(cr, cx, h / 2);
        cairo_scale(cr, s, s);
        cairo_translate(cr, -38, -42);
        explosiveBox(cr, 76, 84);
        cairo_restore(cr);
        if (i == 1) {
            roundRect(cr, cx - 38 * s, h / 2 - 42 * s, 76 * s, 84 * s, 8);
            fillWith(cr, pal::white, 0.45);
        }
        return;
    }
    const int k = i - 2;                       // 0 .. n - 3 over the blast
    const double grow = smooth((k + 1) / 4.0); // full by frame 6
    const double u = double(k) / (n - 3);      // 0 .. 1
    const double r = 56 + 30 * grow;           // the box's half diagonal, then bigger
    const double heat = 1 - smooth((u - 0.15) / 0.55);
    const double fire = 1 - smooth((u - 0.35) / 0.45);
    const double rise = 16 * u;

    // Smoke: puffs around and above the fire that grow, darken the fire's edge, drift up and thin out.
    const double smoke = smooth(u / 0.3) * (1 - smooth((u - 0.7) / 0.3) * 0.85);
    for (int p = 0; p < 12; ++p) {
        double a = p * 2 * kPi / 12 + hash01(p) * 0.4;
        double d = r * (0.55 + 0.3 * smooth(u)) * (0.9 + 0.2 * hash01(p + 9));
        double pr = 16 + 14 * smooth(u) + 5 * hash01(p + 3);
        double px = cx + d * std::cos(a), py = cy + d * std::sin(a) * 0.75 - rise - 10 * u * hash01(p + 5);
        circle(cr, px, py, pr);
        fillWith(cr, mix(hex(0x3a3836), hex(0x8c8a88), smooth(u)), 0.8 * smoke);
    }
    // As the fire dies its middle fills with smoke too, so the cloud does not read as a ring.
    for (int p = 0; p < 4; ++p) {
        double px = cx + (p - 1.5) * 16, py = cy - rise - 8 + 10 * hash01(p + 40);
        circle(cr, px, py, 20 + 8 * smooth(u));
        fillWith(cr, mix(hex(0x4a4846), hex(0x9a9896), smooth(u)), 0.75 * smoke * smooth((u - 0.3) / 0.3));
    }
    // The flash of the first blast frame.
    if (k == 0)
        glow(cr, cx, cy, r * 1.15, pal::white, 0.9);
    // Fire: three wobbling layers, the hot core shrinking as it cools.
    const Rgb layers[3] = {hex(0xc62a22), pal::orange, hex(0xffe27a)};
    for (int l = 0; l < 3; ++l) {
        double lr = r * (1 - l * 0.27) * (l == 2 ? 0.4 + 0.6 * heat : 1) * (0.75 + 0.25 * fire);
        cairo_new_path(cr);
        for (int q = 0; q <= 18; ++q) {
            double a = q * 2 * kPi / 18;
            double wob = 1 + 0.12 * std::sin(q * 2.3 + i * 0.9 + l) + 0.05 * std::sin(q * 5.1 + i);
            double px = cx + lr * wob * std::cos(a), py = cy + lr * wob * std::sin(a) * 0.88 - rise * 0.6;
            if (q == 0)
                cairo_move_to(cr, px, py);
            else
                cairo_line_to(cr, px, py);
        }
        cairo_close_path(cr);
        fillWith(cr, layers[l], 0.95 * fire);
    }
    glow(cr, cx, cy - rise * 0.6, r * 0.8, pal::white, 0.7 * heat * (1 - u));
    // Fragments of the box flying out, gone before they reach the frame's edge.
    const double out = smooth(u / 0.6);
    for (int q = 0; q < 8; ++q) {
        double a = -kPi / 2 + (hash01(q + 30) - 0.5) * 2.8;
        double d = 24 + 64 * out;
        double fx = cx + d * std::cos(a), fy = cy + d * std::sin(a) + 30 * out * out;
        cairo_save(cr);
        cairo_translate(cr, fx, fy);
        cairo_rotate(cr, u * 8 + q);
        cairo_rectangle(cr, -5, -3.5, 10, 7);
        cairo_restore(cr);
        cairo_push_group(cr);
        fillStroke(cr, q % 2 ? hex(0xb0281f) : pal::hazard, pal::ink, 1.2);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 1 - smooth((u - 0.45) / 0.25));
    }
}

} // namespace

void addActorArt(Catalog& c)
{
    Sheet& bots = c.sheet("game1");
    bots.addSeq("tk_robot_idle", 34, 80, 96, [](cairo_t* cr, double w, double h, int i, int n) {
        double t = double(i) / n;
        robot(cr, w, h, i == 0 ? 0 : 2 * pulse(t * 2), 0, i == 0 ? 0 : std::sin(t * 2 * kPi), (i / 4) % 2 == 0);
    });
    bots.addSeq("tk_robot_move", 20, 80, 96, [](cairo_t* cr, double w, double h, int i, int n) {
        double ph = 2 * kPi * i / n;
        robot(cr, w, h, 2.5 * std::fabs(std::sin(ph)), std::sin(ph), 0, (i / 3) % 2 == 0);
    });
    bots.addSeq("tk_box_explosive", 17, 224, 224, fireball);

    const BoosterLook boosters[4] = {{"points", hex(0xf2b41b), Icon::Points},
                                     {"speed", hex(0x2f8fe0), Icon::Speed},
                                     {"strenght", hex(0xd8322e), Icon::Strength},
                                     {"time", hex(0x38b24a), Icon::Time}};
    for (int k = 0; k < 4; ++k) {
        const BoosterLook b = boosters[k];
        Sheet& s = c.sheet(k < 2 ? "game2" : "game3");
        s.addSeq(std::string("tk_") + b.stem + "_booster_idle", 30, 72, 80,
                 [b](cairo_t* cr, double w, double h, int i, int n) {
                     double t = double(i) / n, lift = 4 * std::sin(2 * kPi * t);
                     softShadow(cr, w / 2, h - 8, 20 - lift, 5, 0.35);
                     boosterBadge(cr, w / 2, h / 2 - 6 - lift, 24 * (1 + 0.04 * std::sin(4 * kPi * t)), b,
                                  pulse(2 * t));
                 });
        s.addSeq(std::string("tk_") + b.stem + "_booster_taken", 30, 128, 128,
                 [b, k](cairo_t* cr, double w, double h, int i, int n) {
                     double t = double(i) / (n - 1);
                     double cx = w / 2, cy = h / 2;
                     // The badge pops and rises as it fades; a ring bursts out over it with sparkles.
                     double a = 1 - smooth((t - 0.35) / 0.65);
                     if (a > 0) {
                         double pop =
                             t < 0.2 ? 1 + 0.45 * std::sin(kPi * t / 0.4) : 1.45 - 0.25 * smooth((t - 0.2) / 0.8);
                         cairo_push_group(cr);
                         boosterBadge(cr, cx, cy - 24 * smooth(t), 24 * pop, b, 1);
                         cairo_pop_group_to_source(cr);
                         cairo_paint_with_alpha(cr, a);
                     }
                     circle(cr, cx, cy, 26 + 36 * smooth(t));
                     setColor(cr, shade(b.color, 1.4), 1 - t);
                     cairo_set_line_width(cr, 7 * (1 - t) + 0.5);
                     cairo_stroke(cr);
                     sparkles(cr, cx, cy, t, 12, 58, shade(b.color, 1.3), 100 + k * 17);
                 });
    }

    // Teleports share a sheet with two of the boosters; merges fill game4.
    Sheet& tele = c.sheet("game3");
    tele.addSeq("tk_teleport_blue_idle_1", 24, 80, 80,
                [](cairo_t* cr, double w, double h, int i, int n) { teleportPad(cr, w, h, double(i) / n); });
    tele.addSeq("tk_teleport_blue_idle_2", 24, 80, 80,
                [](cairo_t* cr, double w, double h, int i, int n) { teleportGlow(cr, w, h, double(i) / n); });
    tele.add("tq_char_teleport.png", 80, 160, [](cairo_t* cr, double w, double h) {
        // A column of light standing on its foot, fading out towards the top.
        cairo_push_group(cr);
        // Its foot is a rounded end resting on the pad, inside the frame.
        cairo_rectangle(cr, 8, 0, w - 16, h - 14);
        ellipse(cr, w / 2, h - 14, w / 2 - 8, 8);
        cairo_pattern_t* p = cairo_pattern_create_linear(8, 0, w - 8, 0);
        cairo_pattern_add_color_stop_rgba(p, 0, 0.35, 0.72, 1, 0);
        cairo_pattern_add_color_stop_rgba(p, 0.3, 0.35, 0.72, 1, 0.6);
        cairo_pattern_add_color_stop_rgba(p, 0.5, 0.9, 0.97, 1, 0.95);
        cairo_pattern_add_color_stop_rgba(p, 0.7, 0.35, 0.72, 1, 0.6);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.35, 0.72, 1, 0);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        for (int k = 0; k < 4; ++k) {
            ellipse(cr, w / 2, h - 16 - k * 34, 28 - k * 3, 6);
            setColor(cr, pal::white, 0.7 - k * 0.12);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        glow(cr, w / 2, h - 16, 14, pal::blueGlow, 0.6);
        cairo_pop_group_to_source(cr);
        cairo_pattern_t* fade = cairo_pattern_create_linear(0, 0, 0, h * 0.45);
        cairo_pattern_add_color_stop_rgba(fade, 0, 0, 0, 0, 0);
        cairo_pattern_add_color_stop_rgba(fade, 1, 0, 0, 0, 1);
        cairo_mask(cr, fade);
        cairo_pattern_destroy(fade);
    });
    Sheet& fx = c.sheet("game4");
    fx.addSeq("trunko_marge_2_boxes_demo2", 25, 160, 140, [](cairo_t* cr, double w, double h, int i, int n) {
        burst(cr, w / 2, h / 2, double(i) / (n - 1), 64, pal::yellow, 7);
    });
    fx.addSeq("trunko_marge_3_boxes_demo2", 39, 180, 160, [](cairo_t* cr, double w, double h, int i, int n) {
        // Two bursts: gold, then a bigger pink one over it.
        double t = double(i) / (n - 1);
        double u0 = t / 0.65, u1 = (t - 0.3) / 0.7;
        if (u0 < 1)
            burst(cr, w / 2, h / 2, u0, 62, pal::yellow, 31);
        if (u1 >= 0)
            burst(cr, w / 2, h / 2, u1, 76, pal::pink, 57);
    });
}

} // namespace bake
