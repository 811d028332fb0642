#!/usr/bin/env python3
"""Checks that the program's layers run one way.

Every file under src/ may include only headers of its own folder and of
the folders below it:

    base < platform < draw, console (side by side) < quiz < frame

Product code never includes test support (tests/), and the seam's own
files never include a platform's.  Each platform lives in a folder of its
own under platform/ (terminal/, web/); a file of the seam's folder that
belongs to a platform (named after one, or reaching for a platform's
system headers) is out of place.  Prints each offence and exits 1 if there
is any.
"""
import pathlib
import re
import sys

RANK = {"base": 0, "platform": 1, "draw": 2, "console": 2, "quiz": 3, "frame": 4}
# The platforms beside the seam, each a folder under platform/.
PLATFORM_FOLDERS = ("terminal", "web")
PLATFORMS = tuple(re.compile(rf"^platform/{name}/") for name in PLATFORM_FOLDERS)
# What only a platform reaches for: the terminal's and the browser's own
# interfaces.
PLATFORM_HEADERS = re.compile(
    r'^\s*#\s*include\s+<(termios\.h|term\.h|curses\.h|ncurses\.h|sys/ioctl\.h|'
    r'emscripten[^>]*)>', re.MULTILINE)
ENTRY_POINTS = ("frame/main.cc", "frame/web/web_main.cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def offences(root):
    src = root / "src"
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cc", ".c") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in RANK:
            yield f"{path.relative_to(root)}: folder {folder!r} is in no layer"
            continue
        is_test = path.name.endswith("_test.cc")
        text = path.read_text(encoding="utf-8")
        if path.parent == src / "platform":
            named = any(path.name.startswith(name + "_") for name in PLATFORM_FOLDERS)
            if named or PLATFORM_HEADERS.search(text):
                yield (f"{path.relative_to(root)}: a platform's file in the seam's folder; "
                       f"it belongs in platform/<platform>/")
        for target in INCLUDE.findall(text):
            head = target.split("/")[0]
            if head == "support":
                if not is_test:
                    yield f"{path.relative_to(root)}: product code includes test support {target}"
                continue
            if head not in RANK:
                if "/" in target:
                    yield f"{path.relative_to(root)}: includes {target} of no layer"
                continue
            here = path.relative_to(src).as_posix()
            for platform in PLATFORMS:
                if (platform.match(target) and not platform.match(here)
                        and not is_test and here not in ENTRY_POINTS):
                    yield (f"{path.relative_to(root)}: includes the platform's {target}; "
                           f"only an entry point chooses a platform")
            if head == folder:
                continue
            if RANK[head] >= RANK[folder]:
                yield (f"{path.relative_to(root)}: {folder}/ includes {target}, "
                       f"which is not below it")


def check_the_checker():
    """The check must find an include against the direction."""
    import tempfile
    with tempfile.TemporaryDirectory() as scratch:
        tree = pathlib.Path(scratch)
        for name, text in {
            "src/console/up.cc": '#include "frame/program.h"\n',
            "src/draw/aside.cc": '#include "console/console.h"\n',
            "src/quiz/tty.cc": '#include "platform/terminal/terminal_platform.h"\n',
            "src/platform/terminal_stray.cc": '#include "platform/display.h"\n',
            "src/platform/raw_mode.cc": '#include <termios.h>\n',
            "src/platform/terminal/raw_mode.cc": '#include <termios.h>\n',
            "src/console/page.cc": '#include "platform/web/web_platform.h"\n',
            "src/platform/web/page.cc": '#include "platform/web/web_keys.h"\n',
            "src/frame/web/web_main.cc": '#include "platform/web/web_platform.h"\n',
            "src/base/fixture.cc": '#include "support/memory_platform.h"\n',
            "src/quiz/fine.cc": '#include "console/console.h"\n#include "base/single.h"\n',
        }.items():
            (tree / name).parent.mkdir(parents=True, exist_ok=True)
            (tree / name).write_text(text)
        found = list(offences(tree))
        expected = ["up.cc", "aside.cc", "tty.cc", "page.cc", "fixture.cc",
                    "terminal_stray.cc", "platform/raw_mode.cc"]
        assert len(found) == len(expected) and all(
            any(name in line for line in found) for name in expected), found


def main():
    check_the_checker()
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = list(offences(root))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the direction of the layers")
        return 1
    print("layers: every include runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
