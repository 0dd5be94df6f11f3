#!/usr/bin/env python3
"""The real program started without a display maps no Qt platform plugin.

A copy without a display has no window system to talk to: it must run without one, so that
a service, a container or a machine without graphics libraries starts it alike. The running
process's memory map (/proc/PID/maps) is read while it serves, then it is stopped by SIGTERM.
"""

import argparse
import os
import re
import sys
import tempfile

from sender import Failure, Program, START_TIMEOUT, check, free_port, prepare_profile

# A platform plugin lives in Qt's "platforms" plugin folder (libqxcb.so, libqoffscreen.so,
# libqminimal.so, libqwayland-*.so, ...); its input-context and theme plugins come with it.
PLATFORM = re.compile(r"/(platforms|platforminputcontexts|platformthemes|wayland-[^/]*)/"
                      r"|libq(xcb|offscreen|minimal|wayland|eglfs|linuxfb|vnc)[^/]*\.so")


def mapped_files(pid):
    with open("/proc/%d/maps" % pid, encoding="utf-8", errors="replace") as f:
        return sorted({line.split(None, 5)[5].strip() for line in f
                       if len(line.split(None, 5)) == 6})


def run(program, work):
    home = os.path.join(work, "profile")
    prepare_profile(program, home, free_port())
    copy = Program(program, home)
    try:
        copy.wait_for(r"Stop it with Ctrl\+C", START_TIMEOUT)
        files = mapped_files(copy.process.pid)
        check(any("libQt6Core" in name for name in files),
              "the memory map was not read: %r" % files[:20])
        plugins = [name for name in files if PLATFORM.search(name)]
        check(not plugins, "platform plugins are mapped:\n" + "\n".join(plugins))
    finally:
        code = copy.stop()
    check(code == 0, "the copy ended with %r" % code)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="the vantrel executable")
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="vantrel-noplatform-") as work:
        try:
            run(os.path.abspath(arguments.program), work)
        except Failure as failure:
            print("FAILED:", failure, file=sys.stderr)
            return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
