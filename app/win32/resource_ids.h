#pragma once

// Identifiers shared by resources/cardwedge.rc and the Win32 shell. Plain macros: the resource
// compiler reads this file too.

#define IDI_CARDWEDGE 1

#define IDD_MAIN_WINDOW 100
#define IDC_DETECT_BUTTON 101
#define IDC_SAVE_PORT_BUTTON 102
#define IDC_START_STOP_BUTTON 103
#define IDC_PORT_BOX 104
#define IDC_EXIT_BUTTON 105
#define IDC_HELP_BUTTON 106
#define IDC_HIDE_BUTTON 107
#define IDC_LOGO 108
#define IDC_STATUS_LINE 109

#define IDD_HELP_WINDOW 200
#define IDC_INSTRUCTIONS_MEMO 201
#define IDC_NOTES_MEMO 202
#define IDC_PROMOTION_MEMO 203
#define IDC_MAKER_MEMO 204
#define IDC_INSTRUCTIONS_SPLITTER 205
#define IDC_NOTES_SPLITTER 206
#define IDC_PROMOTION_SPLITTER 207
#define IDC_HELP_OK 1 /* IDOK: the help window's default button */

#define IDB_GLYPH_EXIT 300
#define IDB_GLYPH_HELP 301
#define IDB_GLYPH_HIDE 302
#define IDB_GLYPH_OK 303
#define IDR_LOGO_JPEG 304
