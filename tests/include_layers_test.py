"""scripts/check_includes on the real tree and on copies of it with one
upward include planted: the tree passes, each planted include is named."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.getcwd()
CHECK = os.path.join(ROOT, "scripts", "check_includes")
SRC = os.path.join(ROOT, "src")


def run_check(src):
    return subprocess.run([sys.executable, CHECK, src], capture_output=True, timeout=60)


def planted(tmp, name, file, include):
    """A copy of src/ in tmp whose file opens with one more include."""
    src = os.path.join(tmp, name.replace(" ", "-"))
    shutil.copytree(SRC, src)
    path = os.path.join(src, file)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(f'#include "{include}"\n' + text)
    return src


class CheckIncludes(unittest.TestCase):
    def test_the_tree_keeps_its_floors(self):
        result = run_check(SRC)
        self.assertEqual((result.stdout, result.returncode), (b"", 0))

    def test_an_upward_include_is_named(self):
        rows = [
            ("doorio uses nothing of ours", "doorio/checked.cc", "listings/user_index.h",
             "doorio/checked.cc:1: doorio includes listings/user_index.h of listings, which stands above it"),
            ("a format file uses no form", "listings/user_index.cc", "form/listing_form.h",
             "listings/user_index.cc:1: listings includes form/listing_form.h of form, which stands above it"),
            ("a format file uses no operation", "listings/listing_files.cc", "store/add_listing.h",
             "listings/listing_files.cc:1: listings includes store/add_listing.h of store, which stands above it"),
            ("form and bulletins stand side by side", "form/listing_form.cc", "bulletins/full_bulletin.h",
             "form/listing_form.cc:1: form includes bulletins/full_bulletin.h of bulletins, which stands beside it"),
            ("the bulletins use no operation", "bulletins/web_exports.cc", "store/view_listings.h",
             "bulletins/web_exports.cc:1: bulletins includes store/view_listings.h of store, which stands above it"),
            ("the bulletins use no change engine", "bulletins/web_exports.cc", "store/changes/change_lock.h",
             "bulletins/web_exports.cc:1: bulletins includes store/changes/change_lock.h of store/changes, which stands above it"),
            ("the change engine uses no operation", "store/changes/change_session.cc", "store/picker.h",
             "store/changes/change_session.cc:1: store/changes includes store/picker.h of store, which stands above it"),
            ("nothing uses startup", "store/view_listings.cc", "startup/menu.h",
             "store/view_listings.cc:1: store includes startup/menu.h of startup, which stands above it"),
            ("a header passes it on", "doorio/text_file.h", "bulletins/caller_text.h",
             "doorio/text_file.h:1: doorio includes bulletins/caller_text.h of bulletins, which stands above it"),
            ("the fake is for tests", "doorio/text_file.cc", "doorio/testing/fake_platform.h",
             "doorio/text_file.cc:1: includes doorio/testing/fake_platform.h, which is for tests alone"),
            ("the Linux layer is for startup", "store/changes/change_lock_posix.cc",
             "doorio/posix/end_signals_posix.h",
             "store/changes/change_lock_posix.cc:1: includes doorio/posix/end_signals_posix.h, which only startup may see"),
            ("the rest of doorio does not see it either", "doorio/door_io.cc",
             "doorio/posix/platform_posix.h",
             "doorio/door_io.cc:1: includes doorio/posix/platform_posix.h, which only startup may see"),
        ]
        with tempfile.TemporaryDirectory(prefix="dialbook-includes-") as tmp:
            for name, file, include, fault in rows:
                with self.subTest(name):
                    result = run_check(planted(tmp, name, file, include))
                    self.assertEqual((result.stdout.decode(), result.returncode), (fault + "\n", 1))

    def test_every_testing_folder_is_for_tests_alone(self):
        # What the fixture includes then counts as the product's too.
        with tempfile.TemporaryDirectory(prefix="dialbook-includes-") as tmp:
            result = run_check(planted(tmp, "fixture", "store/picker.cc",
                                       "store/testing/operations_fixture.h"))
        self.assertEqual((result.stdout.decode().splitlines()[0], result.returncode),
                         ("store/picker.cc:1: includes store/testing/operations_fixture.h, "
                          "which is for tests alone", 1))

    def test_downward_includes_and_tests_pass(self):
        rows = [
            ("startup uses the operations", "startup/menu.cc", "store/view_listings.h"),
            ("an operation uses the bulletins", "store/add_listing.cc", "bulletins/full_bulletin.h"),
            ("a format file uses another", "listings/listing_files.cc", "listings/user_index.h"),
            ("the change engine uses the bulletins", "store/changes/change_session.cc",
             "bulletins/rewrite_bulletins.h"),
            ("an operation uses the change engine", "store/add_listing.cc", "store/changes/change_session.h"),
            ("startup builds the real platform", "startup/door.cc", "doorio/posix/platform_posix.h"),
            ("a test uses the fake", "listings/user_index_test.cc", "doorio/testing/fake_platform.h"),
            ("a test uses the operations' fixture", "store/add_listing_test.cc",
             "store/testing/operations_fixture.h"),
        ]
        with tempfile.TemporaryDirectory(prefix="dialbook-includes-") as tmp:
            for name, file, include in rows:
                with self.subTest(name):
                    result = run_check(planted(tmp, name, file, include))
                    self.assertEqual((result.stdout, result.returncode), (b"", 0))


if __name__ == "__main__":
    unittest.main()
