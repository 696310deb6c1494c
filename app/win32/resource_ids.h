#pragma once

// Identifiers shared by resources/cardwedge.rc and the Win32 shell. Plain macros: the resource
// compiler reads this file too.

#define IDI_CARDWEDGE 1

#define IDD_FORM1 100
#define IDC_BUTTON1 101
#define IDC_BUTTON2 102
#define IDC_BUTTON3 103
#define IDC_COMBOBOX1 104
#define IDC_BITBTN1 105
#define IDC_BITBTN2 106
#define IDC_BITBTN3 107
#define IDC_IMAGE1 108
#define IDC_LABEL1 109

#define IDD_FRM_HELP 200
#define IDC_MEMO1 201
#define IDC_MEMO2 202
#define IDC_MEMO3 203
#define IDC_MEMO4 204
#define IDC_SPLITTER1 205
#define IDC_SPLITTER2 206
#define IDC_SPLITTER3 207
#define IDC_HELP_OK 1 /* IDOK: the help window's default button */

#define IDB_GLYPH_EXIT 300
#define IDB_GLYPH_HELP 301
#define IDB_GLYPH_HIDE 302
#define IDB_GLYPH_OK 303
#define IDR_LOGO_JPEG 304
