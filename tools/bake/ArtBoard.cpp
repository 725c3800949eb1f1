// The board: floor, hatch, boxes, stoppers, belts, the factory backdrop and the joystick.
// A cell is 80 x 80 with the walkable top 74 pixels; objects show a top face and a front face.
#include "tools/bake/Bake.h"
#include "tools/bake/Draw.h"

namespace bake {

// Floor plate: riveted steel, a darker front lip along the bottom edge (hidden by the next row).
void floorPlate(cairo_t* cr, double w, double h)
{
    const double top = h - 7;
    cairo_rectangle(cr, 0, top - 2, w, h - top + 2);
    fillWith(cr, pal::steelDark);
    cairo_rectangle(cr, 0, h - 2, w, 2);
    fillWith(cr, shade(pal::steelDark, 0.6));
    roundRect(cr, 1, 1, w - 2, top - 1, 4);
    fillVertical(cr, 0, top, shade(pal::steel, 1.12), shade(pal::steel, 0.92));
    cairo_set_line_width(cr, 1.5);
    roundRect(cr, 1.5, 1.5, w - 3, top - 2, 4);
    setColor(cr, shade(pal::steelDark, 0.8));
    cairo_stroke(cr);
    // Bevel light along the top and left.
    cairo_move_to(cr, 4, top - 4);
    cairo_line_to(cr, 4, 4);
    cairo_line_to(cr, w - 4, 4);
    setColor(cr, pal::steelLight, 0.7);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // Tread: short diagonal ridges in pairs.
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int gy = 0; gy < 3; ++gy)
        for (int gx = 0; gx < 3; ++gx) {
            double cx = 20 + gx * 20, cy = 16 + gy * 20 * (top - 8) / 60;
            double d = ((gx + gy) % 2) ? 1 : -1;
            cairo_move_to(cr, cx - 4, cy - 4 * d);
            cairo_line_to(cr, cx + 4, cy + 4 * d);
        }
    setColor(cr, shade(pal::steel, 0.75));
    cairo_stroke(cr);
    bolt(cr, 8, 8, 2.5);
    bolt(cr, w - 8, 8, 2.5);
    bolt(cr, 8, top - 8, 2.5);
    bolt(cr, w - 8, top - 8, 2.5);
}

