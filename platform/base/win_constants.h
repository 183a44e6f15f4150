// The numeric constants of the window layer: messages, notification codes, styles,
// message-box types and results, virtual keys and settings codes, with the values
// the program's own code and its stored data rely on.
#pragma once

#include <cstdint>

namespace win {

// Window messages.
inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_ENABLE = 0x000A;
inline constexpr uint32_t WM_SETTEXT = 0x000C;
inline constexpr uint32_t WM_GETTEXT = 0x000D;
inline constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr uint32_t WM_SHOWWINDOW = 0x0018;
inline constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
inline constexpr uint32_t WM_NEXTDLGCTL = 0x0028;
inline constexpr uint32_t WM_SETFONT = 0x0030;
// The get and set messages do not follow one order: WM_SETFONT (0x0030) comes before WM_GETFONT,
// but EM_GETSEL (0x00B0) before EM_SETSEL. One cannot be derived from the other by adding 1.
inline constexpr uint32_t WM_GETFONT = 0x0031;
inline constexpr uint32_t WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr uint32_t WM_HELP = 0x0053;
inline constexpr uint32_t WM_CONTEXTMENU = 0x007B;
inline constexpr uint32_t WM_SETICON = 0x0080;
inline constexpr uint32_t WM_GETDLGCODE = 0x0087;
// Answers to WM_GETDLGCODE (wParam: the virtual key): the control handles the key itself.
inline constexpr uint32_t DLGC_WANTALLKEYS = 0x0004;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
// The three WM_SYS key messages are the plain ones plus 4: WM_KEYDOWN 0x0100 gives 0x0104,
// WM_KEYUP 0x0101 gives 0x0105 and WM_CHAR 0x0102 gives 0x0106.
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_SYSCHAR = 0x0106;
inline constexpr uint32_t WM_INITDIALOG = 0x0110;
// The low word of wParam holds the control or menu id and the high word the notification code.
// EN_CHANGE from control 100 arrives as MAKEWPARAM(100, 0x0300) = 0x03000064. A menu command has 0
// in the high word, which is also BN_CLICKED, so the code alone does not tell the two apart.
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_HSCROLL = 0x0114;
inline constexpr uint32_t WM_VSCROLL = 0x0115;
inline constexpr uint32_t WM_INITMENUPOPUP = 0x0117;
inline constexpr uint32_t WM_MENUSELECT = 0x011F;
inline constexpr uint32_t WM_ENTERIDLE = 0x0121;
inline constexpr uint32_t WM_CTLCOLOREDIT = 0x0133;
inline constexpr uint32_t WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr uint32_t WM_CTLCOLORBTN = 0x0135;
inline constexpr uint32_t WM_CTLCOLORDLG = 0x0136;
inline constexpr uint32_t WM_CTLCOLORSTATIC = 0x0138;
// The mouse position is packed into lParam as two signed 16-bit halves. Read it with GET_X_LPARAM
// and GET_Y_LPARAM: an x of -5 is stored as 0xFFFB, which LOWORD alone would turn into 65531.
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
// The left, right and middle buttons start three apart (0x0201, 0x0204, 0x0207), each with down
// first and up next. The double click follows as the third number, but the middle button has no
// name for it here.
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
// The rotation is the signed high word of wParam, so it needs GET_WHEEL_DELTA_WPARAM: one step of
// -120 is stored as 0xFF88, and HIWORD alone would give 65416.
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr uint32_t WM_MOUSEHWHEEL = 0x020E;
// Here wParam is the address of a DropHandle that lives only while the message is handled. A
// handler that needs the file names later must copy them, and must check DropHandleFromWParam for
// null first.
inline constexpr uint32_t WM_DROPFILES = 0x0233;
inline constexpr uint32_t WM_CUT = 0x0300;
inline constexpr uint32_t WM_COPY = 0x0301;
inline constexpr uint32_t WM_PASTE = 0x0302;
inline constexpr uint32_t WM_CLEAR = 0x0303;
inline constexpr uint32_t WM_UNDO = 0x0304;
// Start of the range for a program's own messages, such as WM_USER + 1 = 0x0401. The messages
// named in this header all lie below it; EN_UPDATE has the same value but is a notification code,
// not a message.
inline constexpr uint32_t WM_USER = 0x0400;

// Button notifications and messages.
inline constexpr uint32_t BN_CLICKED = 0;
// Notification codes are unique only within one kind of control: 5 is also LBN_KILLFOCUS and
// CBN_EDITCHANGE. A WM_COMMAND handler must know from the id what kind of control sent the code
// before it compares it.
inline constexpr uint32_t BN_DOUBLECLICKED = 5;
inline constexpr uint32_t BN_SETFOCUS = 6;
inline constexpr uint32_t BN_KILLFOCUS = 7;
inline constexpr uint32_t BM_GETCHECK = 0x00F0;
inline constexpr uint32_t BM_SETCHECK = 0x00F1;
inline constexpr uint32_t BM_GETSTATE = 0x00F2;
inline constexpr uint32_t BM_SETSTATE = 0x00F3;
inline constexpr uint32_t BM_SETSTYLE = 0x00F4;
inline constexpr uint32_t BM_CLICK = 0x00F5;
inline constexpr uint32_t BST_UNCHECKED = 0;
inline constexpr uint32_t BST_CHECKED = 1;
inline constexpr uint32_t BST_INDETERMINATE = 2;
// A separate bit beside the check state, which fills the values 0 to 2. A checked button that is
// held down reports 1 | 4 = 5, so mask out this bit before comparing a BM_GETSTATE result with
// BST_CHECKED.
inline constexpr uint32_t BST_PUSHED = 4;

// Edit notifications and messages.
inline constexpr uint32_t EN_SETFOCUS = 0x0100;
inline constexpr uint32_t EN_KILLFOCUS = 0x0200;
inline constexpr uint32_t EN_CHANGE = 0x0300;
// Sent before the edit control shows the altered text, while EN_CHANGE follows after it, although
// the numbers run the other way round.
inline constexpr uint32_t EN_UPDATE = 0x0400;
inline constexpr uint32_t EN_MAXTEXT = 0x0501;
inline constexpr uint32_t EM_GETSEL = 0x00B0;
inline constexpr uint32_t EM_SETSEL = 0x00B1;
inline constexpr uint32_t EM_GETRECT = 0x00B2;
inline constexpr uint32_t EM_SETRECT = 0x00B3;
inline constexpr uint32_t EM_GETMODIFY = 0x00B8;
inline constexpr uint32_t EM_SETMODIFY = 0x00B9;
inline constexpr uint32_t EM_GETLINECOUNT = 0x00BA;
inline constexpr uint32_t EM_REPLACESEL = 0x00C2;
inline constexpr uint32_t EM_LIMITTEXT = 0x00C5;
inline constexpr uint32_t EM_CANUNDO = 0x00C6;
inline constexpr uint32_t EM_UNDO = 0x00C7;
inline constexpr uint32_t EM_SETREADONLY = 0x00CF;

// List box notifications and messages.
inline constexpr uint32_t LBN_SELCHANGE = 1;
inline constexpr uint32_t LBN_DBLCLK = 2;
inline constexpr uint32_t LBN_SELCANCEL = 3;
inline constexpr uint32_t LBN_SETFOCUS = 4;
inline constexpr uint32_t LBN_KILLFOCUS = 5;
inline constexpr uint32_t LB_ADDSTRING = 0x0180;
inline constexpr uint32_t LB_INSERTSTRING = 0x0181;
inline constexpr uint32_t LB_DELETESTRING = 0x0182;
inline constexpr uint32_t LB_RESETCONTENT = 0x0184;
inline constexpr uint32_t LB_SETSEL = 0x0185;
inline constexpr uint32_t LB_SETCURSEL = 0x0186;
inline constexpr uint32_t LB_GETSEL = 0x0187;
inline constexpr uint32_t LB_GETCURSEL = 0x0188;
inline constexpr uint32_t LB_GETTEXT = 0x0189;
inline constexpr uint32_t LB_GETTEXTLEN = 0x018A;
inline constexpr uint32_t LB_GETCOUNT = 0x018B;
inline constexpr uint32_t LB_SELECTSTRING = 0x018C;
inline constexpr uint32_t LB_GETTOPINDEX = 0x018E;
inline constexpr uint32_t LB_FINDSTRING = 0x018F;
inline constexpr uint32_t LB_GETSELCOUNT = 0x0190;
inline constexpr uint32_t LB_GETSELITEMS = 0x0191;
inline constexpr uint32_t LB_SETTOPINDEX = 0x0197;
inline constexpr uint32_t LB_GETITEMDATA = 0x0199;
inline constexpr uint32_t LB_SETITEMDATA = 0x019A;
inline constexpr uint32_t LB_SELITEMRANGE = 0x019B;
inline constexpr uint32_t LB_FINDSTRINGEXACT = 0x01A2;
// Signed on purpose of comparison with an LRESULT: -1 widens to -1 there. As a uint32_t it would
// widen to 4294967295 in a 64-bit result and never match. Index 0 is a valid item, so a result
// must be tested against this value and not against zero.
inline constexpr int32_t LB_ERR = -1;

// Combo box notifications and messages.
inline constexpr uint32_t CBN_SELCHANGE = 1;
inline constexpr uint32_t CBN_DBLCLK = 2;
inline constexpr uint32_t CBN_SETFOCUS = 3;
inline constexpr uint32_t CBN_KILLFOCUS = 4;
inline constexpr uint32_t CBN_EDITCHANGE = 5;
inline constexpr uint32_t CBN_EDITUPDATE = 6;
inline constexpr uint32_t CBN_DROPDOWN = 7;
inline constexpr uint32_t CBN_CLOSEUP = 8;
inline constexpr uint32_t CBN_SELENDOK = 9;
inline constexpr uint32_t CBN_SELENDCANCEL = 10;
inline constexpr uint32_t CB_LIMITTEXT = 0x0141;
// Combo box messages are not list box messages moved by a fixed distance: adding is 0x0143 against
// 0x0180, inserting 0x014A against 0x0181. Code that serves both controls has to choose each
// message separately.
inline constexpr uint32_t CB_ADDSTRING = 0x0143;
inline constexpr uint32_t CB_DELETESTRING = 0x0144;
inline constexpr uint32_t CB_GETCOUNT = 0x0146;
inline constexpr uint32_t CB_GETCURSEL = 0x0147;
inline constexpr uint32_t CB_GETLBTEXT = 0x0148;
inline constexpr uint32_t CB_GETLBTEXTLEN = 0x0149;
inline constexpr uint32_t CB_INSERTSTRING = 0x014A;
inline constexpr uint32_t CB_RESETCONTENT = 0x014B;
inline constexpr uint32_t CB_FINDSTRING = 0x014C;
inline constexpr uint32_t CB_SELECTSTRING = 0x014D;
inline constexpr uint32_t CB_SETCURSEL = 0x014E;
inline constexpr uint32_t CB_SHOWDROPDOWN = 0x014F;
inline constexpr uint32_t CB_GETITEMDATA = 0x0150;
inline constexpr uint32_t CB_SETITEMDATA = 0x0151;
inline constexpr uint32_t CB_GETDROPPEDSTATE = 0x0157;
inline constexpr uint32_t CB_FINDSTRINGEXACT = 0x0158;
inline constexpr uint32_t CB_GETTOPINDEX = 0x015B;
inline constexpr int32_t CB_ERR = -1;

// Scroll bars.
inline constexpr uint32_t SB_LINEUP = 0;
// The same codes serve both directions: in WM_HSCROLL, line up and line down mean left and right,
// and top and bottom mean the left and right ends.
inline constexpr uint32_t SB_LINEDOWN = 1;
inline constexpr uint32_t SB_PAGEUP = 2;
inline constexpr uint32_t SB_PAGEDOWN = 3;
inline constexpr uint32_t SB_THUMBPOSITION = 4;
// Reported repeatedly while the thumb is dragged, whereas SB_THUMBPOSITION comes once when it is
// released. In both the position travels in the high word of wParam, so it has 16 bits there.
inline constexpr uint32_t SB_THUMBTRACK = 5;
inline constexpr uint32_t SB_TOP = 6;
inline constexpr uint32_t SB_BOTTOM = 7;
inline constexpr uint32_t SB_ENDSCROLL = 8;
inline constexpr uint32_t SBM_SETPOS = 0x00E0;
inline constexpr uint32_t SBM_GETPOS = 0x00E1;
inline constexpr uint32_t SBM_SETRANGE = 0x00E2;
inline constexpr uint32_t SBM_GETRANGE = 0x00E3;

// Window styles and control styles.
inline constexpr uint32_t WS_TABSTOP = 0x00010000;
inline constexpr uint32_t WS_GROUP = 0x00020000;
inline constexpr uint32_t WS_THICKFRAME = 0x00040000; // a frame the user can drag to resize
inline constexpr uint32_t WS_HSCROLL = 0x00100000;
inline constexpr uint32_t WS_VSCROLL = 0x00200000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t BS_PUSHBUTTON = 0x0;
// Button styles share the BS_ prefix with the brush styles of win_gdi.h in the same namespace, and
// their values overlap: BS_NULL there is 1 as well.
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr uint32_t BS_CHECKBOX = 0x2;
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
inline constexpr uint32_t BS_RADIOBUTTON = 0x4;
inline constexpr uint32_t BS_3STATE = 0x5;
inline constexpr uint32_t BS_AUTO3STATE = 0x6;
inline constexpr uint32_t BS_GROUPBOX = 0x7;
inline constexpr uint32_t BS_AUTORADIOBUTTON = 0x9;
// The button kind is a number and not a set of bits, so mask before comparing. A style of
// 0x50010009 (child, visible, tab stop) gives 9, BS_AUTORADIOBUTTON. Testing the bit of
// BS_CHECKBOX instead would also match 3, 6 and 7.
inline constexpr uint32_t BS_TYPEMASK = 0xF;
inline constexpr uint32_t ES_LEFT = 0x0;
inline constexpr uint32_t ES_CENTER = 0x1;
inline constexpr uint32_t ES_RIGHT = 0x2;
inline constexpr uint32_t ES_MULTILINE = 0x4;
inline constexpr uint32_t ES_PASSWORD = 0x20;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x80;
// The low 16 bits of a style belong to the control's own kind and are reused: 0x800 is read-only
// for an edit control but LBS_EXTENDEDSEL for a list box.
inline constexpr uint32_t ES_READONLY = 0x800;
inline constexpr uint32_t ES_WANTRETURN = 0x1000;
inline constexpr uint32_t LBS_NOTIFY = 0x1;
inline constexpr uint32_t LBS_SORT = 0x2;
inline constexpr uint32_t LBS_MULTIPLESEL = 0x8;
inline constexpr uint32_t LBS_EXTENDEDSEL = 0x800;
inline constexpr uint32_t CBS_SIMPLE = 0x1;
inline constexpr uint32_t CBS_DROPDOWN = 0x2;
// The three combo box kinds are the numbers 1 to 3 in the lowest two bits. CBS_DROPDOWNLIST equals
// CBS_SIMPLE | CBS_DROPDOWN, so compare the masked value instead of testing single bits.
inline constexpr uint32_t CBS_DROPDOWNLIST = 0x3;
inline constexpr uint32_t CBS_SORT = 0x100;
inline constexpr uint32_t SS_LEFT = 0x0;
inline constexpr uint32_t SS_CENTER = 0x1;
inline constexpr uint32_t SS_RIGHT = 0x2;
inline constexpr uint32_t SS_NOPREFIX = 0x80; // "&" is shown as it is, no mnemonic
inline constexpr uint32_t SBS_HORZ = 0x0;
inline constexpr uint32_t SBS_VERT = 0x1;

// SetWindowPos and ShowWindow.
inline constexpr uint32_t SWP_NOSIZE = 0x0001;
// The SWP_NO flags switch steps off, so flags of 0 move, resize, reorder and activate the window.
// To show a window and leave its place, size and order alone takes 0x1 | 0x2 | 0x4 | 0x40 = 0x47.
inline constexpr uint32_t SWP_NOMOVE = 0x0002;
inline constexpr uint32_t SWP_NOZORDER = 0x0004;
inline constexpr uint32_t SWP_NOREDRAW = 0x0008;
inline constexpr uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
inline constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
inline constexpr uint32_t SWP_NOOWNERZORDER = 0x0200;
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;
inline constexpr uint32_t SIZE_RESTORED = 0;
// The SIZE_ values come with WM_SIZE and are not the SW_ commands: 1 is minimised here but
// SW_SHOWNORMAL there, and maximised is 2 here but 3 there.
inline constexpr uint32_t SIZE_MINIMIZED = 1;
inline constexpr uint32_t SIZE_MAXIMIZED = 2;
// Where Windows parks a minimised top-level window.
inline constexpr int32_t kMinimizedParkPosition = -32000;

// Mouse key state in mouse messages.
inline constexpr uint32_t MK_LBUTTON = 0x0001;
inline constexpr uint32_t MK_RBUTTON = 0x0002;
inline constexpr uint32_t MK_SHIFT = 0x0004;
inline constexpr uint32_t MK_CONTROL = 0x0008;
inline constexpr uint32_t MK_MBUTTON = 0x0010;
// One notch of the wheel. Being signed, it keeps the direction when a delta is divided: -240 / 120
// = -2. Finer wheels send smaller deltas, and 30 / 120 is 0, so a handler must add up the
// remainders or lose them.
inline constexpr int WHEEL_DELTA = 120;

// Message boxes.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
// A message-box type packs three numbers into separate hex digits. For 0x134 the mask 0xF gives 4
// (MB_YESNO), MB_ICONMASK gives 0x30 (MB_ICONWARNING) and MB_DEFMASK gives 0x100 (MB_DEFBUTTON2).
// None of the three may be tested bit by bit: MB_YESNOCANCEL is 3, which contains both 1 and 2.
inline constexpr uint32_t MB_TYPEMASK = 0xF;
inline constexpr uint32_t MB_ICONERROR = 0x10;
// A second name for the value of MB_ICONERROR. The exclamation and warning icons and the
// information and asterisk icons are such pairs too, so a switch can have a case for only one name
// of each.
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_ICONMASK = 0xF0;
inline constexpr uint32_t MB_DEFBUTTON1 = 0x0;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFMASK = 0xF00;
// Zero, so it cannot be found with a bit test: a box is application modal when neither
// MB_SYSTEMMODAL nor MB_TASKMODAL is set.
inline constexpr uint32_t MB_APPLMODAL = 0x0;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;
inline constexpr uint32_t MB_HELP = 0x4000;
inline constexpr uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr uint32_t MB_TOPMOST = 0x40000;

// Dialog results and standard control ids.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 9;

// Help commands and WM_HELP context types.
inline constexpr uint32_t HELP_CONTEXT = 1;
inline constexpr uint32_t HELP_CONTEXTMENU = 10;
inline constexpr uint32_t HELP_WM_HELP = 12;
inline constexpr int32_t HELPINFO_WINDOW = 1;
// This value and HELPINFO_WINDOW are what HELPINFO::iContextType holds, with the same signed type.
inline constexpr int32_t HELPINFO_MENUITEM = 2;

// Accelerator flags.
inline constexpr uint8_t FVIRTKEY = 0x01;
// Combined with the other flags in one byte: Ctrl+Shift with a virtual key is 0x08 | 0x04 | 0x01 =
// 0x0D. Without FVIRTKEY the key is a character code. The result of | on these uint8_t values is
// an int and has to be narrowed to be stored.
inline constexpr uint8_t FSHIFT = 0x04;
inline constexpr uint8_t FCONTROL = 0x08;
inline constexpr uint8_t FALT = 0x10;

// Menus: item flags and the flags of TrackPopupMenu.
inline constexpr uint32_t MF_STRING = 0x0000;
inline constexpr uint32_t MF_GRAYED = 0x0001;
inline constexpr uint32_t MF_DISABLED = 0x0002;
inline constexpr uint32_t MF_CHECKED = 0x0008;
inline constexpr uint32_t MF_POPUP = 0x0010;
inline constexpr uint32_t MF_SEPARATOR = 0x0800;
// Item flags and TrackPopupMenu flags are separate sets with overlapping values: 0x0008 is
// MF_CHECKED in one and TPM_RIGHTALIGN in the other. Left and top alignment are 0, the state when
// no other alignment bit is set.
inline constexpr uint32_t TPM_LEFTALIGN = 0x0000;
inline constexpr uint32_t TPM_RIGHTBUTTON = 0x0002;
inline constexpr uint32_t TPM_CENTERALIGN = 0x0004;
inline constexpr uint32_t TPM_RIGHTALIGN = 0x0008;
inline constexpr uint32_t TPM_TOPALIGN = 0x0000;
inline constexpr uint32_t TPM_VCENTERALIGN = 0x0010;
inline constexpr uint32_t TPM_BOTTOMALIGN = 0x0020;
inline constexpr uint32_t TPM_NONOTIFY = 0x0080;
// Makes TrackPopupMenu return the id of the chosen item, with 0 for no choice, so an item id of 0
// could not be told from a cancelled menu.
inline constexpr uint32_t TPM_RETURNCMD = 0x0100;

// WM_SETICON.
inline constexpr uint32_t ICON_SMALL = 0;
inline constexpr uint32_t ICON_BIG = 1;

// System metrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXFRAME = 32; // sizing border of a resizable window
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;

// Virtual keys.
inline constexpr uint32_t VK_LBUTTON = 0x01;
inline constexpr uint32_t VK_RBUTTON = 0x02;
inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_RETURN = 0x0D;
inline constexpr uint32_t VK_SHIFT = 0x10;
inline constexpr uint32_t VK_CONTROL = 0x11;
inline constexpr uint32_t VK_MENU = 0x12;
inline constexpr uint32_t VK_PAUSE = 0x13;
inline constexpr uint32_t VK_CAPITAL = 0x14;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
// Page Up, and VK_NEXT is Page Down. Key codes from here to VK_DELETE coincide with punctuation
// characters: 0x25 is VK_LEFT in WM_KEYDOWN but a percent sign in WM_CHAR, so the two messages
// need separate comparisons.
inline constexpr uint32_t VK_PRIOR = 0x21;
inline constexpr uint32_t VK_NEXT = 0x22;
inline constexpr uint32_t VK_END = 0x23;
inline constexpr uint32_t VK_HOME = 0x24;
inline constexpr uint32_t VK_LEFT = 0x25;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_RIGHT = 0x27;
inline constexpr uint32_t VK_DOWN = 0x28;
inline constexpr uint32_t VK_INSERT = 0x2D;
inline constexpr uint32_t VK_DELETE = 0x2E;
// The other keypad digits follow in order: 7 is 0x60 + 7 = 0x67, and 9 is 0x69, just below
// VK_MULTIPLY.
inline constexpr uint32_t VK_NUMPAD0 = 0x60;
inline constexpr uint32_t VK_MULTIPLY = 0x6A;
inline constexpr uint32_t VK_ADD = 0x6B;
inline constexpr uint32_t VK_SEPARATOR = 0x6C;
inline constexpr uint32_t VK_SUBTRACT = 0x6D;
inline constexpr uint32_t VK_DECIMAL = 0x6E;
inline constexpr uint32_t VK_DIVIDE = 0x6F;
inline constexpr uint32_t VK_F1 = 0x70;
// The function keys are consecutive, so key n is VK_F1 + n - 1: F5 is 0x74 and F24 is 0x70 + 23 =
// 0x87. A range check from VK_F1 to VK_F24 covers them all.
inline constexpr uint32_t VK_F24 = 0x87;
inline constexpr uint32_t VK_OEM_PLUS = 0xBB;
inline constexpr uint32_t VK_OEM_COMMA = 0xBC;
inline constexpr uint32_t VK_OEM_MINUS = 0xBD;
inline constexpr uint32_t VK_OEM_PERIOD = 0xBE;

// Registry.
inline constexpr uint32_t KEY_READ = 0x20019;
// Shares the bit 0x20000 with KEY_READ, so a nonzero result of access & KEY_WRITE does not prove
// write access. Compare the masked value with the whole constant; both together are 0x2001F.
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
// Success is zero, so a result used directly as a condition is true on failure.
inline constexpr int32_t ERROR_SUCCESS = 0;
inline constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr int32_t ERROR_INVALID_HANDLE = 6;
// The caller's buffer was too small for the value; the data exists, unlike with
// ERROR_FILE_NOT_FOUND.
inline constexpr int32_t ERROR_MORE_DATA = 234;

} // namespace win
