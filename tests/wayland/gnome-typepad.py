#!/usr/bin/python3
"""A GTK window for the GNOME tests: a block of one known colour to record
(COLOUR, default pure green) above a text entry that prints its text on every
change ("text=..."), and "focus-in"/"focus-out" when the window gains or loses
the keyboard, so a test sees exactly where typed keys went.

  gnome-typepad.py [WIDTH HEIGHT [RRGGBB]]
"""
import sys
import gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk  # noqa: E402

width = int(sys.argv[1]) if len(sys.argv) > 1 else 600
height = int(sys.argv[2]) if len(sys.argv) > 2 else 360
colour = sys.argv[3] if len(sys.argv) > 3 else '00c000'


def say(*words):
    print(*words, flush=True)


window = Gtk.Window(title='typepad')
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
block = Gtk.EventBox()
block.set_name('block')
block.set_size_request(width, height)
style = Gtk.CssProvider()
style.load_from_data(('#block { background-color: #%s; }' % colour).encode())
Gtk.StyleContext.add_provider_for_screen(window.get_screen(), style, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
entry = Gtk.Entry()
box.pack_start(block, True, True, 0)
box.pack_start(entry, False, False, 0)
window.add(box)
entry.connect('changed', lambda e: say('text=%s' % e.get_text()))
window.connect('focus-in-event', lambda *a: say('focus-in'))
window.connect('focus-out-event', lambda *a: say('focus-out'))
window.connect('destroy', Gtk.main_quit)
window.show_all()
Gtk.main()
