/*
 * Cairo helpers that every art painter shares: colour arithmetic, path builders, fill and stroke
 * helpers, composite parts such as steel panels, hazard stripes, screens and shadows, centred
 * text, a set of icons, and a repeatable pseudo-random hash. The path builders only add a closed
 * sub-path and leave filling or stroking to the caller, so several shapes can go into one fill.
 * The composite helpers build and fill their own paths, and most leave their source, line width
 * and join set on the context. Only ellipse, hazardStripes, softShadow, text and icon save and
 * restore the context around their work.
 */
#include "tools/bake/Draw.h"

namespace bake {

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// One knob for both directions. With k ≤ 1 each channel is scaled towards black, so k = 0.6 keeps
// 60% of each channel. With k > 1 the colour moves k - 1 of the way to white, so 1.18 moves it 18%
// towards white. k = 1 returns the colour unchanged.
Rgb shade(Rgb c, double k)
{
    if (k <= 1)
        return {c.r * k, c.g * k, c.b * k};
    return mix(c, pal::white, k - 1);
}

void setColor(cairo_t* cr, Rgb c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// The fill consumes the current path, so the next shape starts fresh.
void fillWith(cairo_t* cr, Rgb c, double a)
{
    setColor(cr, c, a);
    cairo_fill(cr);
}

// fill_preserve keeps the path so the same outline can be stroked. The stroke is centred on the
// path, so half its width covers the edge of the fill. The round join stays set on the context
// after this returns.
void fillStroke(cairo_t* cr, Rgb fill, Rgb line, double width)
{
    setColor(cr, fill);
    cairo_fill_preserve(cr);
    setColor(cr, line);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// The radius is clamped to half the shorter side so the corner arcs never overlap. With w = 20, h
// = 10 and r = 8, r becomes 5 and the short ends become semicircles. new_sub_path keeps the first
// arc from joining to any earlier current point. The four arcs then run clockwise on screen,
// starting at the top right.
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    r = std::fmin(r, std::fmin(w, h) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_close_path(cr);
}

void circle(cairo_t* cr, double x, double y, double r)
{
    // Starting a new sub-path means several circles can share one fill without connecting lines.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    cairo_close_path(cr);
}

// The path is built on a unit circle under a scale. Cairo keeps path points in device space, so
// restoring the matrix keeps the ellipse shape, and a later stroke is not squashed. A zero or
// negative radius adds nothing, because a zero scale would leave cairo's matrix singular.
void ellipse(cairo_t* cr, double x, double y, double rx, double ry)
{
    if (rx <= 0 || ry <= 0)
        return;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// Lays down 2·points vertices π/points apart, alternating between the outer radius r and r·inner.
// With turn = 0 the first vertex points straight up, since y runs down. For example, points = 5
// gives 10 vertices 36° apart. On the fresh sub-path the first line_to acts as a move.
void star(cairo_t* cr, double x, double y, double r, double inner, int points, double turn)
{
    cairo_new_sub_path(cr);
    for (int i = 0; i < 2 * points; ++i) {
        double a = turn - kPi / 2 + i * kPi / points;
        double rr = (i % 2) ? r * inner : r;
        cairo_line_to(cr, x + rr * std::cos(a), y + rr * std::sin(a));
    }
    cairo_close_path(cr);
}

// The point sits at the bottom (x, y + s) and the cleft at (x, y - 0.45s). Two mirrored cubic
// curves form the lobes.
void heart(cairo_t* cr, double x, double y, double s)
{
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x, y + s);
    cairo_curve_to(cr, x - 1.6 * s, y - 0.1 * s, x - 0.9 * s, y - 1.2 * s, x, y - 0.45 * s);
    cairo_curve_to(cr, x + 0.9 * s, y - 1.2 * s, x + 1.6 * s, y - 0.1 * s, x, y + s);
    cairo_close_path(cr);
}

// The apex points up at y - s and the base lies at y + 0.7s, so (x, y) sits inside the triangle
// rather than at its centroid.
void triangle(cairo_t* cr, double x, double y, double s)
{
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x, y - s);
    cairo_line_to(cr, x + 0.95 * s, y + 0.7 * s);
    cairo_line_to(cr, x - 0.95 * s, y + 0.7 * s);
    cairo_close_path(cr);
}

// xy holds count interleaved x,y pairs, so it must have 2·count values.
void polygon(cairo_t* cr, const double* xy, int count)
{
    cairo_new_sub_path(cr);
    for (int i = 0; i < count; ++i)
        cairo_line_to(cr, xy[2 * i], xy[2 * i + 1]);
    cairo_close_path(cr);
}

// The same segment is stroked twice: first in ink 2.4 wider, then in the colour. This leaves a
// 1.2-unit outline on each side, and the round caps close both ends. The round cap stays set on
// the context afterwards.
void limb(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Rgb c)
{
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width + 2.4);
    setColor(cr, pal::ink);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, width);
    setColor(cr, c);
    cairo_stroke(cr);
}

