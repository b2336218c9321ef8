"""A host's signal in the door's first moments (a caller who hangs up as the
door starts): whether it comes before the door has its handlers or after,
the visit ends with the documented code for a caller gone, and nothing
reaches the line. The signal is sent from inside the door, just before its
first handler is installed, by a library loaded into it."""
import os
import signal
import unittest

import door_harness as h

INJECTOR = os.environ["SIGNAL_AT_START"]


class SignalAtStart(unittest.TestCase):
    def visit_signalled(self, when, number):
        install = h.Installation("COM1:")
        saved = dict(os.environ)
        os.environ.update({"LD_PRELOAD": INJECTOR, when: str(int(number)),
                           "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") +
                           ":verify_asan_link_order=0"})
        try:
            door = h.Door.on_pipes(install)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        try:
            self.assertEqual(door.finish(), 3, door.show())
            self.assertEqual(door.transcript, b"")
            self.assertEqual(door.stderr(), b"")
            self.assertEqual(install.read("Users.Idx"), h.INDEX)
        finally:
            door.close()
            install.cleanup()

    def test_each_end_signal_before_the_handlers_ends_the_visit_with_3(self):
        for number in (signal.SIGHUP, signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signal.Signals(number).name):
                self.visit_signalled("DIALBOOK_SIGNAL_AT_START", number)

    def test_each_end_signal_while_the_program_starts_ends_the_visit_with_3(self):
        # Before main(): the libraries' own start-up runs after the door's hold.
        for number in (signal.SIGHUP, signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signal.Signals(number).name):
                self.visit_signalled("DIALBOOK_SIGNAL_IN_START_UP", number)


if __name__ == "__main__":
    unittest.main()
