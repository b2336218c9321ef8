"""An 80x25 text screen fed the bytes a DOS console with an ANSI driver
shows: the picture a caller sees, for checking where the door's art and
values land. Only the ANSI subset the door and its display files use is
interpreted; any other escape sequence is consumed and does nothing."""

ROWS, COLS = 25, 80
ESC, CR, LF, BS, TAB, BEL = 0x1B, 0x0D, 0x0A, 0x08, 0x09, 0x07

# The attribute a cell holds: SGR state, reset by ESC[0m.
DEFAULT_ATTRIBUTE = (False, False, 37, 40)  # bold, blink, foreground, background


class Screen:
    def __init__(self, vt100=False):
        """vt100: a VT-style terminal (xterm, PuTTY, tmux), whose clear screen
        leaves the cursor where it was, unlike the DOS driver's."""
        self.attribute = DEFAULT_ATTRIBUTE
        self.row, self.col = 1, 1  # the cursor, 1-based
        self._state = "text"
        self._parameters = ""
        self._home_on_clear = not vt100
        self._cleared = False
        self.screen_starts = []  # (row, col) of the first character after each clear
        self.clear()

    def clear(self):
        self.cells = [[(0x20, self.attribute) for _ in range(COLS)] for _ in range(ROWS)]

    def feed(self, data):
        for byte in data:
            if self._state == "text":
                self._text(byte)
            elif self._state == "escape":
                self._state = "csi" if byte == ord("[") else "text"
                self._parameters = ""
            else:
                if 0x40 <= byte <= 0x7E:
                    self._state = "text"
                    self._sequence(chr(byte), self._parameters)
                else:
                    self._parameters += chr(byte)
        return self

    # Bytes outside sequences ------------------------------------------------

    def _text(self, byte):
        if byte == ESC:
            self._state = "escape"
        elif byte == CR:
            self.col = 1
        elif byte == LF:
            self._line_feed()  # a line feed alone keeps the column
        elif byte == BS:
            self.col = max(1, self.col - 1)  # moves back without rubbing out
        elif byte == TAB:
            for _ in range(8 - (self.col - 1) % 8):
                self._put(0x20)
        elif byte == BEL:
            pass
        else:
            self._put(byte)  # other control bytes show as their glyphs

    def _put(self, byte):
        if self._cleared:
            self._cleared = False
            self.screen_starts.append((self.row, self.col))
        self.cells[self.row - 1][self.col - 1] = (byte, self.attribute)
        self.col += 1
        if self.col > COLS:  # the console wraps at once after column 80
            self.col = 1
            self._line_feed()

    def _line_feed(self):
        if self.row == ROWS:
            del self.cells[0]
            self.cells.append([(0x20, self.attribute) for _ in range(COLS)])
        else:
            self.row += 1

    # Escape sequences -------------------------------------------------------

    def _sequence(self, final, parameters):
        numbers = [int(p) if p.isdigit() else 0 for p in parameters.split(";")]
        first = numbers[0] or 1
        if final in "Hf":
            row = numbers[0] if numbers[0] else 1
            col = numbers[1] if len(numbers) > 1 and numbers[1] else 1
            self.row, self.col = min(max(row, 1), ROWS), min(max(col, 1), COLS)
        elif final == "J" and parameters == "2":
            self.clear()
            self._cleared = True
            if self._home_on_clear:
                self.row, self.col = 1, 1  # the DOS driver homes the cursor
        elif final == "K":
            for col in range(self.col, COLS + 1):
                self.cells[self.row - 1][col - 1] = (0x20, self.attribute)
        elif final == "m":
            self._graphics(numbers)
        elif final == "A":
            self.row = max(1, self.row - first)
        elif final == "B":
            self.row = min(ROWS, self.row + first)
        elif final == "C":
            self.col = min(COLS, self.col + first)
        elif final == "D":
            self.col = max(1, self.col - first)

    def _graphics(self, numbers):
        bold, blink, foreground, background = self.attribute
        for number in numbers:
            if number == 0:
                bold, blink, foreground, background = DEFAULT_ATTRIBUTE
            elif number == 1:
                bold = True
            elif number == 5:
                blink = True
            elif 30 <= number <= 37:
                foreground = number
            elif 40 <= number <= 47:
                background = number
        self.attribute = (bold, blink, foreground, background)

    # Reading the picture ----------------------------------------------------

    def text(self, row):
        """Row `row` (1-based) as 80 characters, CP437 glyphs as Unicode."""
        return bytes(byte for byte, _ in self.cells[row - 1]).decode("cp437")

    def attribute_at(self, row, col):
        return self.cells[row - 1][col - 1][1]

    def lines(self):
        """Every row with its trailing spaces cut, and trailing empty rows
        dropped: the picture as text."""
        rows = [self.text(row).rstrip(" ") for row in range(1, ROWS + 1)]
        while rows and not rows[-1]:
            rows.pop()
        return rows
