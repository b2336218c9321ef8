"""Generated installations for the benchmark: Dbk.cfg, DOOR.SYS, the display
files, Users.Idx and one listing file per board, deterministic for a size."""
import os
import random

CALLER = "Bench Caller"
CALLER_RECORD = 30000
CALLER_LISTINGS = 10

WORDS = ("Night Owl Star Gate Dragon Byte Modem Land Castle Dark Side Iron Hub "
         "Lost Zone Silver Echo Neon Pirate Crystal Harbor Thunder Comet").split()
CITIES = ("New York, NY", "Boston, MA", "Austin, TX", "Miami, FL", "Denver, CO",
          "Seattle, WA", "Chicago, IL", "Portland, OR", "Atlanta, GA", "Phoenix, AZ")
MODEMS = ("V.34 28800", "USR 16.8", "14400", "V.32bis", "2400", "33.6", "ISDN")


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def art(title, rows):
    """A display file of `rows` lines in the style of ANSI art: colour changes,
    CP437 frames and text."""
    lines = ["\x1b[0;1;33;44m\xc9" + "\xcd" * 76 + "\xbb\x1b[0m",
             "\x1b[1;33;44m\xba\x1b[1;37;44m " + title.ljust(75) + "\x1b[1;33;44m\xba\x1b[0m"]
    for row in range(rows - 3):
        text = f"\x1b[0;36m\xb3\x1b[1;32m {row:2d} \x1b[0;37m" + "\xb0\xb1\xb2 " * 12
        lines.append(text + "\x1b[0;36m\xb3")
    lines.append("\x1b[0;1;33;44m\xc8" + "\xcd" * 76 + "\xbc\x1b[0m")
    return crlf(lines)


def listing(rng, number):
    def words(limit, count):
        return " ".join(rng.choice(WORDS) for _ in range(count))[:limit]
    flags = [rng.choice("YN") for _ in range(5)]
    return crlf([
        words(30, rng.randint(1, 4)) + f" {number}"[:30],
        words(28, 2),
        str(rng.randint(200, 999)),
        f"{rng.randint(200, 999)}-{rng.randint(0, 9999):04d}",
        rng.choice(("24 hours", "22:00-06:00", "Weekends", "Evenings only")),
        rng.choice(CITIES),
        rng.choice(MODEMS),
        *flags,
        words(47, rng.randint(2, 8)),
        words(47, rng.randint(0, 8)),
    ])


def listing_counts(rng, total):
    """Listings per user, 1 to 19 (10 on average), of the users before and
    after the bench caller, whose 10 stand in the middle of the index; all
    together `total`."""
    counts = []
    left = total - CALLER_LISTINGS
    while left > 0:
        count = min(left, rng.randint(1, 19))
        counts.append(count)
        left -= count
    middle = len(counts) // 2
    return counts[:middle], counts[middle:]


def write_drop_file(path, caller, record):
    """A DOOR.SYS of a remote caller at `path` (its directory made)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    drop = ["x"] * 52
    drop[0], drop[9], drop[19], drop[25] = "COM1:", caller, "GR", str(record)
    with open(path, "wb") as out:
        out.write(crlf(drop))


def create(path, total):
    """Writes an installation of `total` listings into `path` (a new directory)
    and returns the listing file names in index order."""
    rng = random.Random(total)
    os.makedirs(os.path.join(path, "nodes"))

    def write(name, data):
        with open(os.path.join(path, name), "wb") as out:
            out.write(data)

    write("Dbk.cfg", crlf(["nodes", "Full.txt", "Short.txt", "Bench BBS", "spare"]))
    write_drop_file(os.path.join(path, "nodes", "DOOR.SYS"), CALLER, CALLER_RECORD)
    write("Header.ans", art("The Dialbook BBS List", 8))
    # The plain header of the text outputs Dialbook.ini may name.
    write("Header.asc", crlf(["+" + "-" * 76 + "+", "| " + "The Dialbook BBS List".ljust(75) + "|",
                              "+" + "-" * 76 + "+"]))
    write("Menu.ans", art("[A]dd  [E]dit  [D]elete  [V]iew  [Q]uit", 20))
    write("Enter.ans", art("Add a listing", 12))
    write("Enter1.ans", art("Change a listing", 12))

    index = []
    names = []
    before, after = listing_counts(rng, total)
    users = [(f"User Number {i + 1}", i + 1, count) for i, count in enumerate(before)]
    users.append((CALLER, CALLER_RECORD, CALLER_LISTINGS))
    users += [(f"User Number {len(before) + i + 1}", len(before) + i + 1, count)
              for i, count in enumerate(after)]
    for user, number, count in users:
        index += [user, str(number), str(count)]
        for n in range(1, count + 1):
            name = f"U{number}-{n}.BBS"
            write(name, listing(rng, len(names) + 1))
            names.append(name)
    write("Users.Idx", crlf(index + ["~~~~"]))
    return names
