#!/usr/bin/python3
"""A large plain red window titled "other": the window of another program, for the tests that
check what stays above or comes to the front. GDK_BACKEND picks Wayland or X11, as for the app."""
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

window = Gtk.Window(title="other")
window.set_default_size(1400, 860)
box = Gtk.EventBox()
box.override_background_color(Gtk.StateFlags.NORMAL, Gdk.RGBA(0.9, 0.2, 0.2, 1))
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
window.present()
Gtk.main()
