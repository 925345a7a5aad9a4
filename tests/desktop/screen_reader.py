#!/usr/bin/python3
"""What a screen reader finds of the app on the accessibility bus (AT-SPI, through pyatspi), and
what it hears as the keyboard moves. Started by the desktop tests with the app's pid; every
command prints one JSON object on standard output.

  screen_reader.py PID tree            the app's tree: role, name, description, states, text,
                                       relations, extents and owning process of every object
  screen_reader.py PID menu            opens the menu with F10 and walks every item with the
                                       arrow keys, as a user who cannot see it would, then Escape
  screen_reader.py PID choose ITEM...  opens the menu with F10 and goes down the path of item
                                       names with the arrow keys; Enter on the last one
  screen_reader.py PID tab-to NAME     presses Tab until the object named NAME has the focus

Keys go to the focused window through xdotool. Every wait polls against a deadline.
"""

import json
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

MENU_ITEM_ROLES = {
    pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_CHECK_MENU_ITEM,
    pyatspi.ROLE_RADIO_MENU_ITEM,
    pyatspi.ROLE_MENU,
}
MAX_DEPTH = 40
TEXT_LIMIT = 300


def role_of(acc):
    """The role's name as AT-SPI 2.46 spells it ("push button"): later releases renamed some
    ("button"), so it is read off the role's constant, which keeps its name."""
    role = str(acc.getRole())
    if role.startswith("ROLE_"):
        return role[len("ROLE_"):].lower().replace("_", " ")
    return acc.getRoleName()


def pump():
    """Delivers the bus's pending events, which keep pyatspi's cache true."""
    context = GLib.MainContext.default()
    for _ in range(200):
        if not context.iteration(False):
            break


def wait_for(find, limit, accept=lambda found: found is not None):
    """Polls `find` until `accept` takes what it answers; answers that, or None when the time is
    up."""
    deadline = time.monotonic() + limit
    while True:
        pump()
        found = find()
        if accept(found):
            return found
        if time.monotonic() > deadline:
            return None
        time.sleep(0.05)


def press(key):
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        try:
            if app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def children(acc):
    found = []
    try:
        count = acc.childCount
    except GLib.Error:
        return found
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except GLib.Error:
            continue
        if child is not None:
            found.append(child)
    return found


def states(acc):
    try:
        return sorted(pyatspi.stateToString(s) for s in acc.getState().getStates())
    except GLib.Error:
        return []


def has_state(acc, state):
    try:
        return acc.getState().contains(state)
    except GLib.Error:
        return False


def text_of(acc):
    try:
        text = acc.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, min(text.characterCount, TEXT_LIMIT))


def extents_of(acc):
    try:
        box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return None
    return {"x": box.x, "y": box.y, "width": box.width, "height": box.height}


def relations_of(acc):
    found = {}
    try:
        relations = acc.getRelationSet()
    except GLib.Error:
        return found
    for relation in relations:
        kind = pyatspi.relationToString(relation.getRelationType())
        targets = []
        for i in range(relation.getNTargets()):
            target = relation.getTarget(i)
            targets.append(target.name or text_of(target) or "")
        found[kind] = targets
    return found


def node(acc, depth=0):
    """The object as a screen reader reads it, with its subtree."""
    entry = {
        "role": role_of(acc),
        "name": acc.name or "",
        "description": acc.description or "",
        "states": states(acc),
    }
    text = text_of(acc)
    if text:
        entry["text"] = text
    relations = relations_of(acc)
    if relations:
        entry["relations"] = relations
    if acc.getRole() in (pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_PUSH_BUTTON,
                         pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_FRAME):
        entry["extents"] = extents_of(acc)
        try:
            entry["pid"] = acc.get_process_id()
        except GLib.Error:
            pass
    if depth < MAX_DEPTH:
        kids = [node(child, depth + 1) for child in children(acc)]
        if kids:
            entry["children"] = kids
    return entry


def descendants(acc, keep, depth=0):
    if keep(acc):
        yield acc
    if depth < MAX_DEPTH:
        for child in children(acc):
            yield from descendants(child, keep, depth + 1)


def frames(app):
    return [f for f in children(app) if f.getRole() == pyatspi.ROLE_FRAME]


def menu_button(app):
    """The button that carries the menu: the one whose children are menu items."""
    for frame in frames(app):
        for acc in descendants(frame, lambda a: a.getRole() in (pyatspi.ROLE_TOGGLE_BUTTON,
                                                                 pyatspi.ROLE_PUSH_BUTTON)):
            if any(c.getRole() in MENU_ITEM_ROLES for c in children(acc)):
                return acc
    return None


def frame_summary(frame):
    if frame is None:
        return None
    try:
        return {"name": frame.name or "", "states": states(frame)}
    except GLib.Error:
        return None  # the app has ended


