#!/usr/bin/python3
"""The Debian package: its control data, its files checked by Debian's own validators, and the
program run from it, unpacked into a scratch root (never installed into the system).

    /usr/bin/python3 package_test.py --deb-dir DIR --version X.Y.Z --source REPO --shots DIR
                                     [TestClass[.test_method] ...]

DIR holds the package that scripts/package made (the ctest fixture package.build).
"""

import glob
import gzip
import os
import re
import shutil
import struct
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from PIL import Image

from testkit import suite
from testkit.cli import check_command_line
from testkit.programs import tool
from testkit.pixels import BLACK, ORANGE, Rope, colours
from testkit.timing import wait_until
from testkit.xsession import XSession

DEB_DIR = None
VERSION = None
SOURCE = None
SHOTS = None

ICON_SIZES = (16, 32, 48, 64, 128, 256)
METAINFO = "usr/share/metainfo/org.example.danglewick.metainfo.xml"
DOC = "usr/share/doc/danglewick"

# What readelf says of the program for each architecture the package is made for: the machine,
# and the ABI among the flags (armhf: ARM with the hard-float calling convention).
ELF_MACHINES = {
    "amd64": ("Advanced Micro Devices X86-64", ""),
    "arm64": ("AArch64", ""),
    "armhf": ("ARM", "hard-float ABI"),
}

# Every file the package ships, and nothing else.
FILES = {
    "usr/bin/danglewick",
    "usr/share/applications/danglewick.desktop",
    METAINFO,
    "usr/share/icons/hicolor/scalable/apps/danglewick.svg",
    *(f"usr/share/icons/hicolor/{s}x{s}/apps/danglewick.png" for s in ICON_SIZES),
    "usr/share/man/man6/danglewick.6.gz",
    f"{DOC}/copyright",
    f"{DOC}/changelog.gz",
}


def the_deb():
    debs = glob.glob(os.path.join(DEB_DIR, "*.deb"))
    if len(debs) != 1:
        raise AssertionError(f"expected exactly one .deb in {DEB_DIR}, found {debs}")
    return debs[0]