namespace {

// The hatch: a framed shaft whose two doors slide apart; open = 0 (closed) .. 1 (open).
void hatch(cairo_t* cr, double w, double h, double open)
{
    floorPlate(cr, w, h);
    const double x = 10, y = 8, hw = w - 20, hh = h - 25;
    hazardStripes(cr, x - 4, y - 4, hw + 8, hh + 8, 10, 0);
    cairo_rectangle(cr, x - 4, y - 4, hw + 8, hh + 8);
    setColor(cr, pal::ink);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The shaft: dark, with a green guide light that brightens as it opens.
    cairo_rectangle(cr, x, y, hw, hh);
    fillVertical(cr, y, y + hh, hex(0x0c1016), hex(0x1f2a36));
    glow(cr, x + hw / 2, y + hh / 2, hw * 0.45, pal::green, 0.15 + 0.55 * open);
    double arrow[14] = {x + hw / 2,    y + hh * 0.78, x + hw * 0.3,  y + hh * 0.5,  x + hw * 0.42,
                        y + hh * 0.5,  x + hw * 0.42, y + hh * 0.22, x + hw * 0.58, y + hh * 0.22,
                        x + hw * 0.58, y + hh * 0.5,  x + hw * 0.7,  y + hh * 0.5};
    polygon(cr, arrow, 7);
    fillWith(cr, pal::green, 0.3 + 0.6 * open);
    // Doors slide under the frame to the left and right.
    double doorW = hw / 2 * (1 - open);
    for (int side = 0; side < 2; ++side) {
        double dx = side == 0 ? x : x + hw - doorW;
        if (doorW < 0.5)
            break;
        cairo_rectangle(cr, dx, y, doorW, hh);
        fillVertical(cr, y, y + hh, shade(pal::steel, 1.05), shade(pal::steelDark, 1.1));
        cairo_rectangle(cr, dx + 0.5, y + 0.5, doorW - 1, hh - 1);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // Grip ridges near the meeting edge.
        double ex = side == 0 ? dx + doorW - 6 : dx + 3;
        for (int k = 0; k < 3; ++k) {
            cairo_rectangle(cr, ex, y + hh * 0.25 + k * hh * 0.2, 3, hh * 0.12);
        }
        fillWith(cr, shade(pal::steelDark, 0.7));
    }
}

// A box seen from above at a slight angle: top face over a front face, outlined.
struct BoxLook {
    Rgb body;
    Rgb top;
    enum Mark { None, Circle, Triangle, Square, Star, Heart, Heavy, Explosive } mark;
};

void boxShape(cairo_t* cr, double w, double h, const BoxLook& look)
{
    const double x = 4, y = 4, bw = w - 8, topH = h * 0.3, frontH = h - topH - 12;
    softShadow(cr, w / 2, h - 7, bw * 0.55, 6, 0.35);
    // Front face.
    roundRect(cr, x, y + topH, bw, frontH, 4);
    fillVertical(cr, y + topH, y + topH + frontH, look.body, shade(look.body, 0.82));
    // Top face.
    roundRect(cr, x, y, bw, topH + 3, 4);
    fillWith(cr, look.top);
    cairo_rectangle(cr, x + 1, y + topH, bw - 2, 2);
    fillWith(cr, shade(look.body, 0.7));
    roundRect(cr, x, y, bw, topH + frontH, 4);
    setColor(cr, pal::ink);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);

    const double fcx = w / 2, fcy = y + topH + frontH * 0.5;
    switch (look.mark) {
    case BoxLook::Heavy: {
        // Riveted steel: cross braces and a row of rivets along each edge.
        cairo_set_line_width(cr, 4);
        cairo_move_to(cr, x + 6, y + topH + 6);
        cairo_line_to(cr, x + bw - 6, y + topH + frontH - 6);
        cairo_move_to(cr, x + bw - 6, y + topH + 6);
        cairo_line_to(cr, x + 6, y + topH + frontH - 6);
        setColor(cr, shade(look.body, 0.7));
        cairo_stroke(cr);
        for (int i = 0; i < 5; ++i) {
            double bx = x + 7 + i * (bw - 14) / 4;
            bolt(cr, bx, y + topH + 5, 2.2);
            bolt(cr, bx, y + topH + frontH - 5, 2.2);
            bolt(cr, bx, y + topH * 0.5, 2.2);
        }
        roundRect(cr, fcx - 15, fcy - 9, 30, 18, 3);
        fillStroke(cr, hex(0xe9edf2), pal::ink, 1.5);
        text(cr, "1T", fcx, fcy, 12, true, pal::ink, pal::ink, 0);
        return;
    }
    case BoxLook::Explosive:
        hazardStripes(cr, x + 2, y + topH + frontH - 12, bw - 4, 9, 10, 0);
        star(cr, fcx, fcy - 4, 15, 0.5, 8, 0.2);
        fillStroke(cr, pal::yellow, pal::ink, 1.5);
        text(cr, "!", fcx, fcy - 4, 15, true, pal::red, pal::ink, 0);
        cairo_rectangle(cr, x + 4, y + topH * 0.4, bw - 8, 4);
        fillWith(cr, shade(look.top, 0.75));
        return;
    default:
        break;
    }
    // Cardboard tape across the top and down the front.
    cairo_rectangle(cr, fcx - 6, y + 1, 12, topH + 1);
    fillWith(cr, pal::tape, 0.9);
    cairo_rectangle(cr, fcx - 6, y + topH + 2, 12, 8);
    fillWith(cr, pal::tape, 0.9);
    if (look.mark == BoxLook::None) {
        // Plain box: a "this side up" stencil.
        cairo_set_line_width(cr, 2);
        setColor(cr, shade(look.body, 0.6));
        for (int k = 0; k < 2; ++k) {
            double ax = fcx - 9 + k * 18;
            cairo_move_to(cr, ax, fcy + 12);
            cairo_line_to(cr, ax, fcy - 2);
            cairo_stroke(cr);
            triangle(cr, ax, fcy - 4, 5);
            cairo_fill(cr);
        }
        return;
    }
    // Label with the colour's symbol.
    const double r = 15;
    roundRect(cr, fcx - r - 2, fcy - r + 4, 2 * r + 4, 2 * r - 2, 5);
    fillStroke(cr, hex(0xfbf6ea), pal::ink, 1.5);
    const double sy = fcy + 3;
    switch (look.mark) {
    case BoxLook::Circle:
        circle(cr, fcx, sy, 9);
        break;
    case BoxLook::Triangle:
        triangle(cr, fcx, sy + 1, 10);
        break;
    case BoxLook::Square:
        roundRect(cr, fcx - 8, sy - 8, 16, 16, 2);
        break;
    case BoxLook::Star:
        star(cr, fcx, sy + 1, 11, 0.45, 5);
        break;
    case BoxLook::Heart:
        heart(cr, fcx, sy, 9);
        break;
    default:
        break;
    }
    fillStroke(cr, shade(look.body, 0.85), pal::ink, 1.5);
}