void bolt(cairo_t* cr, double x, double y, double r)
{
    // The rim is stroked at 0.35 r, and an 80% white dot up and to the left gives the highlight.
    circle(cr, x, y, r);
    fillStroke(cr, pal::rivet, shade(pal::steelDark, 0.8), r * 0.35);
    circle(cr, x - r * 0.3, y - r * 0.3, r * 0.3);
    fillWith(cr, pal::white, 0.8);
}

// The gradient runs from y0 to y1 whatever the extent of the path. steelPanel uses this to shade
// its inset face across the whole box.
void fillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double a)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, a);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void glow(cairo_t* cr, double x, double y, double r, Rgb c, double a)
{
    if (r <= 0 || a <= 0)
        return;
    // The stop list ends at alpha 0, so everything at or beyond r is fully transparent.
    cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
    // Eased out to nothing at r: a glow that reaches its frame's edge leaves no straight line there.
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, a);
    cairo_pattern_add_color_stop_rgba(p, 0.4, c.r, c.g, c.b, a * 0.5);
    cairo_pattern_add_color_stop_rgba(p, 0.7, c.r, c.g, c.b, a * 0.16);
    cairo_pattern_add_color_stop_rgba(p, 0.88, c.r, c.g, c.b, a * 0.03);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, p);
    circle(cr, x, y, r);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// The inner circle sits on the highlight point (hx, hy) with radius 0.1 r, and the outer circle is
// centred on (cx, cy), so stop 0 is the shine. With preserve set, the caller can stroke an outline
// on the same path.
void fillBall(cairo_t* cr, double hx, double hy, double cx, double cy, double r, std::initializer_list<ColorStop> stops,
              bool preserve)
{
    cairo_pattern_t* p = cairo_pattern_create_radial(hx, hy, r * 0.1, cx, cy, r);
    for (const ColorStop& s : stops)
        cairo_pattern_add_color_stop_rgb(p, s.at, s.c.r, s.c.g, s.c.b);
    cairo_set_source(cr, p);
    if (preserve)
        cairo_fill_preserve(cr);
    else
        cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void steelPanel(cairo_t* cr, double x, double y, double w, double h, double r, Rgb base, bool bolts)
{
    // The bevel scales with the panel but never drops below 2 units. A 200 × 100 panel gets edge =
    // 3.5.
    double edge = std::fmax(2, std::fmin(w, h) * 0.035);
    // The outline lies inside the box: drawn on its edge, its outer half would be cut off.
    roundRect(cr, x + 2.5, y + 2.5, w - 5, h - 5, r);
    fillStroke(cr, shade(base, 0.6), pal::ink, 2.5);
    // The face is inset by edge on three sides but by 2.6·edge at the bottom, leaving a thicker
    // band of the darker base there as a lip.
    roundRect(cr, x + edge, y + edge, w - 2 * edge, h - 2.6 * edge, std::fmax(1, r - edge));
    fillVertical(cr, y, y + h, shade(base, 1.18), base);
    // The sheen on the upper half fades out before the middle: no line across the panel.
    roundRect(cr, x + edge, y + edge, w - 2 * edge, (h - 2.6 * edge) * 0.5, std::fmax(1, r - edge));
    cairo_pattern_t* sheen = cairo_pattern_create_linear(0, y + edge, 0, y + edge + (h - 2.6 * edge) * 0.5);
    cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.1);
    cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0);
    cairo_set_source(cr, sheen);
    cairo_fill(cr);
    cairo_pattern_destroy(sheen);
    if (bolts) {
        // The bolt radius is at least 2.5 units, and bolts sit edge + 2.2b in from each side. The
        // lower pair is raised by 0.6·edge so it stays on the face, clear of the bottom lip.
        double b = std::fmax(2.5, std::fmin(w, h) * 0.025);
        double in = edge + b * 2.2;
        bolt(cr, x + in, y + in, b);
        bolt(cr, x + w - in, y + in, b);
        bolt(cr, x + in, y + h - in - edge * 0.6, b);
        bolt(cr, x + w - in, y + h - in - edge * 0.6, b);
    }
}

