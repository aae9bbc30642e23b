#!/usr/bin/python3
"""Answers the GNOME portal's "Screen Share" dialog as a user would: selects
the first monitor and presses "Share". GTK 4 shows the dialog on the
accessibility bus (its list of monitors offers selection, the button a
"click" action), so no coordinates are guessed. Runs until killed.
"""
import time
import warnings

warnings.filterwarnings('ignore')
import gi  # noqa: E402
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

# How often the portal's windows are looked at, in seconds.
POLL_S = 0.3
PORTAL_APP = 'xdg-desktop-portal-gnome'
DIALOG_TITLES = ('Screen Share', 'Remote Desktop')


def log(*words):
    print(time.strftime('%T'), *words, flush=True)


def walk(node, depth=0):
    yield node
    if depth >= 25:
        return
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def has(node, stateType):
    return node.get_state_set().contains(stateType)


def dialogs():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() != PORTAL_APP:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is not None and window.get_name() in DIALOG_TITLES:
                yield window


def answer(window):
    nodes = list(walk(window))
    lists = [n for n in nodes if n.get_role() == Atspi.Role.LIST and n.get_selection_iface()]
    shares = [n for n in nodes if n.get_role() == Atspi.Role.PUSH_BUTTON and 'Share' in (n.get_name() or '')]
    if not lists or not shares:
        return False
    for candidates in lists:
        if not has(candidates, Atspi.StateType.VISIBLE):
            continue
        selection = candidates.get_selection_iface()
        if selection.get_n_selected_children() == 0 and candidates.get_child_count() > 0:
            selection.select_child(0)
        break
    share = shares[0]
    for _ in range(20):
        if has(share, Atspi.StateType.SENSITIVE):
            break
        time.sleep(0.1)
    else:
        log('"Share" never became clickable')
        return False
    action = share.get_action_iface()
    for k in range(action.get_n_actions()):
        if action.get_action_name(k) == 'click':
            log('pressing', repr(share.get_name()))
            action.do_action(k)
            return True
    return False


Atspi.init()
while True:
    try:
        for window in dialogs():
            if has(window, Atspi.StateType.VISIBLE) or has(window, Atspi.StateType.SHOWING):
                if answer(window):
                    time.sleep(1.0)
    except Exception as e:
        log('error', type(e).__name__, e)
    time.sleep(POLL_S)