// Belt piece of one cell: rubber belt between two side rails; chevrons move right by one period over
// the seven frames. kind: 0 start (entry roller on the left), 1 middle, 2 end (roller and arrow right).
void belt(cairo_t* cr, double w, int kind, double phase)
{
    const double y0 = 8, beltH = 52, frontH = 12;
    floorPlate(cr, w, 80); // belts stand on the floor (the game puts no tile under them)
    // Frame front face.
    cairo_rectangle(cr, 0, y0 + beltH, w, frontH);
    fillVertical(cr, y0 + beltH, y0 + beltH + frontH, pal::steelDark, shade(pal::steelDark, 0.6));
    for (int k = 0; k < 2; ++k)
        bolt(cr, 14 + k * (w - 28), y0 + beltH + frontH / 2, 2.2);
    // Belt.
    cairo_rectangle(cr, 0, y0 + 5, w, beltH - 10);
    fillWith(cr, hex(0x2c3036));
    cairo_save(cr);
    cairo_rectangle(cr, kind == 0 ? 10 : 0, y0 + 5, w - (kind == 0 ? 10 : 0) - (kind == 2 ? 10 : 0), beltH - 10);
    cairo_clip(cr);
    const double period = 20;
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (double cx = -period + phase * period; cx < w + period; cx += period) {
        cairo_move_to(cr, cx - 4, y0 + 12);
        cairo_line_to(cr, cx + 4, y0 + beltH / 2);
        cairo_line_to(cr, cx - 4, y0 + beltH - 12);
    }
    setColor(cr, hex(0x5f6873));
    cairo_stroke(cr);
    cairo_restore(cr);
    // Side rails (top and bottom edges of the belt).
    for (int k = 0; k < 2; ++k) {
        double ry = k == 0 ? y0 : y0 + beltH - 6;
        cairo_rectangle(cr, 0, ry, w, 6);
        fillVertical(cr, ry, ry + 6, pal::steelLight, pal::steel);
        cairo_rectangle(cr, 0, ry, w, 6);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    // Rollers at the ends, their spokes turning with the belt.
    auto roller = [&](double rx) {
        cairo_rectangle(cr, rx - 6, y0 + 4, 12, beltH - 8);
        fillVertical(cr, y0 + 4, y0 + beltH - 4, shade(pal::steelLight, 1.1), pal::steelDark);
        cairo_rectangle(cr, rx - 6, y0 + 4, 12, beltH - 8);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        const double span = beltH - 10, gap = span / 3; // three ridges, one gap per loop
        for (int k = 0; k < 3; ++k) {
            double ly = y0 + 4 + std::fmod(phase * gap + k * gap, span);
            cairo_rectangle(cr, rx - 5, ly, 10, 2);
        }
        fillWith(cr, pal::ink, 0.5);
    };
    if (kind == 0)
        roller(6);
    if (kind == 2) {
        roller(w - 6);
        double a[6] = {w - 26, y0 + 17, w - 14, y0 + beltH / 2, w - 26, y0 + beltH - 17};
        polygon(cr, a, 3);
        fillWith(cr, pal::hazard);
    }
    if (kind == 0) {
        // Entry: a yellow lip and the frame's end cap.
        cairo_rectangle(cr, 0, y0 + beltH, 4, frontH);
        fillWith(cr, pal::hazard);
    }
}

// Factory floor behind the board: dark concrete tiles with seams, tileable on a 128 grid.
void backdropTile(cairo_t* cr, double w, double h)
{
    setColor(cr, hex(0x2a3340));
    cairo_paint(cr);
    for (int k = 0; k < 40; ++k) {
        double x = hash01(k * 3 + 1) * w, y = hash01(k * 3 + 2) * h, r = 1 + 3 * hash01(k * 3 + 3);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                circle(cr, x + dx * w, y + dy * h, r);
        fillWith(cr, k % 2 ? hex(0x323c4a) : hex(0x242c37), 0.8);
    }
    cairo_set_line_width(cr, 2);
    setColor(cr, hex(0x1b222b));
    for (int i = 0; i <= 2; ++i) {
        cairo_move_to(cr, 0, i * h / 2);
        cairo_line_to(cr, w, i * h / 2);
        cairo_move_to(cr, i * w / 2, 0);
        cairo_line_to(cr, i * w / 2, h);
    }
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1);
    setColor(cr, hex(0x3a4555));
    for (int i = 0; i < 2; ++i) {
        cairo_move_to(cr, 0, i * h / 2 + 1.5);
        cairo_line_to(cr, w, i * h / 2 + 1.5);
        cairo_move_to(cr, i * w / 2 + 1.5, 0);
        cairo_line_to(cr, i * w / 2 + 1.5, h);
    }
    cairo_stroke(cr);
}