void hazardStripes(cairo_t* cr, double x, double y, double w, double h, double period, double phase)
{
    // Clipping keeps the slanted stripes inside the box. The save/restore lifts the clip again
    // when the function returns.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    setColor(cr, pal::hazard);
    cairo_paint(cr);
    setColor(cr, pal::ink);
    // Each stripe is a parallelogram leaning 45°, h wide across its height and period/2 thick, so
    // ink and hazard colour split the period evenly. The start moves back by h + period plus the
    // phase modulo period, so the left edge is covered for any phase. For example, x = 0, h = 10,
    // period = 20 and phase = 25 start at -25. Animating phase therefore scrolls the stripes with
    // no jump.
    for (double s = x - h - period + std::fmod(phase, period); s < x + w + h; s += period) {
        cairo_move_to(cr, s, y + h);
        cairo_line_to(cr, s + h, y);
        cairo_line_to(cr, s + h + period / 2, y);
        cairo_line_to(cr, s + period / 2, y + h);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

void screen(cairo_t* cr, double x, double y, double w, double h)
{
    // The corner radius is fixed at 10 rather than scaled, so very small screens get it clamped by
    // roundRect.
    roundRect(cr, x, y, w, h, 10);
    fillStroke(cr, hex(0x13202c), pal::ink, 2.5);
    // The glass's sheen fades out downwards: a band with an edge would read as a line across
    // whatever the screen shows.
    roundRect(cr, x + 4, y + 4, w - 8, h * 0.4, 8);
    cairo_pattern_t* sheen = cairo_pattern_create_linear(0, y + 4, 0, y + 4 + h * 0.4);
    cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.07);
    cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0);
    cairo_set_source(cr, sheen);
    cairo_fill(cr);
    cairo_pattern_destroy(sheen);
}

void softShadow(cairo_t* cr, double x, double y, double rx, double ry, double a)
{
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Squashing y by ry/rx turns both the circle and its radial gradient into an rx × ry ellipse.
    // The division means rx must be non-zero.
    cairo_scale(cr, 1, ry / rx);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, rx);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, a);
    cairo_pattern_add_color_stop_rgba(p, 0.7, 0, 0, 0, a * 0.6);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    circle(cr, 0, 0, rx);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

