// A picture of a level as the game lays it out (1024 x 768, the game's placement rules), drawn from
// the same painters as the sheets, so the art can be judged together and at its real size.
#include "tools/bake/Bake.h"
#include "tools/bake/Draw.h"

#include <cstdio>
#include <map>

namespace bake {

namespace {

// Level is the board alone; Result and Pause draw the board and then an overlay on it; Menu is
// drawn on its own path.
enum class Scene { Level, Result, Pause, Menu };

// Paints one scene into a 1024 x 768 RGB image written as PNG to path. A missing frame is reported
// and skipped, so the rest of the picture is still drawn. The result is false if any frame was
// missing, if the bkg_3.png picture is absent, or if writing failed.
bool drawScene(const Catalog& c, Scene scene, const std::string& path)
{
    // Frames are indexed by name across all sheets; a name that appears in two sheets resolves to
    // the later one. The pointers stay valid because c is const and is not changed while drawing.
    std::map<std::string, const Frame*> frames;
    for (const Sheet& s : c.sheets)
        for (const Frame& f : s.frames)
            frames[f.name] = &f;
    // The bottom strip is a Picture, not a sheet frame. When several pictures are named bkg_3.png,
    // the last one wins.
    const Picture* strip = nullptr;
    for (const Picture& p : c.pictures)
        if (p.file == "bkg_3.png")
            strip = &p;

    const double W = 1024, H = 768;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(W), int(H));
    cairo_t* cr = cairo_create(out);
    // Without the strip, ok starts false: the preview is still drawn but reports failure.
    bool ok = strip != nullptr;
    // Draws a frame centred on (x, y) in game coordinates (y up), optionally mirrored.
    auto put = [&](const std::string& name, double x, double y, bool mirror = false) {
        auto it = frames.find(name);
        if (it == frames.end()) {
            std::fprintf(stderr, "bake: preview needs %s\n", name.c_str());
            ok = false;
            return;
        }
        const Frame& f = *it->second;
        cairo_save(cr);
        cairo_translate(cr, x, H - y);
        if (mirror)
            cairo_scale(cr, -1, 1);
        cairo_translate(cr, -f.w / 2.0, -f.h / 2.0);
        // Clipping to the frame's box keeps a painter inside its cell as on the sheet; new_path
        // then drops the rectangle so the painter starts with an empty path.
        cairo_rectangle(cr, 0, 0, f.w, f.h);
        cairo_clip(cr);
        cairo_new_path(cr);
        // Painted on its own layer first, as on the sheet's transparent page (painters may clear).
        cairo_push_group(cr);
        f.paint(cr, f.w, f.h);
        cairo_pop_group_to_source(cr);
        // The finished layer is painted over the scene as one piece, so anything a painter clears
        // only clears its own layer, never the picture beneath.
        cairo_paint(cr);
        cairo_restore(cr);
    };
    // Returns width and height, or 1 x 1 for an unknown name so the layout arithmetic still has a
    // value. The missing frame is reported when put is called for it.
    auto size = [&](const std::string& name) {
        auto it = frames.find(name);
        return it == frames.end() ? std::make_pair(1.0, 1.0)
                                  : std::make_pair(double(it->second->w), double(it->second->h));
    };