// Top decoration: a vent housing on a pipe with a warning lamp.
void topDecoration(cairo_t* cr, double w, double h)
{
    limb(cr, w * 0.5, 0, w * 0.5, h * 0.35, 12, pal::steelDark);
    roundRect(cr, 4, h * 0.3, w - 8, h * 0.62, 6);
    fillStroke(cr, pal::steel, pal::ink, 2);
    for (int k = 0; k < 4; ++k) {
        roundRect(cr, 12, h * 0.38 + k * h * 0.11, w - 24, h * 0.06, 2);
        fillWith(cr, pal::ink, 0.8);
    }
    bolt(cr, 10, h * 0.36, 2.5);
    bolt(cr, w - 10, h * 0.36, 2.5);
    circle(cr, w - 14, h * 0.85, 6);
    fillStroke(cr, pal::orange, pal::ink, 1.5);
    glow(cr, w - 14, h * 0.85, h * 0.15 - 1, pal::orange, 0.4);
}

void joystickBase(cairo_t* cr, double w, double)
{
    const double c = w / 2, r = w / 2 - 4;
    // The plate is see-through (70 %): it stands over the board's lower-left corner, and the floor
    // and boxes under it stay readable. Its arrows (and the knob, a sprite of its own) are solid.
    cairo_push_group(cr);
    softShadow(cr, c, c + 6, r, r * 0.95, 0.3);
    circle(cr, c, c, r);
    fillStroke(cr, pal::steelDark, pal::ink, 3);
    circle(cr, c, c, r - 8);
    fillVertical(cr, c - r, c + r, shade(pal::steel, 1.15), shade(pal::steelDark, 0.9));
    circle(cr, c, c, r * 0.42);
    fillWith(cr, shade(pal::steelDark, 0.7));
    for (int k = 0; k < 4; ++k) {
        double a = kPi / 4 + k * kPi / 2;
        bolt(cr, c + (r - 12) * std::cos(a), c + (r - 12) * std::sin(a), 3.5);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.7);
    for (int k = 0; k < 4; ++k) {
        cairo_save(cr);
        cairo_translate(cr, c, c);
        cairo_rotate(cr, k * kPi / 2);
        double a[6] = {0, -(r - 14), 13, -(r - 34), -13, -(r - 34)};
        polygon(cr, a, 3);
        fillStroke(cr, pal::hazard, pal::ink, 2);
        cairo_restore(cr);
    }
}

