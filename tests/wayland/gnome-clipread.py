#!/usr/bin/python3
"""Prints the clipboard's text as a GTK application reads it: GNOME hands the
clipboard only to the client with the keyboard, so the window waits for the
focus first (or 4 s), then prints the text and quits."""
import gi
gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

# After the focus arrives, the compositor sends the selection within a frame
# or two; 300 ms is plenty.
SETTLE_MS = 300
GIVE_UP_MS = 4000
done = []


def report():
    if done:
        return False
    done.append(True)
    text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
    print(text or '', flush=True)
    Gtk.main_quit()
    return False


window = Gtk.Window(title='clipread')
window.set_default_size(300, 100)
window.add(Gtk.Label(label='reading the clipboard'))
window.connect('focus-in-event', lambda *a: GLib.timeout_add(SETTLE_MS, report))
GLib.timeout_add(GIVE_UP_MS, report)
window.show_all()
Gtk.main()
