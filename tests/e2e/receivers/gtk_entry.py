#!/usr/bin/python3
"""A GTK entry that prints each line it receives (ended by Enter) to standard output.

Under the entry it keeps every line received in view, the newest on top, so that a screenshot
shows the card that just arrived (the entry itself is empty again after each Enter).

With --read-only the entry takes no paste (it never fetches the clipboard), yet prints a line for
each Enter, and "^V" for each Ctrl+V that reached it: an application in front that does not take
the card. With --fetch-twice it fetches the
clipboard's text a second time at each paste, in another format, as browsers and office programs
fetch a text and its richer forms."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    window = Gtk.Window(title="receiver gtk")
    # Above the program's window, which an operator (and a test) clicks.
    window.set_default_size(560, 170)
    window.move(400, 100)
    entry = Gtk.Entry(editable="--read-only" not in sys.argv[1:])
    received_list = Gtk.ListBox(selection_mode=Gtk.SelectionMode.NONE, can_focus=False)
    scrolled = Gtk.ScrolledWindow(can_focus=False, vexpand=True)
    scrolled.add(received_list)
    column = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
    column.pack_start(entry, False, False, 0)
    column.pack_start(scrolled, True, True, 0)
    window.add(column)

    def received(widget):
        text = widget.get_text()
        print(text, flush=True)
        widget.set_text("")
        number = len(received_list.get_children()) + 1
        line = Gtk.Label(label=f"{number}: {text}", xalign=0, wrap=True, selectable=False)
        line.set_line_wrap_mode(2)  # PANGO_WRAP_WORD_CHAR: a card text has few spaces
        received_list.insert(line, 0)
        line.show()

    entry.connect("activate", received)
    if "--read-only" in sys.argv[1:]:
        # The paste the key binding asks for, which a read-only entry refuses.
        entry.connect("paste-clipboard", lambda _: print("^V", flush=True))
    if "--fetch-twice" in sys.argv[1:]:
        clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
        # Another format than the paste's: GTK would answer a second ask for the same from the
        # transfer already under way.
        plain = Gdk.Atom.intern("text/plain", False)
        entry.connect("paste-clipboard",
                      lambda _: clipboard.request_contents(plain, lambda *_: None))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    entry.grab_focus()
    GLib.timeout_add(200, lambda: print("ready", flush=True) and False)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
