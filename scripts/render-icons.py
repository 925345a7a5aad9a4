#!/usr/bin/python3
"""Renders the app's icons (platform/gtk/data/quovan-hub.svg, and quovan-hub-offline.svg for the
hub out of reach) as the PNG sizes of the icon theme, into platform/gtk/data/icons/<size>/<name>.png.
Run it again whenever an SVG changes.

A desktop that asks for the window icon at one of these sizes then reads a PNG: the app never
loads the SVG renderer (librsvg) for it, which costs several MiB in a process that runs all day."""
import pathlib

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
data = pathlib.Path(__file__).resolve().parent.parent / "platform" / "gtk" / "data"
NAMES = ("quovan-hub", "quovan-hub-offline")
for name in NAMES:
    for size in SIZES:
        icon = GdkPixbuf.Pixbuf.new_from_file_at_size(str(data / f"{name}.svg"), size, size)
        folder = data / "icons" / str(size)
        folder.mkdir(parents=True, exist_ok=True)
        icon.savev(str(folder / f"{name}.png"), "png", [], [])
        print(folder / f"{name}.png")
