#!/usr/bin/python3
"""A clipboard manager of the kind that takes every new clipboard text over: it reads the text
and offers it as its own, so that the program that set it no longer serves it (as clipboard
managers that keep the clipboard alive do). Prints "ready", then "took TEXT" for each text."""
import subprocess
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    ours = {"text": None}

    def received(_clipboard, text):
        if text is None or text == ours["text"]:
            return
        ours["text"] = text
        # xclip owns the clipboard from the server's current time: GTK's own set_text may name
        # an older time, which the server ignores while another program owns it.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True)
        print("took " + text, flush=True)

    def owner_changed(_clipboard, _event):
        clipboard.request_text(received)

    clipboard.connect("owner-change", owner_changed)
    GLib.timeout_add(200, lambda: print("ready", flush=True) and False)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