void joystickKnob(cairo_t* cr, double w, double)
{
    const double c = w / 2, r = w / 2 - 4;
    softShadow(cr, c, c + 5, r, r * 0.9, 0.45);
    circle(cr, c, c, r);
    fillBall(cr, c - r * 0.35, c - r * 0.35, c, c, r, {{0, {1, 0.55, 0.5}}, {0.6, pal::red}, {1, {0.5, 0.08, 0.08}}},
             true);
    setColor(cr, pal::ink);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    ellipse(cr, c - r * 0.3, c - r * 0.4, r * 0.3, r * 0.18);
    fillWith(cr, pal::white, 0.6);
}

} // namespace

void explosiveBox(cairo_t* cr, double w, double h)
{
    boxShape(cr, w, h, {hex(0xb0281f), hex(0xd9574a), BoxLook::Explosive});
}

void addBoardArt(Catalog& c)
{
    Sheet& s = c.sheet("game0");
    s.add("ground.png", 80, 80, floorPlate);
    s.addSeq("trunko_elevator", 8, 80, 80,
             [](cairo_t* cr, double w, double h, int i, int n) { hatch(cr, w, h, smooth(double(i) / (n - 1))); });

    struct Named {
        const char* name;
        BoxLook look;
    };
    const Named boxes[] = {
        {"box_empty.png", {pal::cardboard, shade(pal::cardboard, 1.15), BoxLook::None}},
        {"box_choclat.png", {pal::chocolate, shade(pal::chocolate, 1.3), BoxLook::Circle}},
        {"box_cyan.png", {pal::cyan, shade(pal::cyan, 1.3), BoxLook::Triangle}},
        {"box_red.png", {pal::red, shade(pal::red, 1.3), BoxLook::Square}},
        {"box_orange.png", {pal::orange, shade(pal::orange, 1.3), BoxLook::Star}},
        {"box_pink.png", {pal::pink, shade(pal::pink, 1.3), BoxLook::Heart}},
        {"box_heavy.png", {hex(0x8d99a6), hex(0xb8c3ce), BoxLook::Heavy}},
    };
    for (const Named& b : boxes) {
        BoxLook look = b.look;
        s.add(b.name, 76, 84, [look](cairo_t* cr, double w, double h) { boxShape(cr, w, h, look); });
    }
    s.add("box_explode.png", 76, 84, explosiveBox);
    // Stoppers: a striped concrete block and an oil drum.
    s.add("stopper.png", 76, 84, [](cairo_t* cr, double w, double h) {
        softShadow(cr, w / 2, h - 7, w * 0.45, 6, 0.35);
        roundRect(cr, 5, 8, w - 10, h * 0.28, 5);
        fillStroke(cr, hex(0xb9bcc0), pal::ink, 2);
        roundRect(cr, 5, 8 + h * 0.26, w - 10, h - 20 - h * 0.26, 4);
        cairo_save(cr);
        cairo_clip_preserve(cr);
        hazardStripes(cr, 5, 8 + h * 0.26, w - 10, h - 20 - h * 0.26, 18, 0);
        cairo_restore(cr);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        // The silhouette outline every object on the board has, and bolts on the cap.
        roundRect(cr, 5, 8, w - 10, h - 20, 5);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 3.5);
        cairo_stroke(cr);
        for (int k = 0; k < 2; ++k)
            bolt(cr, k ? w - 14 : 14, 8 + h * 0.14, 2.8);
    });
    s.add("stopper2.png", 76, 84, [](cairo_t* cr, double w, double h) {
        softShadow(cr, w / 2, h - 7, w * 0.42, 6, 0.35);
        const double x = 10, bw = w - 20, top = 8, bottom = h - 12;
        cairo_rectangle(cr, x, top + 8, bw, bottom - top - 8);
        fillVertical(cr, top, bottom, hex(0x3d8a4a), hex(0x22562c));
        ellipse(cr, w / 2, bottom, bw / 2, 7);
        fillWith(cr, hex(0x22562c));
        cairo_move_to(cr, x, top + 8);
        cairo_line_to(cr, x, bottom);
        cairo_move_to(cr, x + bw, top + 8);
        cairo_line_to(cr, x + bw, bottom);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        cairo_save(cr); // bottom rim: the half ellipse of the barrel's foot
        cairo_translate(cr, w / 2, bottom);
        cairo_scale(cr, 1, 7.0 / (bw / 2));
        cairo_arc(cr, 0, 0, bw / 2, 0, kPi);
        cairo_restore(cr);
        cairo_stroke(cr);
        for (int k = 1; k <= 2; ++k) {
            double ry = top + 8 + k * (bottom - top - 8) / 3;
            cairo_save(cr);
            cairo_translate(cr, w / 2, ry);
            cairo_scale(cr, 1, 7.0 / (bw / 2));
            cairo_arc(cr, 0, 0, bw / 2, 0, kPi);
            cairo_restore(cr);
            setColor(cr, hex(0x1a4022));
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
        }
        ellipse(cr, w / 2, top + 8, bw / 2, 8);
        fillStroke(cr, hex(0x57a863), pal::ink, 2.5);
        circle(cr, w / 2 + 9, top + 8, 3.5);
        fillStroke(cr, hex(0x2f6e3a), pal::ink, 1);
        triangle(cr, w / 2, top + 34, 11);
        fillStroke(cr, pal::hazard, pal::ink, 1.5);
        text(cr, "!", w / 2, top + 36, 11, true, pal::ink, pal::ink, 0);
    });
    const char* stems[3] = {"tk_conveyor_right_start", "tk_conveyor_right_middle", "tk_conveyor_right_end"};
    for (int kind = 0; kind < 3; ++kind)
        s.addSeq(stems[kind], 7, 80, 80,
                 [kind](cairo_t* cr, double w, double, int i, int n) { belt(cr, w, kind, double(i) / n); });

    Sheet& back = c.sheet("game7");
    back.add("bkg_2.png", 128, 128, backdropTile);
    back.add("bkg_1.png", 96, 56, topDecoration);
    back.add("joystick_part_2.png", 176, 176, joystickBase);
    back.add("joystick_part_3.png", 76, 76, joystickKnob);

    // The strip along the bottom edge (a file, repeated across the width): steel kerb with hazard paint.
    c.pictures.push_back({"bkg_3.png", 256, 64, [](cairo_t* cr, double w, double h) {
                              cairo_rectangle(cr, 0, 0, w, h);
                              fillVertical(cr, 0, h, pal::steelDark, shade(pal::steelDark, 0.55));
                              hazardStripes(cr, 0, 6, w, 12, 32, 0);
                              cairo_rectangle(cr, 0, 0, w, 6);
                              fillWith(cr, pal::steelLight);
                              cairo_rectangle(cr, 0, 18, w, 2);
                              fillWith(cr, pal::ink);
                              for (int k = 0; k < 4; ++k)
                                  bolt(cr, 32 + k * 64, 40, 3);
                          }});
}

} // namespace bake
