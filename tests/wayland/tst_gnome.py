#!/usr/bin/python3
"""The real program in a real GNOME session (run inside with-gnome.sh), used
as a user would: input through mutter, the portal's real dialog, the
clipboard read back by other clients, the recording decoded."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gnome_support import (PROGRAM, TypePad, Program, UploadService, accessible, decodedFrame,  # noqa: E402
                           desk, findImage, near, pictureColour, pixel, recording, waitFor, writeSettings)
import gi  # noqa: E402
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

BUTTONS = os.path.join(os.environ.get('VIDLARK_SOURCE_DIR', ''), 'resources', 'Resources', 'Buttons')
# The overlay dims the frozen screen to half.
DIMMED_GREEN = (0, 96, 0)
# How long the test records, in seconds.
RECORD_S = 2.5


class GnomeSession(unittest.TestCase):
    def setUp(self):
        self.service = UploadService()
        writeSettings({'Service URL': self.service.address()})
        self.pad = TypePad()
        self.program = Program()
        # The program's first window (the record button) takes the keyboard
        # when it appears, as any new window does on GNOME.
        time.sleep(2)
        self.pad.clickEntry()
        time.sleep(0.5)

    def tearDown(self):
        self.program.close()
        self.pad.close()
        self.service.shutdown()

    def type(self, text):
        desk('type', text)
        time.sleep(0.5)

    def recordArea(self):
        """Opens the overlay with the toggle, draws an area inside the pad's
        green block, records it through the context menu and stops it with
        the toggle; returns once the finished panel is on the screen."""
        x, y, w, h = self.pad.block
        cx, cy = x + w // 2, y + h // 2
        desk('move', cx, cy)
        self.program.toggle()
        waitFor('the overlay', lambda: near(pixel(cx + 30, cy + 30), DIMMED_GREEN, 30))
        # The frozen picture shows no pointer: the live one moves away, and
        # where it was is only the dimmed block.
        desk('move', x + 10, cy)
        time.sleep(0.5)
        self.assertEqual(self.pointerPixels(cx, cy, DIMMED_GREEN), 0, 'a pointer is frozen into the overlay')
        self.area = (x + 40, y + 40, w - 80, h - 80)
        desk('drag', x + 40, y + 40, x + w - 40, y + h - 40)
        time.sleep(0.5)
        desk('click', x + w // 2, y + h // 2, 'right')
        time.sleep(0.8)
        desk('key', 'Down')
        desk('key', 'Return')
        time.sleep(1.5)
        self.type('b')
        time.sleep(RECORD_S)
        self.program.toggle()
        desk('move', 1, 400)
        waitFor('the finished panel', lambda: findImage(os.path.join(BUTTONS, 'upload.png')) is not None)

    def pointerPixels(self, x, y, background):
        """How many pixels of the screen differ from `background` where a
        pointer with its hot spot at x, y would be drawn (an arrow is about
        12x20 pixels down and right of it)."""
        from gnome_support import shot
        from gi.repository import GdkPixbuf
        path = os.path.join(os.environ['TMPDIR'], 'pointer.png')
        shot(path)
        picture = GdkPixbuf.Pixbuf.new_from_file(path)
        return sum(1 for py in range(y, y + 20) for px in range(x, x + 12)
                   if not near(pictureColour(picture, px, py), background, 30))

    def clickButton(self, image):
        where = findImage(os.path.join(BUTTONS, image))
        self.assertIsNotNone(where, image + ' is not on the screen')
        desk('click', *where)
        desk('move', 1, 400)

    def test_recording_keeps_the_keyboard_and_shows_only_the_screen(self):
        self.type('a')
        self.recordArea()
        # The finished panel is a new window, and GNOME gives every new
        # window the keyboard; closing it gives the keyboard back.
        self.clickButton('close.png')
        time.sleep(1.5)
        self.type('d')
        self.assertEqual(self.pad.text(), 'abd', '\n'.join(self.pad.output.lines))

        path = recording()
        self.assertIsNotNone(path)
        first = decodedFrame(path, 0, os.path.join(os.environ['TMPDIR'], 'first.png'))
        w, h = first.get_width(), first.get_height()
        # Where the overlay drew: its frame and handles along the edges, and
        # the context menu right of and below the centre (the pointer itself
        # is at the centre, drawn as the user saw it).
        for px, py in [(3, 3), (w // 2, 3), (w - 4, 3), (3, h - 4), (w - 4, h - 4), (w // 2 + 60, h // 2 + 40)]:
            colour = pictureColour(first, px, py)
            self.assertTrue(near(colour, TypePad.GREEN, 30), 'the first frame shows %s at %d,%d' % (colour, px, py))
        # The pointer is in the video where the user had it (at the centre,
        # where the menu was opened).
        drawn = sum(1 for py in range(h // 2, h // 2 + 20) for px in range(w // 2, w // 2 + 12)
                    if not near(pictureColour(first, px, py), TypePad.GREEN, 30))
        self.assertGreater(drawn, 10, 'no pointer in the first frame')

    def test_an_uploaded_link_is_on_the_clipboard_when_the_popup_says_so(self):
        self.recordArea()
        # The user's application has the keyboard when the answer comes.
        self.clickButton('upload.png')
        time.sleep(0.3)
        self.pad.clickEntry()
        link = self.service.address() + '/v/test1'
        copied = accessible('vidlark', Atspi.Role.LABEL, 'Video link copied to clipboard')
        self.assertIsNotNone(copied)
        for reader in (['wl-paste', '--no-newline'],
                       ['/usr/bin/python3', os.path.join(os.path.dirname(__file__), 'gnome-clipread.py')]):
            out = subprocess.run(reader, capture_output=True, text=True, timeout=30)
            self.assertEqual(out.stdout.strip(), link, '%s: %s' % (reader[0], out.stderr))


class GnomeWithoutTray(unittest.TestCase):
    """GNOME has no tray: the program's entries must be reachable from a
    window the launcher opens, whatever the record button's setting."""

    def mainWindowShown(self):
        return accessible('vidlark', Atspi.Role.PUSH_BUTTON, 'Record video') is not None

    def test_the_launcher_and_a_second_start_show_the_main_window(self):
        for showButton in ('true', 'false'):
            with self.subTest(showButton=showButton):
                writeSettings({'first': 'false', 'Show snap button': showButton})
                program = Program()
                try:
                    self.assertTrue(self.mainWindowShown())
                    second = subprocess.run([PROGRAM], capture_output=True, timeout=30)
                    self.assertEqual(second.returncode, 1)
                    self.assertTrue(self.mainWindowShown())
                finally:
                    program.close()


class GnomeCommandLine(unittest.TestCase):
    """vidlark-rec records through the real portal of the session."""
    REC = os.environ.get('VIDLARK_REC', '')

    def test_records_the_area_through_the_portal(self):
        pad = TypePad()
        try:
            x, y, w, h = pad.block
            path = os.path.join(os.environ['TMPDIR'], 'rec.mp4')
            rect = '%d,%d,%d,%d' % (x + 40, y + 40, 320, 200)
            out = subprocess.run([self.REC, '--rect', rect, '--seconds', '2', path],
                                 capture_output=True, text=True, timeout=120)
            self.assertEqual(out.returncode, 0, out.stderr)
            picture = decodedFrame(path, 5, os.path.join(os.environ['TMPDIR'], 'rec.png'))
            self.assertEqual((picture.get_width(), picture.get_height()), (320, 200))
            for px, py in [(3, 3), (316, 196), (160, 100)]:
                colour = pictureColour(picture, px, py)
                self.assertTrue(near(colour, TypePad.GREEN, 30), '%s at %d,%d' % (colour, px, py))
        finally:
            pad.close()


if __name__ == '__main__':
    unittest.main(verbosity=2)
