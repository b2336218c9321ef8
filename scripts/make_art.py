#!/usr/bin/env python3
"""Writes the sample installation into sample/: the display files, an empty
Users.Idx, a Dbk.cfg, a Dialbook.ini and a local-mode Door.sys.

The screens are drawn here on an 80x25 canvas of (character, colour) cells
and written as CP437 ANSI art with CR LF lines; the welcome and menu screens
also get plain ASCII twins (.asc) for callers without ANSI graphics. The form
screens are laid out from the form's own table of rows and columns, so the
labels end where the door writes its values.

Run it from anywhere: scripts/make_art.py [output directory]
"""
import os
import re
import sys

WIDTH = 79  # one short of the screen: a DOS console wraps after column 80
ESC = "\x1b"

# Colours as SGR parameters.
COLOURS = {
    "plain": "0;37;40",
    "frame": "1;34;40",
    "title": "1;33;40",
    "label": "1;36;40",
    "key": "1;33;40",
    "bracket": "0;36;40",
    "text": "1;37;40",
    "hint": "0;36;40",
    "logo1": "1;33;40",
    "logo2": "0;33;40",
    "logo3": "0;31;40",
    "flag": "1;32;44",
    "bar": "1;33;46",
    "setup": "1;37;44",
    "setuplabel": "1;37;44",
    "setuphint": "0;37;44",
    "door": "1;33;40",  # the door's own yellow, for the text it writes next
}

# What each box-drawing or block character becomes in a plain-text twin.
ASCII_TWIN = {
    "═": "=", "─": "-", "║": "|", "│": "|",
    "╔": "+", "╗": "+", "╚": "+", "╝": "+", "╟": "+", "╢": "+",
    "┌": "+", "┐": "+", "└": "+", "┘": "+",
    "█": "#", "▄": ".", "▀": "'", "░": ".", "▒": ":", "▓": "%", "·": ".",
}


