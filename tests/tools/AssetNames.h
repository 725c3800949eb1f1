// Every sheet and frame name the game and its menus ask for, written out from the screens' needs
// (independently of the baker's own tables).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bundle {

// Fifteen sheet names. The bundle test loads one property list and one .pvr.gz texture for each.
inline const char* const kSheets[] = {"game0",   "game1",   "game2",   "game3",  "game4", "game5", "game6",   "game7",
                                      "player0", "player1", "player2", "common", "main0", "main1", "selector"};

// Appends count names: the stem, the number zero-padded to four digits, then ".png", starting at
// 1. seq(n, "tk_robot_move", 2) adds tk_robot_move0001.png and tk_robot_move0002.png. A count of
// zero or less adds nothing.
inline void seq(std::vector<std::string>& out, const std::string& stem, int count)
{
    for (int i = 1; i <= count; ++i) {
        char b[16];
        std::snprintf(b, sizeof b, "%04d.png", i);
        out.push_back(stem + b);
    }
}

// Every frame name the game and its menus ask for.
inline std::vector<std::string> expectedFrames()
{
    // Single frames, grouped by the screen that asks for them. There are 61 of them.
    std::vector<std::string> n = {
        // Board.
        "ground.png", "box_empty.png", "box_choclat.png", "box_cyan.png", "box_red.png", "box_orange.png",
        "box_pink.png", "box_heavy.png", "box_explode.png", "stopper.png", "stopper2.png", "tq_char_teleport.png",
        "bkg_2.png", "bkg_1.png", "joystick_part_2.png", "joystick_part_3.png",
        // HUD, result, pause, tutorial.
        "ui_ingame.png", "pause_btn.png", "pause_btn_pressed.png", "trunko_lvl_complete_panel.png",
        "trunko_lvl_complete.png", "trunko_lvl_failed.png", "trunko_lvl_complete_level_indicator_sirup.png",
        "trunko_lvl_complete_indicator_lamp_light.png", "trunko_button_share.png", "trunko_button_play.png",
        "trunko_button_home.png", "trunko_button_restart.png", "trunko_lvl_complete_button_underside.png",
        "trunko_pause_panel.png", "trunko_button_close.png", "trunko_button_close_underside.png",
        "trunko_sound_off.png", "trunko_sound_on.png", "trunko_music_off.png", "trunko_music_on.png",
        "trunko_lever.png", "msg_box.png", "msg_box_title_bg.png",
        // Main menu.
        "main_bg.png", "main_bg_2.png", "zoffy_pump.png", "main_convery_bottom.png", "main_convery_top.png",
        "zoffy_box.png", "box_hand.png", "zoffy_box_cover.png", "zoffy_man.png", "zoff_man_eye_open.png",
        "zoff_man_eye_close.png", "light_green.png", "light_yellow.png", "light_red.png", "main_panel.png",
        "play_btn_shadow.png", "play_btn.png", "logo.png",
        // Level selector.
        "levels_panel.png", "level_btn.png", "level_btn_lock.png", "level_light.png"};
    // With these sequences and the numbered names below, the list reaches 911 names, the count the
    // bundle test checks: 61 + 808 + 10 + 32.
    seq(n, "trunko_elevator", 8);
    // Three belt pieces of 7 frames each give 21 names, e.g. tk_conveyor_right_start0001.png.
    for (const char* piece : {"start", "middle", "end"})
        seq(n, std::string("tk_conveyor_right_") + piece, 7);
    seq(n, "tk_teleport_blue_idle_1", 24);
    seq(n, "tk_teleport_blue_idle_2", 24);
    seq(n, "tk_robot_idle", 34);
    seq(n, "tk_robot_move", 20);
    // Four boosters, each with an idle and a taken run of 30 frames, give 240 names. The stems are
    // used as spelt.
    for (const char* b : {"points", "speed", "strenght", "time"}) {
        seq(n, std::string("tk_") + b + "_booster_idle", 30);
        seq(n, std::string("tk_") + b + "_booster_taken", 30);
    }
    seq(n, "tk_box_explosive", 17);
    seq(n, "trunko_marge_2_boxes_demo2", 25);
    seq(n, "trunko_marge_3_boxes_demo2", 39);
    seq(n, "tk_char_idle_act", 85);
    // Only left, up and down have walk and push runs: 3 × 2 × 24 = 144 names.
    for (const char* d : {"left", "up", "down"}) {
        seq(n, std::string("tk_char_walk_") + d, 24);
        seq(n, std::string("tk_char_push_") + d, 24);
    }
    seq(n, "tk_char_electrocution", 28);
    seq(n, "tk_char_burned", 50);
    seq(n, "tk_level_failed_smoke", 34);
    seq(n, "tk_new_highscore_ticket", 15);
    // These numbers are not padded (std::to_string), so the names run from
    // trunko_main_menu_zoffy_1.png to trunko_main_menu_zoffy_10.png.
    for (int k = 1; k <= 10; ++k)
        n.push_back("trunko_main_menu_zoffy_" + std::to_string(k) + ".png");
    // Each number from 1 to 16 has a plain and an "_s" name, e.g. num_3.png and num_3_s.png, for
    // 32 names in all.
    for (int k = 1; k <= 16; ++k) {
        n.push_back("num_" + std::to_string(k) + ".png");
        n.push_back("num_" + std::to_string(k) + "_s.png");
    }
    return n;
}

} // namespace bundle
