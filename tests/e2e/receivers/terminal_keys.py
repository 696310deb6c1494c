#!/usr/bin/python3
"""Run inside a terminal (foot, xterm): notes every byte the terminal sends, one line each, in
the file named by the first argument, and "ready" first, once its input is raw.

A terminal pastes with Ctrl+Shift+V; a plain Ctrl+V reaches the program as the byte 16 (^V) and
takes nothing from the clipboard, so a test sees here whether the keys came and whether an Enter
(13) followed them."""
import os
import sys
import termios
import tty


def main():
    log = open(sys.argv[1], "a", buffering=1)
    tty.setraw(sys.stdin.fileno(), termios.TCSANOW)
    log.write("ready\n")
    while True:
        data = os.read(sys.stdin.fileno(), 64)
        if not data:
            return 0
        for byte in data:
            log.write(f"{byte}\n")


if __name__ == "__main__":
    sys.exit(main())
