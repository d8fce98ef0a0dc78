#!/usr/bin/python3
"""The Windows build's zip: what it holds, what the program needs from Windows, and the program
run from it (through DANGLEWICK_LAUNCHER, wine here).

    /usr/bin/python3 zip_test.py --zip-dir DIR --version X.Y.Z --source REPO

DIR holds the zip that scripts/package made (the ctest fixture package.build, or the release's
folder, build/dist, beside the other files of a release).
"""

import glob
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile

from testkit import suite
from testkit.cli import check_command_line
from testkit.programs import tool

ZIP_DIR = None
VERSION = None
SOURCE = None

# DLLs that come with every Windows: the program may import these and nothing else.
WINDOWS_DLLS = {"advapi32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
                "ole32.dll", "oleaut32.dll", "opengl32.dll", "setupapi.dll", "shell32.dll",
                "user32.dll", "version.dll", "winmm.dll"}


class ZipTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        zips = glob.glob(os.path.join(ZIP_DIR, "*-win64.zip"))
        if len(zips) != 1:
            raise AssertionError(f"expected exactly one Windows zip in {ZIP_DIR}, found {zips}")
        cls.zip = zips[0]
        cls.top = f"danglewick-{VERSION}-win64"
        cls.root = tempfile.mkdtemp(prefix="danglewick-zip-")
        with zipfile.ZipFile(cls.zip) as z:
            cls.members = z.infolist()
            cls.names = set(z.namelist())
            z.extractall(cls.root)
        cls.program = os.path.join(cls.root, cls.top, "danglewick.exe")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def read(self, name):
        with open(os.path.join(self.root, self.top, name), "rb") as f:
            return f.read().decode("utf-8")

    def test_name_and_contents(self):
        self.assertEqual(os.path.basename(self.zip), f"{self.top}.zip")
        files = {n for n in self.names if not n.endswith("/")}
        self.assertEqual(files, {f"{self.top}/{n}"
                                 for n in ("danglewick.exe", "README.txt", "LICENSE.txt",
                                           "licenses/SDL2.txt", "licenses/mingw-w64.txt")})

    def test_members_in_name_order_at_the_commits_time_owned_by_nobody(self):
        # What makes one commit pack to the same bytes wherever and whenever it is built.
        names = [m.filename for m in self.members]
        self.assertEqual(names, sorted(names))
        epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or
                    tool("git", "-C", SOURCE, "log", "-1", "--format=%ct").stdout)
        stamp = time.gmtime(epoch - epoch % 2)[:6]  # zip times are in steps of 2 s
        for m in self.members:
            with self.subTest(m.filename):
                self.assertEqual(m.date_time, stamp)
                self.assertEqual(m.extra, b"", "no owner, no second time, nothing of the packer")

    def test_texts_have_windows_line_endings(self):
        readme = self.read("README.txt")
        self.assertIn(f"Danglewick {VERSION}", readme)
        self.assertIn("wine", readme)
        licence = self.read("LICENSE.txt")
        self.assertNotRegex(licence, r"[^\r]\n", "every line ends in CR LF")
        with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
            self.assertEqual(licence.replace("\r\n", "\n"), f.read())
        # The libraries built into the program, with the notices their licences ask for.
        for name, owner in (("SDL2", "Sam Lantinga"), ("mingw-w64", "winpthreads")):
            with self.subTest(name):
                notice = self.read(f"licenses/{name}.txt")
                self.assertIn(owner, notice)
                self.assertNotRegex(notice, r"[^\r]\n", "every line ends in CR LF")

    def test_program_is_a_self_contained_hardened_x86_64_gui_program(self):
        kind = tool("file", "--brief", self.program).stdout
        self.assertRegex(kind, r"^PE32\+ executable \(GUI\) x86-64", kind)
        headers = tool("x86_64-w64-mingw32-objdump", "--private-headers", self.program)
        self.assertEqual(headers.returncode, 0, headers.stderr)
        dlls = {d.lower() for d in re.findall(r"DLL Name: (\S+)", headers.stdout)}
        self.assertLessEqual(dlls, WINDOWS_DLLS, "DLLs that Windows does not have")
        # Address space layout randomisation with 64-bit entropy, data not executable.
        for flag in ("DYNAMIC_BASE", "HIGH_ENTROPY_VA", "NX_COMPAT"):
            self.assertRegex(headers.stdout, rf"(?m)^\s+{flag}$")

    def resource(self, kind):
        """The raw bytes of the program's one resource of `kind` (a number), as wrestool
        (icoutils) takes it from the exe."""
        taken = subprocess.run(["wrestool", "--extract", "--raw", f"--type={kind}",
                                self.program], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               check=False)
        self.assertEqual(taken.returncode, 0, taken.stderr.decode(errors="replace"))
        self.assertTrue(taken.stdout, f"no resource of type {kind} in the program")
        return taken.stdout

    def test_program_carries_its_manifest_version_and_icon(self):
        # What Explorer shows and what Windows reads before the program runs: they must be in
        # the exe itself, not in a library the linker may leave out.
        listed = tool("wrestool", "--list", self.program)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        manifest = self.resource(24).decode("utf-8")
        self.assertRegex(manifest, r"<dpiAwareness[^>]*>PerMonitorV2\b",
                         "the manifest declares per-monitor DPI awareness")
        self.assertIn(f'version="{VERSION}.0"', manifest)
        info = self.resource(16)
        fixed = info.find(struct.pack("<I", 0xFEEF04BD))
        self.assertGreaterEqual(fixed, 0, "no fixed file information in the version block")
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", info, fixed + 8)
        numbers = tuple(int(n) for n in VERSION.split(".")) + (0,)
        for ms, ls in ((file_ms, file_ls), (product_ms, product_ls)):
            self.assertEqual((ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), numbers)
        for name in ("FileVersion", "ProductVersion"):
            # The string, after its name and the padding to 32 bits.
            value = (re.escape(name.encode("utf-16-le")) + rb"(?:\0\0)+"
                     + re.escape(f"{VERSION}\0".encode("utf-16-le")))
            self.assertRegex(info, value, name)
        # The icon group: one picture per size that Explorer asks for, each of them present.
        group = self.resource(14)
        reserved, kind, count = struct.unpack_from("<3H", group)
        self.assertEqual((reserved, kind), (0, 1), "an icon group")
        sizes, ids = [], []
        for i in range(count):
            width, height, _, _, _, _, _, number = struct.unpack_from("<4B2HIH", group,
                                                                      6 + 14 * i)
            sizes.append((width or 256, height or 256))
            ids.append(number)
        self.assertEqual(sorted(sizes), [(s, s) for s in (16, 24, 32, 48, 64, 256)])
        for number in ids:
            self.assertRegex(listed.stdout, rf"--type=3 --name={number}\b",
                             f"icon {number} of the group")

    def test_command_line(self):
        check_command_line(self, self.program, VERSION, timeout=120)


def configure(args):
    global ZIP_DIR, VERSION, SOURCE
    ZIP_DIR = os.path.abspath(args.zip_dir)
    VERSION = args.version
    SOURCE = os.path.abspath(args.source)


if __name__ == "__main__":
    suite.main(__doc__, configure, [("--zip-dir", "folder holding the one .zip"),
                                    ("--version", "the project version"),
                                    ("--source", "the repository's root")])
