"""The two limits on a remote caller, in real time (the one slow test; the
limits' arithmetic is tested with an injected clock): the time left on the
board from DOOR.SYS line 19, and --idle. Both visits run side by side and
end a minute in, each with its one line to the caller and exit code 3.
Beside them, a caller who stops reading: the door's writes make no progress
for the --idle minute, and the visit ends as on a lost carrier."""
import os
import threading
import time
import unittest

import door_harness as h

# Each clear screen is followed by a cursor home, on the line and the monitor.
CAUGHT_AT_MENU = (b"\x1b[2J\x1b[H" + h.HEADER + b"\r\nWelcome to Dialbook!\r\n"
                  + h.WELCOME_PROMPT + b"\r\n\x1b[2J\x1b[H" + h.MENU + b"      " + h.MENU_PROMPT)


class VisitLimitsInRealTime(unittest.TestCase):
    def test_time_left_and_inactivity_end_the_visit(self):
        timed = h.Installation(drop=h.drop_file("COM1:", minutes="1"))
        idle = h.Installation(drop=h.drop_file("COM1:", minutes="32767"))  # "unlimited"
        stalled = h.Installation(drop=h.drop_file("COM1:", minutes="32767"))
        for install in (timed, idle, stalled):
            self.addCleanup(install.cleanup)
        monitor = os.path.join(idle.outside, "monitor")
        doors = {
            "time left": h.Door.on_terminal(timed, "--idle", "5"),
            "inactivity": h.Door.on_pipes(idle, "--idle", "1", "--monitor", monitor),
        }
        reader_gone = h.Door.on_pipes(stalled, "--idle", "1")
        for door in [*doors.values(), reader_gone]:
            self.addCleanup(door.close)
        started = time.monotonic()
        for door in [*doors.values(), reader_gone]:
            door.expect(h.WELCOME_PROMPT)
            door.send(b" ")
            door.expect(h.MENU_PROMPT)
        # Each key redraws the menu: far more than the pipe holds, never read.
        reader_gone.send(b"x" * 3000)
        reader_gone_ended = []
        waiter = threading.Thread(target=lambda: (reader_gone.process.wait(timeout=90),
                                                  reader_gone_ended.append(time.monotonic())))
        waiter.start()
        messages = {"time left": b"\r\nTime limit reached.\r\n",
                    "inactivity": b"\r\nInactivity time-out.\r\n"}
        for name, door in doors.items():
            with self.subTest(name):
                self.assertEqual(door.finish(deadline=90), 3, door.show())
                self.assertTrue(59 < door.ended_at - started < 70, door.ended_at - started)
                self.assertEqual(door.transcript, CAUGHT_AT_MENU + messages[name], door.show())
        self.assertEqual(h.terminal_settings(doors["time left"].slave),
                         doors["time left"].settings_before)
        with open(monitor, "rb") as source:  # shown as on the sysop's terminal: UTF-8
            self.assertEqual(source.read(), (CAUGHT_AT_MENU + messages["inactivity"])
                             .decode("cp437").encode("utf-8"))
        waiter.join()
        with self.subTest("a caller who stops reading"):
            self.assertEqual(reader_gone.process.returncode, 3)
            self.assertTrue(59 < reader_gone_ended[0] - started < 70, reader_gone_ended[0] - started)
            self.assertEqual(reader_gone.stderr(), b"")
            self.assertEqual(stalled.read("Users.Idx"), h.INDEX)


if __name__ == "__main__":
    unittest.main()
