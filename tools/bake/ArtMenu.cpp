// The splash, main menu, level selector and loading screens.
#include "tools/bake/Bake.h"
#include "tools/bake/Draw.h"

namespace bake {
namespace {

void wallBackdrop(cairo_t* cr, double w, double h)
{
    // Fills the whole frame before any pattern, so the frame size alone sets how far the stripes
    // and seams repeat; the same function serves the 256x768 menu background, the 1024x768 splash
    // and the 1024x560 loading background.
    cairo_rectangle(cr, 0, 0, w, h);
    fillVertical(cr, 0, h, hex(0x35506b), hex(0x1c2a3a));
    // Corrugated wall panels.
    for (double x = 0; x < w; x += 32) {
        // Faint light stripes 14 px wide start every 32 px, so on the 256-wide menu background
        // there are eight, at x = 0, 32, …, 224.
        cairo_rectangle(cr, x, 0, 14, h);
        fillWith(cr, pal::white, 0.035);
    }
    // Seams start at 96 and repeat every 192. On the 768-high menu background that gives y = 96,
    // 288, 480 and 672, each carrying bolts every 64 px from x = 16, at x = 16, 80, 144 and 208.
    for (double y = 96; y < h; y += 192) {
        cairo_rectangle(cr, 0, y, w, 6);
        fillWith(cr, pal::ink, 0.5);
        for (double x = 16; x < w; x += 64)
            bolt(cr, x, y + 3, 2.5);
    }
}

// "GORBEL" over "box factory", sized to the box.
void logoText(cairo_t* cr, double w, double h, double size)
{
    // The title is measured inside a save/restore pair, so the font face and size chosen here are
    // undone before any drawing.
    cairo_save(cr);
    cairo_select_font_face(cr, "Quicksand", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, "GORBEL", &e);
    cairo_restore(cr);
    // Shrinks the size so the word's measured width, plus a margin of 0.2 of the size, fits in 86
    // % of the box; fmin keeps it from ever growing. For example, at 76 in the 300-wide logo, a
    // word measuring 300 px gives 76·258/315.2 ≈ 62.2.
    size = std::fmin(size, size * 0.86 * w / (e.width + size * 0.2));
    // Three passes: an ink copy offset 3 px right and 5 px down as a drop shadow, then a thick
    // outline pass, then a fill-only pass with a width of 0. The last pass covers the inner half
    // of the outline, so only its outer part shows. Outline widths scale with the final size.
    text(cr, "GORBEL", w / 2 + 3, h * 0.45 + 5, size, true, pal::ink, pal::ink, size * 0.14);
    text(cr, "GORBEL", w / 2, h * 0.45, size, true, pal::hardhat, pal::ink, size * 0.1);
    text(cr, "GORBEL", w / 2, h * 0.45, size, true, pal::hardhat, pal::hardhat, 0);
    // The subtitle is 0.28 of the already shrunk title size, so it shrinks along with the title.
    // As with the title, an outlined pass comes first and a clean fill goes over it.
    text(cr, "box factory", w / 2, h * 0.82, size * 0.28, true, pal::white, pal::ink, 4);
    text(cr, "box factory", w / 2, h * 0.82, size * 0.28, true, pal::white, pal::ink, 0);
}

// A carton drawn at absolute coordinates, so several can share one frame (the splash row, the
// loading stacks). The body starts 28 % down and the lid covers the top 30 %, so the lighter lid
// overlaps the body by 2 % of the height.
void simpleBox(cairo_t* cr, double x, double y, double w, double h, Rgb body)
{
    roundRect(cr, x, y + h * 0.28, w, h * 0.72, 4);
    fillStroke(cr, body, pal::ink, 2.5);
    roundRect(cr, x, y, w, h * 0.3, 4);
    fillStroke(cr, shade(body, 1.2), pal::ink, 2.5);
    // The 14 px tape stripe runs from the lid down to 45 % of the height, crossing the lid's lower
    // edge into the body.
    cairo_rectangle(cr, x + w / 2 - 7, y + 1, 14, h * 0.45);
    fillWith(cr, pal::tape, 0.9);
}

// The open flag only picks the colour: white when open, grey otherwise. Size and position are the
// same for both, so the two variants line up.
void numberFace(cairo_t* cr, double w, double h, int n, bool open)
{
    // Two digits shrink to stay inside the frame with their outline.
    const std::string s = std::to_string(n);
    cairo_save(cr);
    cairo_select_font_face(cr, "Quicksand", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, h * 0.7);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_restore(cr);
    // Scales the 0.7·h size so the text fits w − 10; fmax(1.0, …) stops a zero-width measurement
    // from dividing by zero. In a 40x40 frame the size starts at 28, so a number measuring 36 px
    // wide drops to 28·30/36 ≈ 23.3, while anything 30 px or narrower stays at 28.
    const double size = std::fmin(h * 0.7, h * 0.7 * (w - 10) / std::fmax(1.0, e.width));
    text(cr, s, w / 2, h / 2, size, true, open ? pal::white : hex(0x6d7782), pal::ink, 5);
    text(cr, s, w / 2, h / 2, size, true, open ? pal::white : hex(0x6d7782), pal::ink, 0);
}

// Lights the current path like a sweet of colour c and outlines it.
void glossy(cairo_t* cr, double cx, double cy, double r, Rgb c)
{
    // The caller builds the path first; this fills it with a radial gradient whose highlight sits
    // up and left of centre at radius r, then outlines it with round joins.
    fillBall(cr, cx - r * 0.35, cy - r * 0.4, cx, cy, r, {{0, shade(c, 1.6)}, {0.5, c}, {1, shade(c, 0.7)}}, true);
    setColor(cr, pal::ink);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Each case builds its own shape centred in the 40x40 frame and styles it. Values 1 to 9 pick a
// piece, and any other value, including the 10 the menu passes, falls to the default block.
void fallingPiece(cairo_t* cr, double w, double h, int k)
{
    const double cx = w / 2, cy = h / 2, r = 15;
    switch (k) {
    case 1:
        roundRect(cr, cx - 13, cy - 13, 26, 26, 6);
        // Every case reuses radius 15 for the gradient, whatever size its outline has, so the
        // shading matches across the pieces.
        glossy(cr, cx, cy, r, pal::red);
        break;
    case 2:
        triangle(cr, cx, cy + 2, 16);
        glossy(cr, cx, cy, r, pal::cyan);
        break;
    case 3:
        star(cr, cx, cy + 1, 16, 0.48, 5);
        glossy(cr, cx, cy, r, pal::orange);
        break;
    case 4:
        heart(cr, cx, cy + 1, 15);
        glossy(cr, cx, cy, r, pal::pink);
        break;
    case 5:
        circle(cr, cx, cy, 14);
        glossy(cr, cx, cy, r, pal::chocolate);
        // The swirl is stroked after glossy, so it lies on top of the shaded praline instead of
        // under it.
        cairo_move_to(cr, cx - 8, cy - 2); // a praline's swirl
        cairo_curve_to(cr, cx - 3, cy - 7, cx + 3, cy + 3, cx + 8, cy - 2);
        setColor(cr, shade(pal::chocolate, 1.5));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        break;
    case 6:
        // An eight-pointed star with inner ratio 0.78 has shallow points, so it reads as teeth
        // round a disc; the dark hub is drawn over its centre.
        star(cr, cx, cy, 16, 0.78, 8);
        glossy(cr, cx, cy, r, pal::hardhat);
        circle(cr, cx, cy, 5);
        fillStroke(cr, hex(0x6b5310), pal::ink, 1.8);
        break;
    case 7: {
        double hexagon[12];
        for (int q = 0; q < 6; ++q) {
            // Six vertices 60° apart at radius 15, stored as flat x, y pairs; the first vertex
            // points right, so the flat sides face up and down.
            hexagon[2 * q] = cx + 15 * std::cos(q * kPi / 3);
            hexagon[2 * q + 1] = cy + 15 * std::sin(q * kPi / 3);
        }
        polygon(cr, hexagon, 6);
        glossy(cr, cx, cy, r, pal::steelLight);
        circle(cr, cx, cy, 6);
        fillStroke(cr, pal::steelDark, pal::ink, 1.8);
        break;
    }
    case 8:
        for (int s = -1; s <= 1; s += 2) { // the wrapper's twisted ends
            // The twisted ends are drawn first. Their inner points at cx ± 7 lie inside the
            // 10-wide oval drawn next, so the body hides where they join.
            const double end[6] = {cx + s * 7, cy, cx + s * 17, cy - 8, cx + s * 17, cy + 8};
            polygon(cr, end, 3);
            fillStroke(cr, pal::white, pal::ink, 1.6);
        }
        ellipse(cr, cx, cy, 10, 8.5);
        glossy(cr, cx, cy, 10, pal::red);
        // Both slanted stripes are added as separate subpaths and then stroked together in one
        // pass.
        for (int s = -1; s <= 1; s += 2) {
            cairo_move_to(cr, cx + s * 3, cy - 8);
            cairo_line_to(cr, cx + s * 3 + 3, cy + 8);
        }
        setColor(cr, pal::white, 0.85);
        cairo_set_line_width(cr, 2.2);
        cairo_stroke(cr);
        break;
    case 9:
        circle(cr, cx, cy, 14);
        glossy(cr, cx, cy, r, pal::green);
        // In cairo's y-down space, angles from −0.1π to 0.6π run from just above the right edge
        // round to below the bottom, giving a white highlight band along the lower right of the
        // rim.
        cairo_arc(cr, cx, cy, 14, -0.1 * kPi, 0.6 * kPi);
        setColor(cr, pal::white, 0.9);
        cairo_set_line_width(cr, 3.5);
        cairo_stroke(cr);
        break;
    default: {
        // Three quads all meet at (cx, cy − 1), forming an isometric cube. The left and right
        // faces are darkened by different amounts and the lighter top is drawn last, so its
        // outline lies over the shared edges.
        const double top[8] = {cx, cy - 15, cx + 14, cy - 8, cx, cy - 1, cx - 14, cy - 8};
        const double left[8] = {cx - 14, cy - 8, cx, cy - 1, cx, cy + 15, cx - 14, cy + 8};
        const double right[8] = {cx + 14, cy - 8, cx, cy - 1, cx, cy + 15, cx + 14, cy + 8};
        polygon(cr, left, 4);
        fillStroke(cr, shade(pal::overalls, 0.8), pal::ink, 2);
        polygon(cr, right, 4);
        fillStroke(cr, shade(pal::overalls, 0.6), pal::ink, 2);
        polygon(cr, top, 4);
        fillStroke(cr, shade(pal::overalls, 1.3), pal::ink, 2);
        break;
    }
    }
}

void beltStrip(cairo_t* cr, double w, double h, bool right)
{
    cairo_rectangle(cr, 0, 0, w, h);
    fillWith(cr, hex(0x2c3036));
    cairo_set_line_width(cr, 4);
    setColor(cr, hex(0x4a5058));
    for (double x = 8; x < w; x += 20) {
        // d sets which way the chevrons point. With right true, the one at x = 8 runs from (4, 8)
        // to (12, h/2) to (4, h − 8), so its tip points right; with false it points left.
        double d = right ? 4 : -4;
        cairo_move_to(cr, x - d, 8);
        cairo_line_to(cr, x + d, h / 2);
        cairo_line_to(cr, x - d, h - 8);
    }
    // All the chevrons are stroked in one pass. The 5 px rails drawn next sit above y = 5 and
    // below h − 5, clear of the chevron ends at 8 and h − 8.
    cairo_stroke(cr);
    cairo_rectangle(cr, 0, 0, w, 5);
    cairo_rectangle(cr, 0, h - 5, w, 5);
    fillWith(cr, pal::steelLight);
}

} // namespace

void addMenuArt(Catalog& c)
{
    Sheet& m0 = c.sheet("main0");
    // wallBackdrop has the callback's signature, so it is passed directly instead of through a
    // lambda.
    m0.add("main_bg.png", 256, 768, wallBackdrop);
    m0.add("main_bg_2.png", 512, 256, [](cairo_t* cr, double w, double h) {
        // Pipes and a gauge in the top-right corner.
        const double gx = 200, gy = 170;
        // The pipes come out of the wall through flanges, and the red one runs left of the logo
        // (which the game sets over this corner's right part).
        limb(cr, 30, 40, w, 40, 22, pal::steelDark);
        // The steel pipe comes down at x = 80 and turns right at 0.8 of the height. The red pipe
        // at x = 125 spans from the top pipe at y = 40 to this lower run.
        limb(cr, 80, 0, 80, h * 0.8, 18, pal::steel);
        limb(cr, 80, h * 0.8, w, h * 0.8, 18, pal::steel);
        limb(cr, 125, 40, 125, h * 0.8, 14, hex(0xb0281f));
        // The flange sits at x = 14..28, just left of where the top pipe starts at x = 30.
        roundRect(cr, 14, 22, 14, 36, 4);
        fillStroke(cr, pal::steel, pal::ink, 2.5);
        limb(cr, gx, 40, gx, gy, 8, pal::steelDark);
        circle(cr, gx, gy, 46);
        fillStroke(cr, hex(0xf3e9c6), pal::ink, 5);
        // Nine ticks spread over 1.4π from 0.8π to 2.2π, which is 0.2π again. They pass over the
        // top of the dial and leave a 0.6π gap at its bottom, between radii 34 and 42 inside the
        // 46 dial.
        for (int k = 0; k < 9; ++k) {
            double a = kPi * (0.8 + 1.4 * k / 8);
            cairo_move_to(cr, gx + 34 * std::cos(a), gy + 34 * std::sin(a));
            cairo_line_to(cr, gx + 42 * std::cos(a), gy + 42 * std::sin(a));
        }
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // The needle points 45° up and to the right, 35 px long.
        limb(cr, gx, gy, gx + 25, gy - 25, 3, pal::red);
    });
    m0.add("zoffy_man.png", 250, 350, [](cairo_t* cr, double w, double h) {
        // The worker of the game, scaled up, holding a control box with three lamp sockets where
        // the game sets its lamps; his eyes are a separate sprite at (0.401, 0.705) of his size.
        const double ex = 0.401 * w, ey = (1 - 0.705) * h;
        const double lamps[3][2] = {{0.695, 0.677}, {0.74, 0.673}, {0.79, 0.665}};
        // The box's top is at 0.29·350 = 101.5 and its left edge at 164, and it is 45 wide.
        const double bx = 0.656 * w, by = (1 - 0.71) * h, bw = 0.18 * w, bh = 38;
        // The worker is placed from the eye point at scale 3.2, the scale the eye sprites are
        // drawn for. The last point lies under the box, slightly right of its middle, so the
        // control box is drawn over him afterwards.
        standingWorker(cr, ex, ey, 3.2, bx + bw * 0.55, by + bh + 4);
        roundRect(cr, bx, by, bw, bh, 7);
        fillStroke(cr, pal::steelDark, pal::ink, 3);
        roundRect(cr, bx + 4, by + 4, bw - 8, bh * 0.35, 4);
        fillWith(cr, pal::white, 0.12);
        limb(cr, bx + bw - 8, by, bx + bw - 2, by - 22, 4, pal::steelLight); // aerial
        circle(cr, bx + bw - 2, by - 24, 3.5);
        fillStroke(cr, pal::red, pal::ink, 1.5);
        for (const auto& l : lamps) {
            // Sockets use the same bottom-up conversion. The first lands at (173.75, 113.05),
            // inside the box that runs from y = 101.5 to 139.5.
            circle(cr, l[0] * w, (1 - l[1]) * h, 6.5);
            fillStroke(cr, hex(0x1a1f26), pal::ink, 1.5);
        }
    });
    m0.add("main_panel.png", 340, 380, [](cairo_t* cr, double w, double h) {
        steelPanel(cr, 0, 0, w, h, 26, pal::steel, false);
        // Rivets in the corners, the lower pair on the panel's lip, clear of the switch slots.
        for (double x : {24.0, w - 24}) {
            bolt(cr, x, 24, 7);
            bolt(cr, x, h - 14, 5.5);
        }
        // Slots for the two switches. Each holds the switch's "off" face where the game sets its
        // "on" face (at 0.8 of its size): a switch turned off reads as off, not as an empty slot.
        const struct {
            double row;
            Icon icon;
        } slots[2] = {{0.355, Icon::Speaker}, {0.135, Icon::Note}};
        for (const auto& s : slots) {
            // Slot centres come from bottom-up fractions. Row 0.355 on the 380-high panel centres
            // at 245.1, so that slot spans 219.1 to 271.1.
            roundRect(cr, w * 0.1, h * (1 - s.row) - 26, w * 0.82, 52, 14);
            fillStroke(cr, hex(0x1a2430), pal::ink, 2);
            // The row is told apart by comparing it exactly with the literal 0.355. This works
            // because both values come from the same literal; a new row value would fall into the
            // 0.139 branch.
            const double labelY = h * (1 - (s.row == 0.355 ? 0.368 : 0.139));
            cairo_save(cr);
            // A 112x44 face scaled by 0.8 is 89.6x35.2, so moving left by 44.8 and up by 17.6
            // centres it at (0.492·w, labelY), the spot where the game sets the on face.
            cairo_translate(cr, 0.492 * w - 0.4 * 112, labelY - 0.4 * 44);
            cairo_scale(cr, 0.8, 0.8);
            // This is the same switchFace the interface art uses for its switch faces, drawn here
            // with on = false.
            switchFace(cr, 112, 44, s.icon, false);
            cairo_restore(cr);
        }
    });
    // 76 is the starting size; logoText shrinks it if the word would not fit the 300-wide box.
    m0.add("logo.png", 300, 150, [](cairo_t* cr, double w, double h) { logoText(cr, w, h, 76); });

    Sheet& m1 = c.sheet("main1");
    m1.add("zoffy_pump.png", 180, 260, [](cairo_t* cr, double w, double h) {
        // A hopper from the top edge down into the pump: the pieces the game lines up above the
        // pump wait inside it, out of sight, until they drop.
        const double hopper[8] = {8, 0, w - 8, 0, w / 2 + 34, h * 0.38, w / 2 - 34, h * 0.38};
        polygon(cr, hopper, 4);
        cairo_save(cr);
        // The hopper path becomes the clip and stays current, so the gradient, the bands and the
        // highlight rectangle below take its taper while being drawn full width.
        cairo_clip_preserve(cr);
        fillVertical(cr, 0, h * 0.38, pal::steel, pal::steelDark);
        for (double y = 14; y < h * 0.36; y += 22) { // welded bands
            cairo_rectangle(cr, 0, y, w, 5);
            fillWith(cr, pal::ink, 0.25);
        }
        cairo_rectangle(cr, 0, 0, w * 0.28, h);
        fillWith(cr, pal::white, 0.1);
        cairo_restore(cr);
        // The outline is stroked after the clip is restored, so the full 3 px line shows instead
        // of only its inner half.
        polygon(cr, hopper, 4);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 3);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        bolt(cr, 22, 10, 4);
        bolt(cr, w - 22, 10, 4);
        // The body plate starts at 0.35 of the height, above the hopper's lower edge at 0.38, so
        // there is no gap between them.
        roundRect(cr, 20, h * 0.35, w - 40, h * 0.45, 16);
        fillStroke(cr, hex(0xd4dbe2), pal::ink, 3);
        hazardStripes(cr, 26, h * 0.68, w - 52, 14, 16, 0);
        circle(cr, w / 2, h * 0.5, 22);
        fillStroke(cr, hex(0x1b1f26), pal::ink, 3);
        glow(cr, w / 2, h * 0.5, 18, pal::green, 0.8);
        // The nozzle narrows from the body's bottom at 0.8 of the height down to 4 px above the
        // frame's edge.
        double nozzle[8] = {w / 2 - 26, h * 0.8, w / 2 + 26, h * 0.8, w / 2 + 12, h - 4, w / 2 - 12, h - 4};
        polygon(cr, nozzle, 4);
        fillStroke(cr, pal::steelDark, pal::ink, 3);
    });
    // Both strips share one pattern. Their chevrons point opposite ways and they differ only in
    // height, 48 versus 40.
    m1.add("main_convery_bottom.png", 128, 48, [](cairo_t* cr, double w, double h) { beltStrip(cr, w, h, true); });
    m1.add("main_convery_top.png", 128, 40, [](cairo_t* cr, double w, double h) { beltStrip(cr, w, h, false); });
    m1.add("zoffy_box.png", 110, 90,
           [](cairo_t* cr, double w, double h) { simpleBox(cr, 3, 3, w - 6, h - 6, pal::cardboard); });
    m1.add("box_hand.png", 120, 470, [](cairo_t* cr, double w, double h) {
        // A long mechanical arm from above, gripping at its foot.
        limb(cr, w / 2, 0, w / 2, h - 60, 26, pal::steel);
        // Collars sit every 60 px from y = 40 while y < h − 80, so the 470-high arm gets six, at
        // 40 through 340.
        for (double y = 40; y < h - 80; y += 60) {
            roundRect(cr, w / 2 - 18, y, 36, 12, 4);
            fillStroke(cr, pal::steelDark, pal::ink, 2);
        }
        hazardStripes(cr, 8, h - 68, w - 16, 26, 16, 0);
        // The two fingers stand at the frame's sides, below the hazard band.
        limb(cr, 16, h - 42, 12, h - 10, 10, pal::steelDark);
        limb(cr, w - 16, h - 42, w - 12, h - 10, 10, pal::steelDark);
    });
    // The cover has the same 110 width and central 14 px tape as the box sprite, so it matches the
    // box it covers.
    m1.add("zoffy_box_cover.png", 110, 30, [](cairo_t* cr, double w, double h) {
        roundRect(cr, 3, 3, w - 6, h - 6, 4);
        fillStroke(cr, shade(pal::cardboard, 1.2), pal::ink, 2.5);
        cairo_rectangle(cr, w / 2 - 7, 3, 14, h - 6);
        fillWith(cr, pal::tape, 0.9);
    });
    for (int closed = 0; closed < 2; ++closed)
        m1.add(closed ? "zoff_man_eye_close.png" : "zoff_man_eye_open.png", 60, 30,
               [closed](cairo_t* cr, double w, double h) {
                   // The game's eyes at the menu worker's scale (3.2).
                   for (int s = -1; s <= 1; s += 2) {
                       // The two eyes sit 15.4 px either side of centre, 30.8 px apart. Open eyes
                       // put the pupil 1.5 px right and 1.6 px down inside the white.
                       double ex = w / 2 + s * 15.4, ey = h / 2;
                       if (closed) {
                           cairo_move_to(cr, ex - 8, ey);
                           cairo_line_to(cr, ex + 8, ey);
                           setColor(cr, pal::ink);
                           cairo_set_line_width(cr, 5);
                           cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                           cairo_stroke(cr);
                       } else {
                           ellipse(cr, ex, ey, 8.3, 10.2);
                           fillStroke(cr, pal::white, pal::ink, 3.2);
                           circle(cr, ex + 1.5, ey + 1.6, 4.6);
                           fillWith(cr, pal::ink);
                       }
                   }
               });
    const struct {
        const char* name;
        Rgb c;
    } lights[3] = {{"light_green.png", pal::green}, {"light_yellow.png", pal::yellow}, {"light_red.png", pal::red}};
    for (const auto& l : lights) {
        // The colour is copied into col and captured by value, so each callback keeps its own
        // colour after the loop ends.
        Rgb col = l.c;
        m1.add(l.name, 20, 20, [col](cairo_t* cr, double w, double h) {
            // The glow reaches the frame's edge, with a small lit bulb of radius 5.5 at its
            // centre.
            glow(cr, w / 2, h / 2, w / 2, col, 0.8);
            circle(cr, w / 2, h / 2, 5.5);
            fillStroke(cr, shade(col, 1.3), pal::ink, 1.2);
        });
    }
    // The play button's base, showing below the button (and under it while it is pressed).
    m1.add("play_btn_shadow.png", 200, 110, [](cairo_t* cr, double w, double h) {
        // The key's side: solid dark green, darker towards its foot, so the button reads as a key
        // standing out of the panel (and sinking into it when pressed).
        roundRect(cr, 4, 4, w - 8, h - 8, 24);
        fillVertical(cr, 4, h - 4, hex(0x2a6a2d), hex(0x173d19));
        // The same rounded rectangle is built again for the outline, so the stroke follows the
        // gradient's shape exactly.
        roundRect(cr, 4, 4, w - 8, h - 8, 24);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // Light catches the lower edge of the side.
        cairo_move_to(cr, 28, h - 10);
        cairo_line_to(cr, w - 28, h - 10);
        setColor(cr, hex(0x4f9a4f), 0.7);
        cairo_set_line_width(cr, 2.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    });
    m1.add("play_btn.png", 200, 110, [](cairo_t* cr, double w, double h) {
        // This has the same outer rectangle as play_btn_shadow, so the two line up. The bright
        // face stops 13 px above the bottom, leaving the dark green rim below as the key's front
        // edge.
        roundRect(cr, 4, 4, w - 8, h - 8, 24);
        fillStroke(cr, hex(0x2e7d32), pal::ink, 3);
        roundRect(cr, 8, 7, w - 16, h - 20, 20);
        fillVertical(cr, 7, h - 13, hex(0x7be06a), hex(0x3fae3a));
        icon(cr, Icon::Play, 42, h / 2 - 3, 15, pal::white);
        // The word is centred at 0.62 of the width, clear of the icon at x = 42; it is drawn
        // outlined first, then clean.
        text(cr, "PLAY", w * 0.62, h / 2 - 3, 34, true, pal::white, pal::ink, 5);
        text(cr, "PLAY", w * 0.62, h / 2 - 3, 34, true, pal::white, pal::ink, 0);
    });
    // The pieces the pump drops into the boxes: the five box symbols as glossy sweets, and five
    // factory knick-knacks (gear, nut, wrapped candy, ball, block).
    for (int k = 1; k <= 10; ++k)
        m1.add("trunko_main_menu_zoffy_" + std::to_string(k) + ".png", 40, 40,
               [k](cairo_t* cr, double w, double h) { fallingPiece(cr, w, h, k); });

    Sheet& sel = c.sheet("selector");
    sel.add("levels_panel.png", 600, 560, [](cairo_t* cr, double w, double h) {
        steelPanel(cr, 0, 0, w, h, 28, pal::steel, true);
        screen(cr, 24, 24, w - 48, h - 48);
    });
    sel.add("level_btn.png", 110, 90, [](cairo_t* cr, double w, double h) {
        simpleBox(cr, 4, 4, w - 8, h - 8, pal::cardboard);
        // The dark plate covers the middle of the carton, from 42 % to 86 % of the height.
        roundRect(cr, w * 0.22, h * 0.42, w * 0.56, h * 0.44, 6);
        fillStroke(cr, hex(0x3a2a1a), pal::ink, 2);
        // Three dim star sockets where the game lights the stars earned: the ones not earned read
        // as empty.
        const double sockets[3][2] = {{0.2, 0.9}, {0.5, 0.9}, {0.78, 0.89}};
        for (const auto& s : sockets) {
            // Sockets use bottom-up fractions: 0.9 on the 90-high button gives 9, plus 2, so y =
            // 11 on the lid.
            const double x = s[0] * w, y = (1 - s[1]) * h + 2;
            star(cr, x, y, 9, 0.47, 5);
            fillStroke(cr, hex(0x4a3a26), pal::ink, 1.6);
            // A smaller star 1 px lower is darkened over each socket, so it reads as a recess.
            star(cr, x, y + 1, 5, 0.47, 5);
            fillWith(cr, pal::black, 0.25);
        }
    });
    // Sixteen levels, each with a grey face (open = false) and a white "_s" face (open = true): 32
    // sprites in all.
    for (int n = 1; n <= 16; ++n) {
        sel.add("num_" + std::to_string(n) + ".png", 40, 40,
                [n](cairo_t* cr, double w, double h) { numberFace(cr, w, h, n, false); });
        sel.add("num_" + std::to_string(n) + "_s.png", 40, 40,
                [n](cairo_t* cr, double w, double h) { numberFace(cr, w, h, n, true); });
    }
    sel.add("level_btn_lock.png", 36, 40, [](cairo_t* cr, double w, double h) {
        // An ink copy 1 px right and down sits under the coloured lock as its shadow.
        icon(cr, Icon::Lock, w / 2 + 1, h / 2 - 2, 16, pal::ink);
        icon(cr, Icon::Lock, w / 2, h / 2 - 3, 16, pal::hazard);
    });
    sel.add("level_light.png", 30, 30, [](cairo_t* cr, double w, double h) {
        glow(cr, w / 2, h / 2, w / 2, pal::yellow, 0.8);
        star(cr, w / 2, h / 2 + 0.5, 11.5, 0.47, 5);
        fillStroke(cr, pal::yellow, pal::ink, 1.8);
        // A small white star up and left of centre gives the lit star its highlight.
        star(cr, w / 2 - 1.5, h / 2 - 1.5, 4.5, 0.47, 5);
        fillWith(cr, pal::white, 0.6);
    });

    // Single pictures.
    c.pictures.push_back({"splash.png", 1024, 768, [](cairo_t* cr, double w, double h) {
                              wallBackdrop(cr, w, h);
                              // The floor starts at 0.72 of 768, about 553, covering the
                              // backdrop's lowest seam at 672.
                              cairo_rectangle(cr, 0, h * 0.72, w, h * 0.28);
                              fillVertical(cr, h * 0.72, h, pal::steelDark, hex(0x141c26));
                              hazardStripes(cr, 0, h * 0.72, w, 14, 36, 0);
                              // Five boxes 110 wide, 170 apart from x = 120, end at x = 910. Each
                              // is 90 tall from 96 above the floor line, so its bottom sits 6 px
                              // above the floor.
                              for (int k = 0; k < 5; ++k) {
                                  const Rgb cols[5] = {pal::red, pal::cyan, pal::orange, pal::pink, pal::chocolate};
                                  simpleBox(cr, 120 + k * 170, h * 0.72 - 96, 110, 90, cols[k]);
                              }
                              // No title here: the game sets the one logo, splash_logo.png, over it.
                          }});
    // The splash's one title, set by the game in the top right corner at this size.
    c.pictures.push_back(
        {"splash_logo.png", 480, 240, [](cairo_t* cr, double w, double h) { logoText(cr, w, h, 112); }});
    // The same backdrop at 1024x560 gets seams at 96, 288 and 480 only.
    c.pictures.push_back({"loading_bg.png", 1024, 560, wallBackdrop});
    c.pictures.push_back({"loading_floor.png", 1024, 220, [](cairo_t* cr, double w, double h) {
                              cairo_rectangle(cr, 0, 0, w, h);
                              fillVertical(cr, 0, h, pal::steelDark, hex(0x141c26));
                              hazardStripes(cr, 0, 0, w, 16, 40, 0);
                              // Bolts every 128 px from 64 give eight across the 1024 width.
                              for (double x = 64; x < w; x += 128)
                                  bolt(cr, x, 60, 4);
                          }});
    for (int side = 0; side < 2; ++side)
        c.pictures.push_back(
            {side ? "loading_box_r.png" : "loading_box_l.png", 220, 200, [side](cairo_t* cr, double, double) {
                 // The two lower cartons mirror across the 220 width (10 ↔ 90 for the 120-wide
                 // one, 110 ↔ 10 for the 100-wide one). The top box is drawn last, so it overlaps
                 // both.
                 simpleBox(cr, side ? 90 : 10, 80, 120, 110, pal::cardboard);
                 simpleBox(cr, side ? 10 : 110, 110, 100, 80, side ? pal::cyan : pal::red);
                 simpleBox(cr, side ? 60 : 50, 10, 100, 80, side ? pal::orange : pal::pink);
             }});
    c.pictures.push_back({"loading_circle.png", 128, 128, [](cairo_t* cr, double w, double h) {
                              // A gear, symmetric so it spins cleanly.
                              star(cr, w / 2, h / 2, 60, 0.8, 12);
                              fillStroke(cr, pal::hardhat, pal::ink, 3);
                              circle(cr, w / 2, h / 2, 38);
                              fillStroke(cr, shade(pal::hardhat, 0.85), pal::ink, 3);
                              circle(cr, w / 2, h / 2, 14);
                              fillStroke(cr, pal::steelDark, pal::ink, 3);
                          }});
    c.pictures.push_back({"loading_text.png", 400, 60, [](cairo_t* cr, double w, double h) {
                              // The text is drawn outlined first, then fill only, so the fill
                              // covers the inner half of the outline.
                              text(cr, "LOADING...", w / 2, h / 2, 40, true, pal::white, pal::ink, 6);
                              text(cr, "LOADING...", w / 2, h / 2, 40, true, pal::white, pal::ink, 0);
                          }});
}

} // namespace bake