    if (scene == Scene::Menu) {
        // The background tiles step 2 pixels less than their width, so neighbours overlap by 2
        // pixels.
        const double tile = size("main_bg.png").first;
        for (double x = 0; x < W + tile; x += tile - 2)
            put("main_bg.png", x, 0.5 * H);
        auto corner = size("main_bg_2.png");
        put("main_bg_2.png", W - 0.5 * corner.first, H - 0.5 * corner.second);
        auto pump = size("zoffy_pump.png");
        const double pumpX = 0.52 * W, pumpY = H - 0.5 * pump.second;
        const double bw = size("main_convery_bottom.png").first, tw = size("main_convery_top.png").first;
        const auto box = size("zoffy_box.png");
        // The lower belt starts at x = 0. The upper belt starts one tile off the left edge, so its
        // first tile covers that edge.
        for (double x = 0; x < W + bw; x += bw)
            put("main_convery_bottom.png", x, 0.24 * H);
        for (double x = -tw; x < W + tw; x += tw)
            put("main_convery_top.png", x, 0.41 * H);
        double boxUnderPump = 0;
        // Boxes ride the upper belt's line, one every 1.2 box widths. The first sits at 0.6 - 2 =
        // -1.4 belt tiles, left of the screen.
        for (double x = 0.6 * tw - 2 * tw; x < W + tw; x += 1.2 * box.first) {
            put("zoffy_box.png", x, 0.41 * H + 0.5 * box.second);
            if (!boxUnderPump && x > pumpX)
                boxUnderPump = x;
        }
        // A rain of pieces into the box under the pump.
        for (int k = 0; k < 14; ++k)
            put("trunko_main_menu_zoffy_" + std::to_string(k % 10 + 1) + ".png",
                pumpX - 0.22 * pump.first + 0.43 * pump.first * hash01(k),
                pumpY - 0.4 * pump.second - 90 * hash01(k + 40));
        // The pump is drawn after the pieces so it lies over any that overlap it.
        put("zoffy_pump.png", pumpX, pumpY);
        auto hand = size("box_hand.png");
        const double handX = pumpX - 1.21 * box.first, handY = H - 0.17 * hand.second;
        put("box_hand.png", handX, handY);
        // In game coordinates handY - hand.second / 2 is the hand's bottom edge. The cover sits at
        // the hand's horizontal centre, 0.04 of its height above that edge.
        put("zoffy_box_cover.png", handX - hand.first / 2 + 0.5 * hand.first,
            handY - hand.second / 2 + 0.04 * hand.second);
        auto man = size("zoffy_man.png");
        // The man's lower-left corner sits at the origin. His eye and light below are placed as
        // fractions of his frame size.
        put("zoffy_man.png", 0.5 * man.first, 0.5 * man.second);
        put("zoff_man_eye_open.png", 0.401 * man.first, 0.705 * man.second);
        put("light_green.png", 0.695 * man.first, 0.677 * man.second);
        auto panel = size("main_panel.png");
        // px0 and py0 are the panel's lower-left corner in game coordinates: the centre minus half
        // the size, which makes py0 zero here.
        const double px0 = W - 0.51 * panel.first - panel.first / 2, py0 = 0.5 * panel.second - panel.second / 2;
        put("main_panel.png", W - 0.51 * panel.first, 0.5 * panel.second);
        put("play_btn_shadow.png", px0 + 0.51 * panel.first, py0 + 0.585 * panel.second);
        put("play_btn.png", px0 + 0.51 * panel.first, py0 + 0.72 * panel.second);
        // Draws a frame at 0.8 of its size about its own centre. It translates to the point,
        // scales, and translates back, so put's own translation lands on the same centre.
        auto scaled = [&](const std::string& name, double x, double y, bool mirror) {
            cairo_save(cr);
            cairo_translate(cr, x, H - y);
            cairo_scale(cr, 0.8, 0.8);
            cairo_translate(cr, -x, -(H - y));
            put(name, x, y, mirror);
            cairo_restore(cr);
        };
        scaled("trunko_music_on.png", px0 + 0.492 * panel.first, py0 + 0.139 * panel.second, false);
        scaled("trunko_sound_on.png", px0 + 0.492 * panel.first, py0 + 0.368 * panel.second, false);
        // lw is the lever's width after the 0.8 scale, so its offset from the panel follows the
        // shrunken drawing.
        const double lw = 0.8 * size("trunko_lever.png").first;
        scaled("trunko_lever.png", px0 + 0.833 * panel.first - 0.865 * lw, py0 + 0.355 * panel.second, true);
        scaled("trunko_lever.png", px0 + 0.833 * panel.first - 0.865 * lw, py0 + 0.135 * panel.second, true);
        auto logo = size("logo.png");
        put("logo.png", W - 0.5 * logo.first, H - 0.5 * logo.second);
        // The menu writes its picture and returns here; unlike the other scenes, it prints nothing
        // when writing fails.
        cairo_destroy(cr);
        ok = cairo_surface_write_to_png(out, path.c_str()) == CAIRO_STATUS_SUCCESS && ok;
        cairo_surface_destroy(out);
        return ok;
    }

    // Backdrop, top decorations and the bottom strip.
    const double T = size("bkg_2.png").second, tw = size("bkg_2.png").first;
    // The backdrop is tiled from the bottom-left corner in rows T high, with loops running past
    // the right and top edges.
    for (double y = 0; y < T + H; y += T)
        for (double x = 0; x < T + W; x += tw)
            put("bkg_2.png", x, y);
    auto deco = size("bkg_1.png");
    put("bkg_1.png", 0.05 * W + 0.5 * deco.first, H - 0.5 * deco.second);
    put("bkg_1.png", 0.9 * W + 0.5 * deco.first, H - 0.5 * deco.second);
    if (strip) {
        // The strip is painted directly, not through put. Its painter gets the picture's own size
        // with the origin at its top-left, and copies repeat along the bottom at the strip's
        // width.
        for (double x = 0; x < W; x += strip->w) {
            cairo_save(cr);
            cairo_translate(cr, x, H - strip->h);
            strip->paint(cr, strip->w, strip->h);
            cairo_restore(cr);
        }
    }

