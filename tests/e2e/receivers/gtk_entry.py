#!/usr/bin/python3
"""A GTK entry that prints each line it receives (ended by Enter) to standard output."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    window = Gtk.Window(title="receiver gtk")
    window.set_default_size(400, 60)
    window.move(400, 100)
    entry = Gtk.Entry()
    window.add(entry)

    def received(widget):
        print(widget.get_text(), flush=True)
        widget.set_text("")

    entry.connect("activate", received)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    GLib.timeout_add(200, lambda: print("ready", flush=True) and False)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