def selected_path(button):
    """The chain of selected items from the menu's top down to the one the keys are on."""
    path = []
    level = button
    while level is not None:
        chosen = None
        for child in children(level):
            if child.getRole() in MENU_ITEM_ROLES and has_state(child, pyatspi.STATE_SELECTED):
                chosen = child
                break
        if chosen is None:
            break
        path.append(chosen)
        level = chosen if chosen.getRole() == pyatspi.ROLE_MENU else None
    return path


def describe(acc):
    return {"role": role_of(acc), "name": acc.name or ""}


class Keys:
    """Moves through the open menu and tells where the keys are, as a screen reader hears it."""

    def __init__(self, button):
        self.button = button
        self.heard = []

    def where(self):
        return tuple(a.name or "" for a in selected_path(self.button))

    def current(self):
        path = selected_path(self.button)
        return path[-1] if path else None

    def step(self, key, until, limit=5.0):
        """Presses `key` and waits until `until(place)` holds for the place the keys are on."""
        press(key)
        place = wait_for(self.where, limit, until)
        if place:
            self.heard.append(" > ".join(place))
        return place

    def open(self):
        return self.step("F10", lambda p: len(p) == 1)

    def walk(self, depth):
        """The items of the level the keys are on, in the order Down reaches them."""
        items = []
        first = self.where()
        place = first
        for _ in range(100):
            item = self.current()
            entry = describe(item)
            if item.getRole() == pyatspi.ROLE_MENU:
                inside = self.step("Right", lambda p: len(p) == depth + 1)
                if inside is not None:
                    entry["children"] = self.walk(depth + 1)
                    self.step("Left", lambda p: p == place)
                else:
                    entry["children"] = None  # Right did not open it
            items.append(entry)
            moved = self.step("Down", lambda p, before=place: len(p) == depth and p != before)
            if moved is None or moved == first:
                break
            place = moved
        return items


def command_tree(app, _args):
    return {"app": node(app)}


def command_menu(app, _args):
    button = menu_button(app)
    if button is None:
        return {"opened": False, "error": "no menu button"}
    keys = Keys(button)
    if keys.open() is None:
        return {"opened": False}
    items = keys.walk(1)
    press("Escape")
    closed = wait_for(keys.where, 5.0, lambda p: not p) is not None
    return {"opened": True, "items": items, "closed": closed, "heard": keys.heard}


def command_choose(app, path):
    button = menu_button(app)
    frame = frames(app)[0] if frames(app) else None
    if button is None:
        return {"done": False, "error": "no menu button"}
    keys = Keys(button)
    if keys.open() is None:
        return {"done": False, "error": "F10 opened no menu"}
    for depth, name in enumerate(path, start=1):
        for _ in range(50):
            if len(keys.where()) == depth and keys.where()[-1] == name:
                break
            before = keys.where()
            if keys.step("Down", lambda p, b=before: p != b) is None:
                break
        else:
            return {"done": False, "error": "never reached " + name, "heard": keys.heard}
        if len(keys.where()) != depth or keys.where()[-1] != name:
            return {"done": False, "error": "never reached " + name, "heard": keys.heard}
        if depth < len(path):
            if keys.step("Right", lambda p, d=depth: len(p) == d + 1) is None:
                return {"done": False, "error": name + " opened no submenu", "heard": keys.heard}
    press("Return")
    closed = wait_for(keys.where, 5.0, lambda p: not p) is not None
    # The window the menu belonged to, as it is once the item has acted (it may be hidden now).
    time.sleep(0.5)
    pump()
    return {"done": closed, "heard": keys.heard, "frame": frame_summary(frame)}


def focused_in(app):
    """The deepest object that has the focus, in the app's tree and the page's."""
    found = None
    for frame in frames(app):
        for acc in descendants(frame, lambda a: has_state(a, pyatspi.STATE_FOCUSED)):
            found = acc
    return found


def command_tab_to(app, args):
    """Each stop of the focus is heard as the object that has it; null where none says it has it
    (the page's view before the page gives an element the focus)."""
    name = args[0]
    heard = []
    focused = focused_in(app)
    for _ in range(12):
        before = describe(focused) if focused is not None else None
        press("Tab")
        wait_for(lambda: focused_in(app), 3.0,
                 lambda f, b=before: (describe(f) if f is not None else None) != b)
        # Settled: the focus may pass through nothing on its way from one object to the next.
        time.sleep(0.3)
        pump()
        focused = focused_in(app)
        heard.append(describe(focused) if focused is not None else None)
        if focused is not None and focused.name == name:
            entry = node(focused)
            entry.pop("children", None)
            return {"reached": True, "heard": heard, "focused": entry}
    return {"reached": False, "heard": heard}


COMMANDS = {
    "tree": command_tree,
    "menu": command_menu,
    "choose": command_choose,
    "tab-to": command_tab_to,
}


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in COMMANDS:
        print(__doc__, file=sys.stderr)
        return 2
    pid = int(sys.argv[1])
    app = wait_for(lambda: find_app(pid), 20.0)
    if app is None:
        print(json.dumps({"error": "the app is not on the accessibility bus"}))
        return 1
    print(json.dumps(COMMANDS[sys.argv[2]](app, sys.argv[3:])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