    // HUD.
    auto bar = size("ui_ingame.png");
    put("ui_ingame.png", W / 2, bar.second / 2);
    // s is the caption size, 0.021 of the screen height (about 16 pixels). Values are drawn 1.37
    // times larger and 0.032 H (about 25 pixels) lower. bx is the HUD bar's left edge.
    const double s = 0.021 * H, bx = W / 2 - bar.first / 2;
    // fx and fy place each caption as fractions of the bar's width and height, measured from its
    // left and bottom edges. text takes cairo coordinates, so y is flipped by hand.
    const struct {
        const char* caption;
        const char* value;
        double fx, fy;
        Rgb color;
    } fields[3] = {{"Level", "7", 0.29, 0.52, hex(0x8ced4a)},
                   {"Score", "1250", 0.475, 0.52, hex(0xedff7a)},
                   {"Time", "01:42", 0.72, 0.55, hex(0x99fffe)}};
    for (const auto& f : fields) {
        double x = bx + f.fx * bar.first, y = H - f.fy * bar.second;
        text(cr, f.caption, x, y, s, false, f.color, pal::black, 0);
        text(cr, f.value, x, y + 0.032 * H, 1.37 * s, false, f.color, pal::black, 0);
    }
    auto pause = size("pause_btn.png");
    put("pause_btn.png", W - 0.7 * pause.first, 0.7 * pause.second);