class Canvas:
    """Rows of cells, each a character and a colour name; blank cells are
    spaces in `background` and are trimmed from the end of a line."""

    def __init__(self, rows, background="plain"):
        self.background = background
        self.cells = [[(" ", background)] * WIDTH for _ in range(rows)]

    def put(self, row, col, text, colour):
        """Writes text at a 1-based row and column."""
        if col < 1 or col - 1 + len(text) > WIDTH:
            raise ValueError(f"row {row} col {col}: {text!r} leaves the screen")
        for offset, char in enumerate(text):
            self.cells[row - 1][col - 1 + offset] = (char, colour)

    def put_marked(self, row, col, marked):
        """Writes text carrying {colour} marks, e.g. "{key}A{text} Add"."""
        colour = self.background
        for part in re.split(r"(\{[a-z0-9]+\})", marked):
            if part.startswith("{") and part.endswith("}"):
                colour = part[1:-1]
                if colour not in COLOURS:
                    raise ValueError(f"unknown colour {colour}")
            elif part:
                self.put(row, col, part, colour)
                col += len(part)

    def box(self, top, bottom, corners, horizontal, vertical, colour):
        left, right, bottom_left, bottom_right = corners
        self.put(top, 1, left + horizontal * (WIDTH - 2) + right, colour)
        for row in range(top + 1, bottom):
            self.put(row, 1, vertical, colour)
            self.put(row, WIDTH, vertical, colour)
        self.put(bottom, 1, bottom_left + horizontal * (WIDTH - 2) + bottom_right, colour)

    def centre(self, row, text, colour):
        self.put(row, 1 + (WIDTH - len(text)) // 2, text, colour)

    def centre_marked(self, row, marked):
        width = len(re.sub(r"\{[a-z0-9]+\}", "", marked))
        self.put_marked(row, 1 + (WIDTH - width) // 2, marked)

    def _trimmed(self, row):
        cells = list(row)
        while cells and cells[-1] == (" ", self.background):
            cells.pop()
        return cells

    def ansi(self, first="", last_colour=None):
        """The screen as ANSI lines: `first` goes before line 1, and the last
        line ends in `last_colour` for the text the door writes after it.
        Colour changes are written as short as they go, since the door reads
        at most 255 bytes of a line."""
        lines = []
        current = None
        for index, row in enumerate(self.cells):
            out = first if index == 0 else ""
            for char, colour in self._trimmed(row):
                wanted = attributes(colour)
                if char == " " and current and not current[1]:
                    # A space shows only its background.
                    wanted = current[:3] + wanted[3:]
                out += change(current, wanted)
                current = wanted
                out += char
            lines.append(out)
        if last_colour:
            lines[-1] += change(current, attributes(last_colour))
        return lines

    def plain(self):
        """The screen as plain ASCII lines."""
        lines = []
        for row in self.cells:
            text = "".join(char for char, _ in self._trimmed(row))
            lines.append("".join(ASCII_TWIN.get(char, char) for char in text))
        return lines


def attributes(colour):
    """A colour name as (bold, blink, foreground, background)."""
    numbers = [int(n) for n in COLOURS[colour].split(";")]
    return (1 in numbers, 5 in numbers,
            next(n for n in numbers if 30 <= n <= 37), next(n for n in numbers if 40 <= n <= 47))


def change(current, wanted):
    """The SGR sequence that turns `current` into `wanted` (None: unknown)."""
    if current == wanted:
        return ""
    bold, blink, foreground, background = wanted
    if current is None or (current[0] and not bold) or (current[1] and not blink):
        # Only a reset takes bold or blink away.
        parts = ["0"] + (["1"] if bold else []) + (["5"] if blink else [])
        parts += [str(foreground), str(background)]
    else:
        parts = (["1"] if bold and not current[0] else []) + (["5"] if blink and not current[1] else [])
        parts += [str(foreground)] if foreground != current[2] else []
        parts += [str(background)] if background != current[3] else []
    return f"{ESC}[{';'.join(parts)}m"


def encode(lines, ascii_only=False):
    data = "".join(line + "\r\n" for line in lines)
    return data.encode("ascii" if ascii_only else "cp437")


# The welcome screen -------------------------------------------------------

LOGO = {
    "D": ["█████▄", "██  ██", "██  ██", "██  ██", "█████▀"],
    "I": ["██", "██", "██", "██", "██"],
    "A": ["▄████▄", "██  ██", "██████", "██  ██", "██  ██"],
    "L": ["██    ", "██    ", "██    ", "██    ", "██████"],
    "B": ["█████▄", "██  ██", "█████ ", "██  ██", "█████▀"],
    "O": ["▄████▄", "██  ██", "██  ██", "██  ██", "▀████▀"],
    "K": ["██  ██", "██ ██ ", "████  ", "██ ██ ", "██  ██"],
}
LOGO_COLOURS = ["logo1", "logo1", "logo2", "logo2", "logo3"]


def header():
    # Ten lines: the door writes its welcome below them, and View puts a
    # whole listing under them on the same screen.
    canvas = Canvas(10)
    canvas.box(1, 10, "╔╗╚╝", "═", "║", "frame")
    for line in range(5):
        text = "  ".join(LOGO[letter][line] for letter in "DIALBOOK")
        canvas.centre(3 + line, text, LOGO_COLOURS[line])
    canvas.centre(9, "░▒▓  The BBS List Door: list your board, browse everyone's  ▓▒░", "label")
    return canvas


# The main menu ------------------------------------------------------------

MENU_ITEMS = [
    ("A", "Add a listing for a board"),
    ("E", "Edit one of your listings"),
    ("D", "Delete one of your listings"),
    ("V", "View the listings of every board"),
    ("Q", "Quit and go back to the board"),
]


def menu():
    # The door writes its selection prompt on the line after the last one.
    canvas = Canvas(12)
    canvas.box(1, 11, "╔╗╚╝", "═", "║", "frame")
    canvas.centre_marked(2, "{title}Dialbook {frame}─{label} Main Menu")
    canvas.put(3, 1, "╟" + "─" * (WIDTH - 2) + "╢", "frame")
    for index, (key, text) in enumerate(MENU_ITEMS):
        canvas.put_marked(5 + index, 12, "{bracket}[{key}" + key + "{bracket}]  {text}" + text)
    return canvas


# The form screens ---------------------------------------------------------

# The form's text items: row, value column on the add screen, the item key
# the edit screen numbers it with, the label, how many columns the value
# takes at most (its rub-out), and a hint placed after that.
FORM_ITEMS = [
    (2, 12, "1", "BBS Name: ", 41, ""),
    (3, 16, "2", "Sysop's Name: ", 28, ""),
    (4, 13, "3", "Area Code: ", 5, "3 digits"),  # "(", the code, ")" at 17
    # The door writes the dash after the third digit itself.
    (5, 12, " ", "Phone No: ", 8, "7 digits; the dash comes by itself: 5550199"),
    (6, 9, "4", "Hours: ", 18, "e.g. 24 Hours or 10pm-6am"),
    (7, 12, "5", "Location: ", 37, ""),
    (8, 13, "6", "Max Modem: ", 14, "e.g. 33600 V.34"),
    (10, 17, "8", "Description 1: ", 47, ""),
    (11, 17, " ", "Description 2: ", 47, ""),
]
# The five flags of row 9: value column on the add screen and label.
FORM_FLAGS = [(8, "Doors:"), (16, "Files:"), (31, "CD-ROM Drive:"), (41, "FidoNet:"), (49, "Free:")]
FLAG_ROW, FLAG_KEY, FLAG_HINT = 9, "7", "Y or N each"


def form(title, shift, numbered, help_lines):
    """A form screen whose values start `shift` columns right of the add
    screen's; `numbered` puts the item keys before the labels."""
    canvas = Canvas(12 + 1 + len(help_lines))
    canvas.box(1, 12, "┌┐└┘", "─", "│", "frame")
    canvas.put_marked(1, 4, title)
    for row, col, key, label, width, hint in FORM_ITEMS:
        col += shift
        if numbered:
            canvas.put(row, col - len(label) - 2, key + " ", "key")
        canvas.put(row, col - len(label), label, "label")
        if hint:
            canvas.put(row, col + width + 2, hint, "hint")
    for index, (col, label) in enumerate(FORM_FLAGS):
        col += shift
        if numbered and index == 0:
            canvas.put(FLAG_ROW, col - len(label) - 2, FLAG_KEY + " ", "key")
        canvas.put(FLAG_ROW, col - len(label), label, "label")
        canvas.put(FLAG_ROW, col, " ", "flag")
    canvas.put(FLAG_ROW, FORM_FLAGS[-1][0] + shift + 3, FLAG_HINT, "hint")
    # Row 13 stays empty: the door asks its question there.
    for index, text in enumerate(help_lines):
        canvas.put(14 + index, 2, text, "hint")
    return canvas


def enter():
    return form("{title} Dialbook {frame}─{label} Add a BBS Listing {frame}", 0, False, [
        "Type each item and press Enter; a full item moves on by itself.",
        "Then Y keeps the listing, and Q throws it away and goes back to the menu;",
        "N, Enter or any other key throws it away too and starts the form again.",
    ])


def enter1():
    return form("{title} Dialbook {frame}─{label} Edit a BBS Listing {frame}", 2, True, [
        "Press 1 to 8 to change that item (9: the Internet addresses, where the",
        "sysop turned them on); Enter alone keeps a text as it is.",
        "Q saves the listing and goes back to the menu.",
    ])


# The form's second screen, with [listings] addresses = yes: row, value
# column on the add screen (the edit screen's values stand two further
# right), label. Row 7 stays empty for the door's message about a value it
# refuses, row 13 for its question.
ADDRESS_ITEMS = [
    (2, 10, "Telnet: "),
    (3, 10, "SSH: "),
    (4, 8, "Web: "),
    (5, 12, "Software: "),
]


def addresses():
    canvas = Canvas(10)
    canvas.box(1, 6, "┌┐└┘", "─", "│", "frame")
    canvas.put_marked(1, 4, "{title} Dialbook {frame}─{label} On the Internet {frame}")
    for row, col, label in ADDRESS_ITEMS:
        canvas.put(row, col - len(label), label, "label")
    for index, text in enumerate([
        "Telnet and SSH: host or host:port (23 and 22 when left out).",
        "Web: an address that begins with http:// or https://.",
        "Enter alone leaves an item empty (or, when changing, as it is).",
    ]):
        canvas.put(8 + index, 2, text, "hint")
    return canvas


# View's keys -------------------------------------------------------------

# With [view] search = yes, View shows the first two lines of View.ans (or
# View.asc) below its question, on rows 23 and 24: what else it answers to.
VIEW_KEYS = [
    "{key}/{bracket} or {key}S{text} search: words, {key}+doors -cdrom{text} "
    "(files doors cdrom fido free)",
    "{key}O{text} order: stored, name, last change, last answer  {key}Enter{text} next  "
    "{key}0{text} menu",
]


def view_keys():
    canvas = Canvas(len(VIEW_KEYS))
    for row, marked in enumerate(VIEW_KEYS, 1):
        canvas.put_marked(row, 2, marked)
    return canvas


# The set-up screen --------------------------------------------------------

# Where set-up mode types each value (row, column) and the label before it.
SETUP_ITEMS = [
    (2, 24, "DOOR.SYS directory"),
    (3, 35, "Full bulletin path"),
    (4, 35, "Short bulletin path"),
    (5, 16, "Host board"),
    (6, 20, "Spare setting"),
]
SETUP_HELP = [
    "DOOR.SYS directory   where the board leaves DOOR.SYS (. is this directory)",
    "Full bulletin path   every listing in full, e.g. Bbslist.txt",
    "Short bulletin path  one line for each board, e.g. Bbsshort.txt",
    "Host board           the name of your board, shown when a caller leaves",
    "Spare setting        kept for later use; 0 will do",
    "",
    "An empty answer is allowed. Dialbook writes Dbk.cfg, then the visit starts.",
]


def cfig():
    canvas = Canvas(8 + len(SETUP_HELP), background="setup")
    canvas.put(1, 1, " Dialbook Set-up".ljust(WIDTH), "bar")
    for row, col, label in SETUP_ITEMS:
        # " label....: " fills columns 1 to col - 1.
        canvas.put(row, 1, " " + label.ljust(col - 4, ".") + ": ", "setuplabel")
    for index, text in enumerate(SETUP_HELP):
        canvas.put(8 + index, 2, text, "setuphint")
    return canvas


def screens():
    """Every display file: name and bytes."""
    clear = f"{ESC}[{COLOURS['plain']}m{ESC}[2J{ESC}[1;1H"
    setup_clear = f"{ESC}[{COLOURS['setup']}m{ESC}[2J{ESC}[1;1H"
    welcome, main_menu, keys = header(), menu(), view_keys()
    return {
        "Header.ans": encode(welcome.ansi(last_colour="door")),
        "Header.asc": encode(welcome.plain(), ascii_only=True),
        "Menu.ans": encode(main_menu.ansi(last_colour="door")),
        "Menu.asc": encode(main_menu.plain(), ascii_only=True),
        # The add screen is shown again over the last try when the caller
        # starts over, so the form screens clear the screen themselves.
        "Enter.ans": encode(enter().ansi(first=clear, last_colour="door")),
        "Enter1.ans": encode(enter1().ansi(first=clear, last_colour="door")),
        "Address.ans": encode(addresses().ansi(first=clear, last_colour="door")),
        "Cfig.ans": encode(cfig().ansi(first=setup_clear, last_colour="setup")),
        "View.ans": encode(keys.ansi(last_colour="door")),
        "View.asc": encode(keys.plain(), ascii_only=True),
    }


# The rest of the sample installation ---------------------------------------

# Dbk.cfg: DOOR.SYS in the installation itself, the bulletins beside it.
CONFIG = [".", "Bbslist.txt", "Bbsshort.txt", "Dialbook Demo BBS", "0"]

# A DOOR.SYS for the sysop at the keyboard: port COM0: is local mode.
DROP_FILE = [
    "COM0:",              # 1 port
    "38400",              # 2 baud rate
    "8",                  # 3 data bits
    "1",                  # 4 node
    "38400",              # 5 locked rate
    "Y",                  # 6 screen display
    "N",                  # 7 printer
    "Y",                  # 8 page bell
    "Y",                  # 9 caller alarm
    "Demo Sysop",         # 10 caller's name
    "Springfield, USA",   # 11 calling from
    "555 555-0100",       # 12 home telephone
    "555 555-0101",       # 13 data telephone
    "PASSWORD",           # 14 password
    "110",                # 15 security level
    "1",                  # 16 times on
    "01/01/97",           # 17 last call
    "3600",               # 18 seconds left
    "60",                 # 19 minutes left
    "GR",                 # 20 ANSI graphics
    "24",                 # 21 page length
    "Y",                  # 22 expert mode
    "1",                  # 23 conferences
    "1",                  # 24 conference left from
    "12/31/99",           # 25 expiry
    "1",                  # 26 record number
    "Z",                  # 27 protocol
    "0",                  # 28 uploads
    "0",                  # 29 downloads
    "0",                  # 30 kilobytes today
    "9999",               # 31 daily kilobyte limit
    "01/01/70",           # 32 birthday
    ".",                  # 33 main directory
    ".",                  # 34 general directory
    "Demo Sysop",         # 35 sysop's name
    "Demo",               # 36 alias
    "00:00",              # 37 event time
    "Y",                  # 38 error-correcting connection
    "N",                  # 39 ANSI in non-graphics mode
    "Y",                  # 40 record locking
    "14",                 # 41 default colour
    "0",                  # 42 time credits
    "01/01/97",           # 43 last new-files scan
    "12:00",              # 44 time of this call
    "12:00",              # 45 time of last call
    "9999",               # 46 daily file limit
    "0",                  # 47 files today
    "0",                  # 48 kilobytes up
    "0",                  # 49 kilobytes down
    "Dialbook demo",      # 50 comment
    "0",                  # 51 doors opened
    "0",                  # 52 messages left
]


def installation():
    """The other files of the sample installation: name and bytes."""
    return {
        "Dbk.cfg": encode(CONFIG, ascii_only=True),
        "Door.sys": encode(DROP_FILE, ascii_only=True),
        "Users.Idx": b"",  # an empty index: no listings yet
        # The settings the sample turns on: the form's Internet
        # addresses, and search and order in View.
        "Dialbook.ini": b"[listings]\naddresses = yes\n\n[view]\nsearch = yes\n",
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "sample")
    os.makedirs(out, exist_ok=True)
    for name, data in {**screens(), **installation()}.items():
        with open(os.path.join(out, name), "wb") as file:
            file.write(data)


if __name__ == "__main__":
    main()
