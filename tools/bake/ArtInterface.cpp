// The game screen's interface: HUD, result panel, pause panel, tutorial boxes, and the switch faces
// and lever shared with the main menu ("common"). Texts that change are labels drawn by the game;
// only fixed titles are part of the art.
#include "tools/bake/Bake.h"
#include "tools/bake/Draw.h"

namespace bake {
namespace {

// Round button with an icon: a cap standing on a darker rim. Pressed, the cap sinks into the rim,
// darkens and its top falls into shadow; the rim stays where it is.
void roundButton(cairo_t* cr, double w, double h, Rgb face, Icon which, bool pressed)
{
    const double cx = w / 2, r = std::fmin(w, h) / 2 - 3, cy = h / 2;
    circle(cr, cx, cy, r);
    fillStroke(cr, shade(face, pressed ? 0.42 : 0.55), pal::ink, 2.5);
    const double capY = cy - (pressed ? 0.5 : 4);
    circle(cr, cx, capY, r - 4);
    fillBall(cr, cx - r * 0.3, capY - r * 0.45, cx, capY, r,
             {{0, shade(face, pressed ? 0.9 : 1.35)}, {1, shade(face, pressed ? 0.55 : 0.85)}});
    if (pressed) {
        // The rim's shadow over the cap's upper edge.
        cairo_save(cr);
        circle(cr, cx, capY, r - 4);
        cairo_clip(cr);
        cairo_set_line_width(cr, 6);
        circle(cr, cx, capY + 3, r - 4);
        setColor(cr, pal::black, 0.35);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    icon(cr, which, cx + 1.5, capY + 1.5, r * 0.45, shade(face, 0.4));
    icon(cr, which, cx, capY, r * 0.45, pressed ? hex(0xd8dde2) : pal::white);
}

// The recessed socket a button sits in. The game sets it so far below its button that a socket
// filling the frame would hang under the result panel's bottom edge as a black crescent over the
// board: it fills the upper 70 % only, and shows as a rim round the button's foot with a lit lower
// lip, the way a hole in the steel catches the light.
void underside(cairo_t* cr, double w, double h)
{
    const double cx = w / 2, top = 2, bottom = h * 0.7;
    const double cy = (top + bottom) / 2, rx = w / 2 - 2, ry = (bottom - top) / 2;
    ellipse(cr, cx, cy, rx, ry);
    fillStroke(cr, hex(0x1c232c), pal::ink, 2);
    ellipse(cr, cx, cy - 1.5, rx - 5, ry - 4);
    fillWith(cr, pal::black, 0.45);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx - 2.5, ry - 2.5);
    cairo_arc(cr, 0, 0, 1, 0.2, kPi - 0.2);
    cairo_restore(cr);
    setColor(cr, hex(0x8fa3b8), 0.55);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

} // namespace

void switchFace(cairo_t* cr, double w, double h, Icon which, bool on)
{
    roundRect(cr, 3, 3, w - 6, h - 6, h / 2 - 3);
    fillStroke(cr, on ? hex(0x2e7d32) : hex(0x3a414a), pal::ink, 2.5);
    roundRect(cr, 6, 5, w - 12, h * 0.4, h / 3);
    fillWith(cr, pal::white, 0.12);
    icon(cr, which, w / 2, h / 2, h * 0.3, on ? hex(0xd6ffc9) : hex(0x8a939e));
    if (!on) {
        cairo_move_to(cr, w / 2 - h * 0.35, h * 0.82);
        cairo_line_to(cr, w / 2 + h * 0.35, h * 0.18);
        cairo_set_line_width(cr, 4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColor(cr, pal::red);
        cairo_stroke(cr);
    } else {
        glow(cr, w / 2, h / 2, h / 2 - 1, pal::green, 0.35);
    }
}

namespace {

// Lever knob leaning to the right (the "off" side); the game mirrors it for "on".
void lever(cairo_t* cr, double w, double h)
{
    roundRect(cr, w * 0.2, h - 14, w * 0.6, 11, 4);
    fillStroke(cr, pal::steelDark, pal::ink, 2);
    limb(cr, w * 0.5, h - 10, w * 0.74, h * 0.3, 7, pal::steelLight);
    circle(cr, w * 0.76, h * 0.27, h * 0.2);
    fillStroke(cr, pal::red, pal::ink, 2);
    circle(cr, w * 0.72, h * 0.2, h * 0.06);
    fillWith(cr, pal::white, 0.7);
}

void titleArt(cairo_t* cr, double w, double h, const char* s, Rgb fill)
{
    text(cr, s, w / 2 + 2, h / 2 + 4, h * 0.62, true, pal::ink, pal::ink, 8);
    text(cr, s, w / 2, h / 2, h * 0.62, true, fill, pal::ink, 6);
    text(cr, s, w / 2, h / 2, h * 0.62, true, fill, shade(fill, 1.5), 0);
}

// Smoke from the result panel's vent. The game sets this frame so its lowest 17 px lie behind the
// panel's top edge, under the vent, and its upper 52 px above the top of the screen: the puffs come
// out from behind the edge, stay in the frame and are gone before they rise off the screen.
void smokePuff(cairo_t* cr, double w, double h, double t)
{
    for (int k = 0; k < 6; ++k) {
        double life = std::fmod(t + k / 6.0, 1.0);
        double r = 6 + life * 12;
        double x = w * 0.5 + std::sin(life * 5 + k) * 4 + life * 10;
        double y = h - 12 - life * 44;
        // In over the first fifth, out by the end: no puff is cut by the frame or the screen.
        double a = 0.7 * smooth(life / 0.2) * (1 - smooth((life - 0.45) / 0.55));
        circle(cr, x, y, r);
        fillWith(cr, mix(hex(0x606468), hex(0xc8cbd0), life), a);
    }
}

} // namespace

void addInterfaceArt(Catalog& c)
{
    Sheet& common = c.sheet("common");
    common.add("trunko_sound_on.png", 112, 44,
               [](cairo_t* cr, double w, double h) { switchFace(cr, w, h, Icon::Speaker, true); });
    common.add("trunko_music_on.png", 112, 44,
               [](cairo_t* cr, double w, double h) { switchFace(cr, w, h, Icon::Note, true); });
    common.add("trunko_lever.png", 80, 56, lever);

    Sheet& hud = c.sheet("game5");
    hud.add("ui_ingame.png", 860, 96, [](cairo_t* cr, double w, double h) {
        steelPanel(cr, 2, 6, w - 4, h - 6, 18, pal::steel, false);
        hazardStripes(cr, 20, 12, 110, 8, 14, 0);
        hazardStripes(cr, w - 130, 12, 110, 8, 14, 0);
        const double fields[3] = {0.29, 0.475, 0.72};
        const Rgb tints[3] = {hex(0x8ced4a), hex(0xedff7a), hex(0x99fffe)};
        for (int k = 0; k < 3; ++k) {
            double cx = fields[k] * w;
            screen(cr, cx - 73, 14, 146, h - 24);
            cairo_rectangle(cr, cx - 65, h - 16, 130, 2);
            fillWith(cr, tints[k], 0.5);
        }
        for (int k = 0; k < 2; ++k)
            bolt(cr, k ? w - 40 : 40, h * 0.62, 5);
    });
    hud.add("pause_btn.png", 72, 72,
            [](cairo_t* cr, double w, double h) { roundButton(cr, w, h, pal::steel, Icon::Pause, false); });
    hud.add("pause_btn_pressed.png", 72, 72,
            [](cairo_t* cr, double w, double h) { roundButton(cr, w, h, pal::steel, Icon::Pause, true); });

    hud.add("trunko_lvl_complete_panel.png", 600, 620, [](cairo_t* cr, double w, double h) {
        steelPanel(cr, 0, 0, w, h, 28, pal::steel, true);
        // Header plate for "Level n" and the title (y up: 0.84 and 0.69 of the height).
        roundRect(cr, w * 0.2, h * 0.1, w * 0.65, h * 0.12, 12);
        fillStroke(cr, hex(0xf3e9c6), pal::ink, 2.5);
        // Results screen: the four lines and the total (0.52 .. 0.23 of the height from the bottom).
        screen(cr, w * 0.25, h * 0.4, w * 0.57, h * 0.43);
        cairo_rectangle(cr, w * 0.29, h * 0.655, w * 0.49, 2);
        fillWith(cr, hex(0x99fff4), 0.35);
        // The gauge window (centre 0.143 pw, 0.422 ph from the bottom): the syrup bar lies under the
        // panel, so the window is cut out and only rimmed and glazed here.
        const double gx = w * 0.143, gy = h * (1 - 0.422);
        roundRect(cr, gx - 32, gy - 178, 64, 356, 30);
        fillStroke(cr, pal::steelDark, pal::ink, 3);
        roundRect(cr, gx - 24, gy - 170, 48, 340, 23);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill_preserve(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        roundRect(cr, gx - 19, gy - 160, 7, 320, 3.5);
        fillWith(cr, pal::white, 0.25);
        for (int k = 1; k < 4; ++k) {
            cairo_rectangle(cr, gx + 10, gy + 170 - k * 85, 14, 2);
            fillWith(cr, pal::white, 0.35);
        }
        // Lamp sockets under the lamps the game lights.
        const double lamps[3][2] = {{0.047, 0.225}, {0.029, 0.407}, {0.019, 0.627}};
        // The lamps sit on the panel's left edge: their sockets are set into it, inside its outline.
        cairo_save(cr);
        roundRect(cr, 3, 3, w - 6, h - 6, 26);
        cairo_clip(cr);
        for (const auto& l : lamps) {
            circle(cr, w * l[0] + 4, h * (1 - l[1]), 21);
            fillStroke(cr, hex(0x6d5f3a), pal::ink, 3);
            circle(cr, w * l[0] + 4, h * (1 - l[1]), 14);
            fillStroke(cr, hex(0x3a3220), pal::ink, 2);
            circle(cr, w * l[0] - 1, h * (1 - l[1]) - 6, 4);
            fillWith(cr, pal::white, 0.3);
        }
        cairo_restore(cr);
        hazardStripes(cr, w * 0.25, h - 40, w * 0.57, 12, 18, 0);
        // The vent the game's smoke rises from, set into the top edge near the right corner (the
        // smoke's column stands at 0.951 of the width).
        const double vx = w * 0.951;
        roundRect(cr, vx - 24, 4, 48, 26, 6);
        fillStroke(cr, pal::steelDark, pal::ink, 2.5);
        for (int k = 0; k < 3; ++k) {
            roundRect(cr, vx - 17, 9 + k * 6.5, 34, 3.5, 1.5);
            fillWith(cr, hex(0x0e141b));
        }
    });
    hud.add("trunko_lvl_complete.png", 380, 64,
            [](cairo_t* cr, double w, double h) { titleArt(cr, w, h, "level complete", hex(0x6fe04a)); });
    hud.add("trunko_lvl_failed.png", 380, 64,
            [](cairo_t* cr, double w, double h) { titleArt(cr, w, h, "level failed", hex(0xff5a4a)); });
    hud.add("trunko_lvl_complete_level_indicator_sirup.png", 44, 336, [](cairo_t* cr, double w, double h) {
        roundRect(cr, 1.5, 1.5, w - 3, h - 3, w / 2 - 1.5);
        fillVertical(cr, 0, h, hex(0x9cf04a), hex(0xf08a24));
        for (int k = 0; k < 9; ++k) {
            circle(cr, w * (0.3 + 0.4 * hash01(k)), h * (0.1 + 0.8 * hash01(k + 20)), 2 + 3 * hash01(k + 40));
            fillWith(cr, pal::white, 0.35);
        }
        roundRect(cr, 5, 6, 8, h - 12, 4);
        fillWith(cr, pal::white, 0.35);
    });
    hud.add("trunko_lvl_complete_indicator_lamp_light.png", 64, 64, [](cairo_t* cr, double w, double h) {
        glow(cr, w / 2, h / 2, w / 2, pal::yellow, 0.95);
        circle(cr, w / 2, h / 2, 18);
        fillBall(cr, w / 2 - 6, h / 2 - 6, w / 2, h / 2, 18,
                 {{0, hex(0xffffe0)}, {0.6, hex(0xffe45a)}, {1, hex(0xf2a81b)}}, true);
        setColor(cr, hex(0x8a6d1a));
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        circle(cr, w / 2 - 6, h / 2 - 6, 5);
        fillWith(cr, pal::white, 0.9);
    });
    // The share button lies under the panel's lower right corner and shows only its right 45 px,
    // from x = 105 on: a tab whose showing end carries the icon over a short word.
    hud.add("trunko_button_share.png", 150, 64, [](cairo_t* cr, double w, double h) {
        const Rgb blue = hex(0x2a5fb0);
        roundRect(cr, 3, 3, w - 6, h - 6, 14);
        fillStroke(cr, shade(blue, 0.7), pal::ink, 2.5);
        roundRect(cr, 3, 3, w - 6, h - 10, 14);
        fillVertical(cr, 3, h - 7, shade(blue, 1.35), blue);
        roundRect(cr, 3, 3, w - 6, h - 10, 14);
        setColor(cr, pal::ink);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        const double cx = w - 23;
        icon(cr, Icon::Share, cx, 21, 10, pal::white);
        text(cr, "share", cx, 45, 12, true, pal::white, pal::ink, 3);
        text(cr, "share", cx, 45, 12, true, pal::white, pal::ink, 0);
    });
    const struct {
        const char* name;
        Rgb face;
        Icon icon;
    } buttons[3] = {{"trunko_button_play.png", hex(0x3fae3a), Icon::Play},
                    {"trunko_button_home.png", hex(0x2f8fe0), Icon::Home},
                    {"trunko_button_restart.png", hex(0xf08a24), Icon::Restart}};
    for (const auto& b : buttons) {
        Rgb face = b.face;
        Icon which = b.icon;
        hud.add(b.name, 96, 96,
                [face, which](cairo_t* cr, double w, double h) { roundButton(cr, w, h, face, which, false); });
    }
    hud.add("trunko_lvl_complete_button_underside.png", 104, 44, underside);
    hud.addSeq("tk_level_failed_smoke", 34, 96, 128,
               [](cairo_t* cr, double w, double h, int i, int n) { smokePuff(cr, w, h, double(i) / n); });
    hud.addSeq("tk_new_highscore_ticket", 15, 240, 170, [](cairo_t* cr, double w, double h, int i, int n) {
        double t = double(i) / (n - 1);
        // Stamps in: big and turned, overshoots, settles; the frame holds its largest turn.
        double s = t < 0.6 ? 1.3 - 0.4 * smooth(t / 0.6) : 0.9 + 0.1 * smooth((t - 0.6) / 0.4);
        double a = (1 - smooth(t / 0.7)) * 0.4 - 0.1;
        cairo_save(cr);
        cairo_translate(cr, w / 2, h / 2);
        cairo_rotate(cr, a);
        cairo_scale(cr, s * 0.52, s * 0.52);
        cairo_push_group(cr);
        double tw = 300, th = 140;
        roundRect(cr, -tw / 2, -th / 2, tw, th, 10);
        fillStroke(cr, hex(0xffd54a), pal::ink, 4);
        for (int k = -3; k <= 3; ++k) {
            circle(cr, -tw / 2, k * 18, 6);
            circle(cr, tw / 2, k * 18, 6);
        }
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        roundRect(cr, -tw / 2 + 18, -th / 2 + 14, tw - 36, th - 28, 6);
        setColor(cr, hex(0xc62828));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        text(cr, "NEW", 0, -28, 34, true, hex(0xc62828), pal::ink, 0);
        text(cr, "HIGH SCORE", 0, 20, 40, true, hex(0xc62828), pal::ink, 0);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, clamp01(0.4 + t * 4));
        cairo_restore(cr);
    });

    Sheet& pause = c.sheet("game6");
    pause.add("trunko_pause_panel.png", 620, 460, [](cairo_t* cr, double w, double h) {
        steelPanel(cr, 0, 0, w, h, 28, pal::steel, true);
        roundRect(cr, w * 0.3, h * 0.13, w * 0.47, h * 0.19, 14); // title plate for "PAUSE"
        fillStroke(cr, hex(0x223041), pal::ink, 2.5);
        // Two switch rows (y up 0.52 and 0.31 of the height) with the on/off slots.
        for (double row : {0.52, 0.31}) {
            double y = h * (1 - row);
            screen(cr, w * 0.12, y - 34, w * 0.8, 68);
            roundRect(cr, w * 0.62, y - 10, w * 0.28, 24, 12);
            fillStroke(cr, hex(0x0a1118), pal::ink, 2);
        }
        hazardStripes(cr, 40, h - 56, w - 80, 10, 18, 0);
    });
    pause.add("trunko_button_close.png", 72, 72,
              [](cairo_t* cr, double w, double h) { roundButton(cr, w, h, pal::red, Icon::Close, false); });
    pause.add("trunko_button_close_underside.png", 78, 34, underside);
    pause.add("trunko_sound_off.png", 112, 44,
              [](cairo_t* cr, double w, double h) { switchFace(cr, w, h, Icon::Speaker, false); });
    pause.add("trunko_music_off.png", 112, 44,
              [](cairo_t* cr, double w, double h) { switchFace(cr, w, h, Icon::Note, false); });
    pause.add("msg_box.png", 560, 160, [](cairo_t* cr, double w, double h) {
        steelPanel(cr, 0, 0, w, h, 22, pal::steel, true);
        screen(cr, 22, 22, w - 44, h - 40);
    });
    pause.add("msg_box_title_bg.png", 260, 48, [](cairo_t* cr, double w, double h) {
        roundRect(cr, 3, 3, w - 6, h - 6, 12);
        fillStroke(cr, hex(0xf3e9c6), pal::ink, 2.5);
        hazardStripes(cr, 10, h - 12, w - 20, 5, 10, 0);
        bolt(cr, 14, h / 2 - 3, 3);
        bolt(cr, w - 14, h / 2 - 3, 3);
    });
}

} // namespace bake