    // A board: row 0 at the top. Codes: . floor, space hole, H hatch, e c r o p k boxes (empty, cyan,
    // red, orange, pink, chocolate), X heavy, E explosive, S T stoppers, < = > belt start, middle,
    // end, P teleport, R robot, B booster (points), V time booster, W worker.
    const char* rows[8] = {"...S....P..", //
                           ".c..r.R....", //
                           "..H.. ..oX.", //
                           "<==>...p...", //
                           "..E..W..T..", //
                           ".k...B..e..", //
                           "... ..H....", //
                           "...V..c..P."};
    // Rows are packed at 0.92 of the ground frame's height, so each row overlaps the one before
    // it.
    const double cellW = size("ground.png").first, cellH = size("ground.png").second * 0.92;
    // With these origins, column 5 lands at W / 2 and row 4 at H / 2, centring the 11 x 8 board on
    // the screen.
    const double ox = W / 2 - 5 * cellW, oy = H / 2 + 4 * cellH;
    const std::map<char, std::string> boxes = {
        {'e', "box_empty.png"}, {'c', "box_cyan.png"},    {'r', "box_red.png"},   {'o', "box_orange.png"},
        {'p', "box_pink.png"},  {'k', "box_choclat.png"}, {'X', "box_heavy.png"}, {'E', "box_explode.png"},
        {'S', "stopper.png"},   {'T', "stopper2.png"}};
    // Board layer: floor, hatches, teleports, belts.
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 11; ++col) {
            char k = rows[r][col];
            double x = ox + col * cellW, y = oy - r * cellH;
            // A hole gets no floor, so the backdrop shows through.
            if (k == ' ')
                continue;
            // Every code other than hole, hatch, teleport and belt pieces gets a plain floor tile,
            // including cells that hold boxes or actors.
            if (k == 'H')
                put("trunko_elevator0005.png", x, y);
            else if (k == 'P')
                put("tk_teleport_blue_idle_10001.png", x, y);
            else if (k == '<')
                put("tk_conveyor_right_start0003.png", x, y);
            else if (k == '=')
                put("tk_conveyor_right_middle0003.png", x, y);
            else if (k == '>')
                put("tk_conveyor_right_end0003.png", x, y);
            else
                put("ground.png", x, y);
        }
    // Objects layer, lower rows over upper ones.
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 11; ++col) {
            char k = rows[r][col];
            double x = ox + col * cellW, y = oy - r * cellH;
            // Boxes and stoppers are raised 0.18 of their own height to stand on the cell. The
            // robot and boosters are raised 0.18 of 1.2 times their height, and the worker 0.15.
            auto b = boxes.find(k);
            if (b != boxes.end())
                put(b->second, x, y + 0.18 * size(b->second).second);
            if (k == 'R')
                put("tk_robot_idle0001.png", x, y + 0.18 * 1.2 * size("tk_robot_idle0001.png").second);
            if (k == 'B')
                put("tk_points_booster_idle0001.png", x,
                    y + 0.18 * 1.2 * size("tk_points_booster_idle0001.png").second);
            if (k == 'V')
                put("tk_time_booster_idle0010.png", x, y + 0.18 * 1.2 * size("tk_time_booster_idle0010.png").second);
            if (k == 'W')
                put("tk_char_walk_left0003.png", x, y + 0.15 * size("tk_char_walk_left0003.png").second, true);
            // Cell (3, 1) is a belt middle ('='); an extra red box is drawn there.
            if (r == 3 && col == 1)
                put("box_red.png", x, y + 0.18 * size("box_red.png").second); // riding the belt
        }
    // The teleports' upper frames come in a third pass, after all objects, so they lie over
    // anything drawn in lower rows. Each is raised 0.51 of the pad frame's height.
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 11; ++col)
            if (rows[r][col] == 'P')
                put("tk_teleport_blue_idle_20001.png", ox + col * cellW,
                    oy - r * cellH + 0.51 * size("tk_teleport_blue_idle_10001.png").second);

    // Both joystick parts share one centre; part 3 is drawn over part 2.
    put("joystick_part_2.png", 0.15 * W, 0.28 * H);
    put("joystick_part_3.png", 0.15 * W, 0.28 * H);

    // label takes game coordinates (y up) and flips them for text.
    auto label = [&](const char* s, double x, double y, double size, bool bold, Rgb color) {
        text(cr, s, x, H - y, size, bold, color, pal::black, 0);
    };
    if (scene == Scene::Result) {
        // The board is darkened at 190/255 opacity before the panel is drawn.
        cairo_rectangle(cr, 0, 0, W, H);
        fillWith(cr, pal::black, 190 / 255.0);
        const auto [pw, ph] = size("trunko_lvl_complete_panel.png");
        const double px = W / 2, py = 0.52 * H, x0 = px - pw / 2, y0 = py - ph / 2;
        // The rating bar, 46 percent full, under the panel; the panel; its children.
        auto bar = size("trunko_lvl_complete_level_indicator_sirup.png");
        const double barX = px - 0.357 * pw, barY = py - 0.078 * ph;
        // Under the fill, the game's dark copy of it: the tube's empty part is dark glass.
        cairo_push_group(cr);
        put("trunko_lvl_complete_level_indicator_sirup.png", barX, barY);
        cairo_pattern_t* tube = cairo_pop_group(cr);
        cairo_set_source_rgb(cr, 22 / 255.0, 28 / 255.0, 36 / 255.0);
        cairo_mask(cr, tube);
        cairo_pattern_destroy(tube);
        cairo_save(cr);
        // The bar is then drawn again, clipped to its lower 46 percent. In cairo the clip's top is
        // H minus (bottom edge + 0.46 h), and its height is 0.46 h, so the fill rises from the
        // bar's bottom.
        cairo_rectangle(cr, barX - bar.first / 2, H - (barY - bar.second / 2 + 0.46 * bar.second), bar.first,
                        0.46 * bar.second);
        cairo_clip(cr);
        put("trunko_lvl_complete_level_indicator_sirup.png", barX, barY);
        cairo_restore(cr);
        put("trunko_button_share.png", px + 0.45 * pw, py - 0.41 * ph);
        // 512 and 0.52 H equal px and py. The smoke and share button come before the panel so the
        // panel covers them.
        put("tk_level_failed_smoke0012.png", 512 + 0.451 * pw,
            0.52 * H + 0.575 * ph); // under the panel, as in the game
        put("trunko_lvl_complete_panel.png", px, py);
        label("Level 7", x0 + 0.524 * pw, y0 + 0.84 * ph, 0.06 * ph, true, hex(0xbf0000));
        put("trunko_lvl_complete.png", x0 + 0.524 * pw, y0 + 0.69 * ph);
        label("Delivered: 11", x0 + 0.53 * pw, y0 + 0.52 * ph, 0.041 * ph, false, hex(0x99fff4));
        label("Packed: 1", x0 + 0.53 * pw, y0 + 0.46 * ph, 0.041 * ph, false, hex(0x99fff4));
        label("Time Bouns: 84", x0 + 0.53 * pw, y0 + 0.40 * ph, 0.041 * ph, false, hex(0x99fff4));
        label("Total Score", x0 + 0.53 * pw, y0 + 0.31 * ph, 0.05 * ph, false, hex(0xffbc00));
        label("1334", x0 + 0.53 * pw, y0 + 0.23 * ph, 0.09 * ph, true, hex(0x99fff4));
        put("trunko_lvl_complete_indicator_lamp_light.png", x0 + 0.047 * pw, y0 + 0.225 * ph);
        put("trunko_lvl_complete_indicator_lamp_light.png", x0 + 0.029 * pw, y0 + 0.407 * ph);
        const double by = y0 + 0.085 * ph, cx = x0 + 0.525 * pw;
        const char* buttons[3] = {"trunko_button_play.png", "trunko_button_home.png", "trunko_button_restart.png"};
        // The buttons sit 0.15 panel widths apart around cx, with k - 1 giving -1, 0 and 1. Each
        // underside is drawn first, 0.418 of its button's height lower, so the button rests on it.
        for (int k = 0; k < 3; ++k) {
            double bx = cx + (k - 1) * 0.15 * pw;
            put("trunko_lvl_complete_button_underside.png", bx, by - 0.418 * size(buttons[k]).second);
            put(buttons[k], bx, by);
        }
        put("tk_new_highscore_ticket0015.png", x0 + 0.96 * pw, y0 + 0.27 * ph);
    }
    if (scene == Scene::Pause) {
        cairo_rectangle(cr, 0, 0, W, H);
        fillWith(cr, pal::black, 190 / 255.0);
        const auto [pw, ph] = size("trunko_pause_panel.png");
        // The pause panel is centred on the screen at (512, 384); x0 and y0 are its lower-left
        // corner.
        const double x0 = 512 - pw / 2, y0 = 384 - ph / 2;
        put("trunko_pause_panel.png", 512, 384);
        const char* buttons[3] = {"trunko_button_play.png", "trunko_button_home.png", "trunko_button_restart.png"};
        for (int k = 0; k < 3; ++k) {
            double bx = x0 + 0.525 * pw + (k - 1) * 0.24 * pw, by = y0 + 0.08 * ph;
            put("trunko_lvl_complete_button_underside.png", bx, by - 0.418 * size(buttons[k]).second);
            put(buttons[k], bx, by);
        }
        put("trunko_button_close_underside.png", x0 + 0.975 * pw,
            y0 + 0.915 * ph - 0.418 * size("trunko_button_close.png").second);
        put("trunko_button_close.png", x0 + 0.975 * pw, y0 + 0.915 * ph);
        label("PAUSE", x0 + 0.535 * pw, y0 + 0.775 * ph, 0.12 * ph, true, hex(0xedff7b));
        label("Sound", x0 + 0.31 * pw, y0 + 0.52 * ph, 0.065 * ph, true, hex(0xcffff8));
        label("Music", x0 + 0.31 * pw, y0 + 0.31 * ph, 0.065 * ph, true, hex(0xcffff8));
        // The sound switch's "on" frame is drawn over its "off" frame at the same spot; music
        // shows "off" only.
        put("trunko_sound_off.png", x0 + 0.52 * pw, y0 + 0.53 * ph);
        put("trunko_sound_on.png", x0 + 0.52 * pw, y0 + 0.53 * ph);
        put("trunko_music_off.png", x0 + 0.52 * pw, y0 + 0.32 * ph);
        for (double y : {0.593, 0.388}) {
            label("on", x0 + 0.67 * pw, y0 + y * ph, 0.055 * ph, true, hex(0x95ff3f));
            label("off", x0 + 0.86 * pw, y0 + y * ph, 0.055 * ph, true, hex(0xff333f));
        }
        const double leverW = size("trunko_lever.png").first;
        // For "on", the lever is mirrored and shifted 0.87 of its width left; for "off", it is
        // drawn unmirrored at 0.83 of the panel's width.
        put("trunko_lever.png", x0 + 0.83 * pw - 0.87 * leverW, y0 + 0.51 * ph, true); // sound on
        put("trunko_lever.png", x0 + 0.83 * pw, y0 + 0.29 * ph);                       // music off
    }

    cairo_destroy(cr);
    // Writing is attempted even after a missing frame, and the one message covers both causes.
    ok = cairo_surface_write_to_png(out, path.c_str()) == CAIRO_STATUS_SUCCESS && ok;
    cairo_surface_destroy(out);
    if (!ok)
        std::fprintf(stderr, "bake: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

// Writes four previews into dir. Each drawScene call comes before its && so every scene is drawn
// even after an earlier failure, and the result is true only when all four succeeded.
bool writePreview(const Catalog& c, const std::string& dir)
{
    bool ok = drawScene(c, Scene::Level, dir + "/game_screen.png");
    ok = drawScene(c, Scene::Result, dir + "/game_screen_result.png") && ok;
    ok = drawScene(c, Scene::Pause, dir + "/game_screen_pause.png") && ok;
    return drawScene(c, Scene::Menu, dir + "/main_menu.png") && ok;
}

} // namespace bake
