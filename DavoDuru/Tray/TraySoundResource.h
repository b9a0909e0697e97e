// Resource ids of the tray notices' icons and of the sound page.
#pragma once

// Icons: the blinking's clear frame, the short-message notice, the system notice (also the
// sound page's listen button) and the sound page's browse button.
#define IDI_TRAY_BLANK 200
#define IDI_TRAY_MESSAGE 202
#define IDI_TRAY_SYSTEM 203
#define IDI_SOUND_BROWSE 206

// The sound page.
#define IDD_SETUP_SOUND 267
#define IDB_SOUND_SEPARATOR 2671
#define IDC_SOUND_INTRO 2672
#define IDC_SOUND_TITLE 2673
#define IDC_SOUND_SEPARATOR 2674
#define IDC_SOUND_ALL_OFF 1260
#define IDC_SOUND_LIST 1892
