#!/usr/bin/env python3
"""Runs a command on an X display of its own, for the Windows programs that open windows: Wine
draws windows only on an X server. Xvfb is that server, listening on its unix socket alone (no
TCP); the command starts once Xvfb reports the display it serves, which it does only when it
accepts connections.

Wine's desktop process (which every window of a Wine session hangs from) keeps the display it was
started with, and a Wine server outlives the programs that used it while it shuts down. So,
given the prefix's wineserver, the command starts only after any Wine session of the prefix has
ended (its desktop then starts on this display), and the display stays until this run's session
has ended too.

usage: on_display.py [--wineserver PATH] -- COMMAND [ARGS...]"""
import ctypes
import os
import signal
import subprocess
import sys
import tempfile


def wait_for_wine(wineserver):
    if wineserver:
        # -w: returns once the prefix's Wine server (when one runs) has exited.
        subprocess.run([wineserver, "-w"], check=False)


def end_with_parent():
    # Xvfb ends with this script, even when a test timeout kills the script first.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def main(argv):
    wineserver = None
    if argv[:1] == ["--wineserver"]:
        wineserver, argv = argv[1], argv[2:]
    if argv[:1] != ["--"] or len(argv) < 2:
        print(__doc__.rsplit("\n", 1)[-1], file=sys.stderr)
        return 2
    command = argv[1:]

    ready_r, ready_w = os.pipe()
    # The server's messages go to a file (read only when it fails to start): a pipe nobody
    # reads would stop the server once full.
    log = tempfile.TemporaryFile()
    try:
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(ready_w), "-nolisten", "tcp", "-screen", "0",
             "1024x768x24"],
            pass_fds=(ready_w,), stdout=subprocess.DEVNULL, stderr=log,
            preexec_fn=end_with_parent)
    except FileNotFoundError:
        print("on_display: Xvfb is missing (./dev setup installs the package xvfb)",
              file=sys.stderr)
        return 1
    os.close(ready_w)
    try:
        with os.fdopen(ready_r) as ready:
            display = ready.readline().strip()
        if not display.isdigit():
            xvfb.wait()
            log.seek(0)
            print("on_display: Xvfb did not start: " + log.read().decode(errors="replace"),
                  file=sys.stderr)
            return 1
        wait_for_wine(wineserver)
        env = dict(os.environ, DISPLAY=":" + display)
        try:
            return subprocess.run(command, env=env, check=False).returncode
        finally:
            wait_for_wine(wineserver)
    finally:
        if xvfb.poll() is None:
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