void text(cairo_t* cr, const std::string& s, double x, double y, double size, bool bold, Rgb fill, Rgb outline,
          double outlineWidth)
{
    cairo_save(cr);
    // The bundle's rounded face, as the game's labels use it.
    cairo_select_font_face(cr, bold ? "Quicksand" : "Quicksand Medium", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // The ink extents, not the baseline, are centred on (x, y), and the bearings remove the
    // glyphs' offset from the pen. For a run 40 wide with x_bearing 1, the pen starts at x - 21.
    cairo_move_to(cr, x - e.width / 2 - e.x_bearing, y - e.height / 2 - e.y_bearing);
    cairo_text_path(cr, s.c_str());
    // The outline is stroked before the fill, so the fill covers its inner half and only
    // outlineWidth/2 shows. A width of 0 skips the stroke.
    if (outlineWidth > 0) {
        setColor(cr, outline);
        cairo_set_line_width(cr, outlineWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
    }
    fillWith(cr, fill);
    cairo_restore(cr);
}

static void arrowHead(cairo_t* cr, double x, double y, double s, double angle)
{
    // The three points lie on a circle of radius s: the tip at angle and the two barbs 2.5 radians
    // either side, making a narrow head that points along angle.
    double pts[6] = {x + s * std::cos(angle),       y + s * std::sin(angle),       x + s * std::cos(angle + 2.5),
                     y + s * std::sin(angle + 2.5), x + s * std::cos(angle - 2.5), y + s * std::sin(angle - 2.5)};
    polygon(cr, pts, 3);
}

void icon(cairo_t* cr, Icon which, double x, double y, double s, Rgb c)
{
    // Each icon roughly fills ±s around (x, y). The save/restore keeps this function's caps, joins
    // and colour from reaching the caller.
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColor(cr, c);
    switch (which) {
    case Icon::Play: {
        double p[6] = {x - 0.6 * s, y - 0.8 * s, x + 0.85 * s, y, x - 0.6 * s, y + 0.8 * s};
        polygon(cr, p, 3);
        cairo_fill(cr);
        break;
    }
    case Icon::Home: {
        double p[14] = {x,
                        y - 0.9 * s,
                        x + 0.95 * s,
                        y - 0.05 * s,
                        x + 0.65 * s,
                        y - 0.05 * s,
                        x + 0.65 * s,
                        y + 0.85 * s,
                        x - 0.65 * s,
                        y + 0.85 * s,
                        x - 0.65 * s,
                        y - 0.05 * s,
                        x - 0.95 * s,
                        y - 0.05 * s};
        polygon(cr, p, 7);
        cairo_fill(cr);
        setColor(cr, shade(c, 0.45));
        roundRect(cr, x - 0.2 * s, y + 0.3 * s, 0.4 * s, 0.55 * s, 0.05 * s);
        cairo_fill(cr);
        break;
    }
    case Icon::Restart:
        cairo_set_line_width(cr, 0.3 * s);
        // The arc runs clockwise from -0.3π to 1.35π, leaving a gap at the upper right. The arrow
        // head sits at the arc's start, turned to 0.25π.
        cairo_arc(cr, x, y, 0.65 * s, -0.3 * kPi, 1.35 * kPi);
        cairo_stroke(cr);
        arrowHead(cr, x + 0.65 * s * std::cos(-0.3 * kPi) + 0.05 * s, y + 0.65 * s * std::sin(-0.3 * kPi) + 0.1 * s,
                  0.42 * s, -0.75 * kPi + kPi);
        cairo_fill(cr);
        break;
    case Icon::Close:
        cairo_set_line_width(cr, 0.34 * s);
        cairo_move_to(cr, x - 0.6 * s, y - 0.6 * s);
        cairo_line_to(cr, x + 0.6 * s, y + 0.6 * s);
        cairo_move_to(cr, x + 0.6 * s, y - 0.6 * s);
        cairo_line_to(cr, x - 0.6 * s, y + 0.6 * s);
        cairo_stroke(cr);
        break;
    case Icon::Share:
        cairo_set_line_width(cr, 0.16 * s);
        cairo_move_to(cr, x + 0.55 * s, y - 0.6 * s);
        cairo_line_to(cr, x - 0.55 * s, y);
        cairo_line_to(cr, x + 0.55 * s, y + 0.6 * s);
        cairo_stroke(cr);
        circle(cr, x + 0.55 * s, y - 0.6 * s, 0.3 * s);
        circle(cr, x - 0.55 * s, y, 0.3 * s);
        circle(cr, x + 0.55 * s, y + 0.6 * s, 0.3 * s);
        cairo_fill(cr);
        break;
    case Icon::Pause:
        roundRect(cr, x - 0.6 * s, y - 0.75 * s, 0.42 * s, 1.5 * s, 0.08 * s);
        roundRect(cr, x + 0.18 * s, y - 0.75 * s, 0.42 * s, 1.5 * s, 0.08 * s);
        cairo_fill(cr);
        break;
    case Icon::Points:
        star(cr, x, y + 0.05 * s, 0.95 * s, 0.45, 5);
        cairo_fill(cr);
        // The plus is drawn in a darker shade of the star, with width 0 so it gets no outline.
        text(cr, "+", x, y + 0.1 * s, 0.9 * s, true, shade(c, 0.35), pal::black, 0);
        break;
    case Icon::Speed: {
        double p[14] = {x + 0.25 * s, y - 0.95 * s, x - 0.55 * s, y + 0.15 * s, x - 0.05 * s,
                        y + 0.15 * s, x - 0.3 * s,  y + 0.95 * s, x + 0.6 * s,  y - 0.2 * s,
                        x + 0.08 * s, y - 0.2 * s,  x + 0.25 * s, y - 0.95 * s};
        polygon(cr, p, 7);
        cairo_fill(cr);
        break;
    }
    case Icon::Strength:
        // A dumbbell.
        cairo_set_line_width(cr, 0.22 * s);
        cairo_move_to(cr, x - 0.6 * s, y);
        cairo_line_to(cr, x + 0.6 * s, y);
        cairo_stroke(cr);
        roundRect(cr, x - 0.95 * s, y - 0.6 * s, 0.32 * s, 1.2 * s, 0.08 * s);
        roundRect(cr, x + 0.63 * s, y - 0.6 * s, 0.32 * s, 1.2 * s, 0.08 * s);
        roundRect(cr, x - 0.62 * s, y - 0.42 * s, 0.2 * s, 0.84 * s, 0.06 * s);
        roundRect(cr, x + 0.42 * s, y - 0.42 * s, 0.2 * s, 0.84 * s, 0.06 * s);
        cairo_fill(cr);
        break;
    case Icon::Time:
        cairo_set_line_width(cr, 0.16 * s);
        circle(cr, x, y, 0.8 * s);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 0.14 * s);
        cairo_move_to(cr, x, y - 0.55 * s);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x + 0.4 * s, y + 0.2 * s);
        cairo_stroke(cr);
        break;
    case Icon::Lock:
        cairo_set_line_width(cr, 0.2 * s);
        // Since y runs down, π to 2π is the upper half: the shackle. Its legs drop to y + 0.1s,
        // below the top of the body, so no gap shows between them.
        cairo_arc(cr, x, y - 0.2 * s, 0.45 * s, kPi, 2 * kPi);
        cairo_line_to(cr, x + 0.45 * s, y + 0.1 * s);
        cairo_move_to(cr, x - 0.45 * s, y + 0.1 * s);
        cairo_line_to(cr, x - 0.45 * s, y - 0.2 * s);
        cairo_stroke(cr);
        roundRect(cr, x - 0.75 * s, y, 1.5 * s, 0.95 * s, 0.15 * s);
        cairo_fill(cr);
        // The earlier fill cleared the path, so the keyhole is a fresh circle filled in the darker
        // shade.
        circle(cr, x, y + 0.42 * s, 0.14 * s);
        setColor(cr, shade(c, 0.3));
        cairo_fill(cr);
        break;
    case Icon::Note:
        circle(cr, x - 0.35 * s, y + 0.55 * s, 0.3 * s);
        circle(cr, x + 0.5 * s, y + 0.4 * s, 0.3 * s);
        cairo_fill(cr);
        cairo_set_line_width(cr, 0.15 * s);
        cairo_move_to(cr, x - 0.1 * s, y + 0.55 * s);
        cairo_line_to(cr, x - 0.1 * s, y - 0.75 * s);
        cairo_line_to(cr, x + 0.75 * s, y - 0.9 * s);
        cairo_line_to(cr, x + 0.75 * s, y + 0.4 * s);
        cairo_stroke(cr);
        break;
    case Icon::Speaker: {
        double p[12] = {x - 0.9 * s, y - 0.3 * s, x - 0.45 * s, y - 0.3 * s, x + 0.1 * s, y - 0.8 * s,
                        x + 0.1 * s, y + 0.8 * s, x - 0.45 * s, y + 0.3 * s, x - 0.9 * s, y + 0.3 * s};
        polygon(cr, p, 6);
        cairo_fill(cr);
        cairo_set_line_width(cr, 0.12 * s);
        cairo_arc(cr, x + 0.15 * s, y, 0.4 * s, -0.3 * kPi, 0.3 * kPi);
        cairo_stroke(cr);
        // The stroke before this cleared the path, so the second wave starts without a line
        // joining it to the first.
        cairo_arc(cr, x + 0.15 * s, y, 0.75 * s, -0.3 * kPi, 0.3 * kPi);
        cairo_stroke(cr);
        break;
    }
    }
    cairo_restore(cr);
}

// Unsigned arithmetic wraps modulo 2³², so the mixing never overflows. The low 24 bits are divided
// by 2²⁴, giving a value in [0, 1) that never reaches 1. The same n always gives the same value,
// so the art comes out the same on every bake.
double hash01(unsigned n)
{
    n = (n ^ 61) ^ (n >> 16);
    n *= 9;
    n ^= n >> 4;
    n *= 0x27d4eb2d;
    n ^= n >> 15;
    return (n & 0xffffff) / double(0x1000000);
}

} // namespace bake