class Unpacked(unittest.TestCase):
    """The package extracted with dpkg-deb -x into a scratch root, once per class."""

    @classmethod
    def setUpClass(cls):
        cls.deb = the_deb()
        cls.root = tempfile.mkdtemp(prefix="danglewick-root-")
        extract = tool("dpkg-deb", "-x", cls.deb, cls.root)
        if extract.returncode != 0:
            shutil.rmtree(cls.root)
            raise RuntimeError(f"dpkg-deb -x failed: {extract.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def read(self, relative):
        with open(self.path(relative), encoding="utf-8") as f:
            return f.read()


class ControlTest(unittest.TestCase):  # ctest: one entry per test
    """What apt and dpkg see: name, version, fields, dependencies, and lintian's verdict."""

    def setUp(self):
        self.deb = the_deb()

    def field(self, name):
        result = tool("dpkg-deb", "--field", self.deb, name)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def test_name_version_and_fields(self):
        # The package may be for another machine: its program's CPU is checked in ContentsTest.
        arch = self.field("Architecture")
        self.assertIn(arch, ELF_MACHINES)
        self.assertEqual(os.path.basename(self.deb), f"danglewick_{VERSION}_{arch}.deb")
        expected = {"Package": "danglewick", "Version": VERSION, "Architecture": arch,
                    "Section": "x11", "Priority": "optional"}
        for name, value in expected.items():
            with self.subTest(field=name):
                self.assertEqual(self.field(name), value)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
        description = self.field("Description").splitlines()
        self.assertGreater(len(description), 2, "an extended description")
        self.assertTrue(all(len(line) < 80 for line in description), description)

    def test_depends_on_what_the_program_loads(self):
        depends = {re.split(r"[ (]", d.strip())[0] for d in self.field("Depends").split(",")}
        # The linked libraries (found by dpkg-shlibdeps), libGL, which SDL opens at run time,
        # and a libdecor plugin, which draws the title bar on Wayland.
        for package in ("libc6", "libstdc++6", "libsdl2-2.0-0", "libopengl0", "libgl1",
                        "libdecor-0-plugin-1-cairo"):
            self.assertIn(package, depends)

    def test_dependencies_resolve(self):
        # apt reads every package list (without a cache file, as in Debian's container images:
        # 7 s of CPU here, 98 s under parallel suites): the bound only catches a hang.
        result = tool("apt-get", "install", "--simulate", "--no-install-recommends", self.deb,
                      timeout=600)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # A package of another architecture is named with it: "Inst danglewick:arm64 (...)".
        self.assertRegex(result.stdout,
                         r"(?m)^(Inst|Conf) danglewick(:[a-z0-9]+)? |danglewick is already")

    def test_lintian_finds_no_errors_or_warnings(self):
        result = tool("lintian", "--fail-on", "error,warning", self.deb, timeout=600)
        tags = [line for line in result.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        print(f"lintian:\n{result.stdout}", file=sys.stderr)
        self.assertEqual(tags, [])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class ContentsTest(Unpacked):
    """The files, each checked with the tool a desktop or Debian would check it with."""

    def test_files_modes_and_owners(self):
        listing = tool("dpkg-deb", "--contents", self.deb)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        files = set()
        for line in listing.stdout.splitlines():
            mode, owner, _, _, _, name = line.split(None, 5)
            name = name[2:] if name.startswith("./") else name
            self.assertEqual(owner, "root/root", name)
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", name)
                continue
            files.add(name)
            self.assertEqual(mode, "-rwxr-xr-x" if name.startswith("usr/bin/") else "-rw-r--r--",
                             name)
        self.assertEqual(files, FILES)

    def test_program_is_for_the_package_architecture(self):
        arch = tool("dpkg-deb", "--field", self.deb, "Architecture").stdout.strip()
        header = tool("readelf", "--file-header", "--wide", self.path("usr/bin/danglewick"))
        self.assertEqual(header.returncode, 0, header.stderr)
        fields = dict(line.strip().split(":", 1) for line in header.stdout.splitlines()[1:])
        machine, abi = ELF_MACHINES[arch]
        self.assertEqual(fields["Machine"].strip(), machine)
        self.assertIn(abi, fields["Flags"])

    def test_program_is_hardened_and_stripped(self):
        program = self.path("usr/bin/danglewick")
        result = tool(os.path.join(SOURCE, "tests", "check-hardening"), program)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertNotIn("not stripped", tool("file", program).stdout)

    def test_desktop_entry_is_valid_and_names_what_the_package_ships(self):
        entry = "usr/share/applications/danglewick.desktop"
        result = tool("desktop-file-validate", self.path(entry))
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        keys = dict(line.split("=", 1) for line in self.read(entry).splitlines() if "=" in line)
        self.assertEqual(keys["Exec"], "danglewick")
        self.assertTrue(os.access(self.path("usr/bin/" + keys["Exec"]), os.X_OK))
        self.assertEqual(keys["Icon"], "danglewick")
        self.assertIn("Game", keys["Categories"].split(";"))

    def test_appstream_metadata_is_valid_and_matches_the_package(self):
        metainfo = self.path(METAINFO)
        # appstreamcli exits non-zero for warnings too: judge the issues it prints.
        result = tool("appstreamcli", "validate", "--no-net", "--no-color", metainfo)
        issues = [line for line in result.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual(issues, [], result.stdout)
        self.assertIn("Validation was successful", result.stdout)
        component = ET.parse(metainfo).getroot()
        self.assertEqual(os.path.basename(metainfo), component.findtext("id") + ".metainfo.xml")
        self.assertEqual(component.findtext("launchable"), "danglewick.desktop")
        self.assertTrue(os.path.exists(self.path("usr/share/applications/danglewick.desktop")))
        self.assertEqual(component.findtext("project_license"), "MIT")
        self.assertEqual(component.find("releases/release").get("version"), VERSION,
                         "the newest <release> is the project version")

    def test_icons_are_the_drawing_at_each_size(self):
        svg = self.read("usr/share/icons/hicolor/scalable/apps/danglewick.svg")
        self.assertIn('viewBox="0 0 256 256"', svg)
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = self.path(f"usr/share/icons/hicolor/{size}x{size}/apps/danglewick.png")
                with Image.open(path) as image:
                    self.assertEqual(image.format, "PNG")
                    self.assertEqual(image.size, (size, size))
                    rgb = image.convert("RGB")
                    found = colours(rgb)
                # The rope's orange and the black behind it, at every size.
                self.assertIn(ORANGE, found)
                self.assertIn(BLACK, found)

    def assert_gzip_9n(self, relative):
        with open(self.path(relative), "rb") as f:
            header = f.read(10)
        magic, method, flags, mtime, extra = struct.unpack("<HBBIB", header[:9])
        self.assertEqual((magic, method), (0x8B1F, 8), f"{relative} is not gzip")
        self.assertEqual(flags & 0x08, 0, f"{relative} keeps a file name (gzip -n)")
        self.assertEqual(mtime, 0, f"{relative} keeps a timestamp (gzip -n)")
        self.assertEqual(extra, 2, f"{relative} is not compressed at the best level (gzip -9)")

    def test_manual_page_renders_without_warnings(self):
        page = "usr/share/man/man6/danglewick.6.gz"
        self.assert_gzip_9n(page)
        env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
        render = tool("man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", self.path(page),
                     env=env)
        self.assertEqual((render.returncode, render.stderr), (0, ""))
        text = tool("man", "-l", self.path(page), env=env).stdout
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "CONTROLS", "OPTIONS", "EXIT STATUS"):
            self.assertRegex(text, rf"(?m)^{heading}$")
        for option in ("--help", "--version"):
            self.assertIn(option, text)
        self.assertIn(f"Danglewick {VERSION}", text)

    def test_copyright_carries_the_licence_and_changelog_the_version(self):
        copyright = self.read(f"{DOC}/copyright")
        self.assertTrue(copyright.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(copyright, r"(?m)^Files: \*\nCopyright: .*The Danglewick developers\n"
                                    r"License: MIT$")
        # The licence paragraph is the repository's LICENSE, word for word.
        licence = copyright.split("\nLicense: MIT\n", 2)[-1]
        licence = [line[1:] if line != " ." else "" for line in licence.rstrip().splitlines()]
        with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
            repo = f.read()
        self.assertIn("\n".join(licence), repo)
        self.assert_gzip_9n(f"{DOC}/changelog.gz")
        with gzip.open(self.path(f"{DOC}/changelog.gz"), "rt", encoding="utf-8") as f:
            first = f.readline()
        self.assertTrue(first.startswith(f"danglewick ({VERSION}) "), first)


class RunTest(Unpacked):
    """The program from the unpacked package: its command line, then its window."""

    def program(self):
        return self.path("usr/bin/danglewick")

    def test_command_line(self):
        check_command_line(self, self.program(), VERSION)

    def test_window_and_rope_appear(self):
        shots = os.path.join(SHOTS, "RunTest")
        shutil.rmtree(shots, ignore_errors=True)
        with XSession(shots) as x:
            program = x.start(self.program())
            win = x.find_window("Danglewick", timeout=20, program=program)
            self.assertEqual(x.size(win), (512, 512))

            def drawn():
                image = x.screenshot(win)
                return image if Rope(image).count > 50 else None
            image = wait_until(drawn, 20, what="the rope")
            image.save(os.path.join(shots, "first-frame.png"))
            rope = Rope(image)
            print(f"first frame: {rope}", file=sys.stderr)
            self.assertGreater(rope.count, 50, rope)
            self.assertEqual(colours(image) - {BLACK, ORANGE}, set())
            x.delete_window(win)
            self.assertEqual(program.wait(10), 0, program.stderr())


def configure(args):
    global DEB_DIR, VERSION, SOURCE, SHOTS
    DEB_DIR = os.path.abspath(args.deb_dir)
    VERSION = args.version
    SOURCE = os.path.abspath(args.source)
    SHOTS = args.shots


if __name__ == "__main__":
    suite.main(__doc__, configure, [("--deb-dir", "folder holding the one .deb"),
                                    ("--version", "the project version"),
                                    ("--source", "the repository's root"),
                                    ("--shots", "folder for screenshots and logs", suite.FOLDER)])
