#!/usr/bin/python3
"""Screenshots and pointer input on a headless mutter or KWin, through their D-Bus APIs.

usage: desktop-control.py mutter|kwin SOCKET

Serves one command per line on the Unix socket SOCKET, answers "ok" or "error <why>":
  shot FILE        a PNG of the whole screen
  move X Y         (mutter) the pointer to a point of the screen
  click X Y        (mutter) a left click there
  dclick X Y       (mutter) a left double click there
  active           (kwin) answers "ok CAPTION": the caption of KWin's active window, or its
                   program's name in brackets for one without a caption (a layer surface); "ok"
                   alone when no window is active
Writes SOCKET.ready once it serves. mutter: first gives every monitor the scale
QUOVAN_DESKTOP_SCALE (mutter has no option for it), side by side; then a remote-desktop session
with a screen cast of all monitors (cursor hidden), one PipeWire buffer per shot. KWin: ScreenShot2, allowed when KWin runs
with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1.
"""
import os
import socket
import subprocess
import sys
import time

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

bus = Gio.bus_get_sync(Gio.BusType.SESSION)
context = GLib.MainContext.default()


def call(dest, path, iface, method, args, rtype=None):
    return bus.call_sync(dest, path, iface, method, args,
                         GLib.VariantType(rtype) if rtype else None, 0, -1, None)


def pump(seconds):
    end = time.time() + seconds
    while time.time() < end:
        context.iteration(False)
        time.sleep(0.01)


def retried(what):
    # mutter's D-Bus names come a moment after the Wayland socket: retry for a while.
    end = time.time() + 20
    while True:
        try:
            return what()
        except GLib.Error:
            if time.time() > end:
                raise
            pump(0.2)


class Mutter:
    RD = "org.gnome.Mutter.RemoteDesktop"
    SC = "org.gnome.Mutter.ScreenCast"
    DC = "org.gnome.Mutter.DisplayConfig"

    def __init__(self):
        self.area = retried(self.lay_out_monitors)
        self.session = retried(lambda: call(self.RD, "/org/gnome/Mutter/RemoteDesktop", self.RD,
                                            "CreateSession", None, "(o)").unpack()[0])
        sid = bus.call_sync(self.RD, self.session, "org.freedesktop.DBus.Properties", "Get",
                            GLib.Variant("(ss)", (self.RD + ".Session", "SessionId")),
                            None, 0, -1, None).unpack()[0]
        cast = call(self.SC, "/org/gnome/Mutter/ScreenCast", self.SC, "CreateSession",
                    GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", sid)},)),
                    "(o)").unpack()[0]
        self.stream = call(self.SC, cast, self.SC + ".Session", "RecordArea",
                           GLib.Variant("(iiiia{sv})",
                                        (0, 0, self.area[0], self.area[1],
                                         {"cursor-mode": GLib.Variant("u", 0)})),
                           "(o)").unpack()[0]
        self.node = None

        def added(conn, sender, path, iface, signal, params, *rest):
            self.node = params.unpack()[0]

        bus.signal_subscribe(None, self.SC + ".Stream", "PipeWireStreamAdded", self.stream, None,
                             0, added)
        call(self.RD, self.session, self.RD + ".Session", "Start", None)
        end = time.time() + 10
        while self.node is None and time.time() < end:
            pump(0.02)
        if self.node is None:
            raise RuntimeError("no PipeWire stream from mutter")

    def lay_out_monitors(self):
        """The monitors side by side at the session's scale; answers the stage's size."""
        scale = float(os.environ.get("QUOVAN_DESKTOP_SCALE", "1"))
        serial, monitors, _, props = call(self.DC, "/org/gnome/Mutter/DisplayConfig", self.DC,
                                          "GetCurrentState", None).unpack()
        # In the physical layout mode (mutter's own, without the experimental fractional
        # scaling) monitors are laid out in device pixels; in the logical one, in logical pixels.
        physical = props.get("layout-mode", 2) == 2
        logical, x, height = [], 0, 0
        for m in monitors:
            connector, mode = m[0][0], m[1][0]
            logical.append((x, 0, scale, 0, not logical, [(connector, mode[0], {})]))
            step = mode[1] if physical else round(mode[1] / scale)
            x += step
            height = max(height, mode[2] if physical else round(mode[2] / scale))
        call(self.DC, "/org/gnome/Mutter/DisplayConfig", self.DC, "ApplyMonitorsConfig",
             GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})", (serial, 1, logical, {})))
        return x, height

    def shot(self, path):
        out = subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", "path=%d" % self.node,
                              "num-buffers=1", "!", "videoconvert", "!", "pngenc", "compression-level=1", "!",
                              "filesink", "location=" + path],
                             timeout=20, capture_output=True, text=True)
        if out.returncode != 0 or not os.path.exists(path):
            raise RuntimeError("gst-launch failed: " + out.stderr.strip())

    def motion(self, x, y):
        call(self.RD, self.session, self.RD + ".Session", "NotifyPointerMotionAbsolute",
             GLib.Variant("(sdd)", (self.stream, float(x), float(y))))
        pump(0.05)

    def button(self, down):
        call(self.RD, self.session, self.RD + ".Session", "NotifyPointerButton",
             GLib.Variant("(ib)", (0x110, down)))  # BTN_LEFT

    def click(self, x, y, times):
        self.motion(x, y)
        for _ in range(times):
            self.button(True)
            pump(0.04)
            self.button(False)
            pump(0.08)


class KWin:
    IFACE = "app.quovan.DesktopControl"
    NODE = Gio.DBusNodeInfo.new_for_xml(
        '<node><interface name="%s"><method name="Active"><arg type="s" direction="in"/>'
        '</method></interface></node>' % IFACE)

    def __init__(self):
        self.scripts = 0
        self.answer = None
        bus.register_object("/app/quovan/DesktopControl", self.NODE.interfaces[0], self.called,
                            None, None)

    def called(self, conn, sender, path, iface, method, params, invocation):
        self.answer = params.unpack()[0]
        invocation.return_value(None)

    def active(self):
        """KWin's active window, as its scripting API sees it: a script calls back over D-Bus."""
        self.scripts += 1
        plugin = "quovan-control-%d-%d" % (os.getpid(), self.scripts)
        path = "/tmp/%s.js" % plugin
        with open(path, "w") as script:
            script.write('const c = workspace.activeClient;\n'
                         'callDBus("%s", "/app/quovan/DesktopControl", "%s", "Active", '
                         'c ? (c.caption || ("[" + c.resourceName + "]")) : "");\n' % (bus.get_unique_name(), self.IFACE))
        try:
            self.answer = None
            call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                 GLib.Variant("(ss)", (path, plugin)))
            call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start", None)
            end = time.time() + 10
            while self.answer is None and time.time() < end:
                pump(0.02)
            call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                 GLib.Variant("(s)", (plugin,)))
        finally:
            os.unlink(path)
        if self.answer is None:
            raise RuntimeError("KWin's script did not answer")
        return self.answer

    def shot(self, path):
        r, w = os.pipe()
        fds = Gio.UnixFDList.new()
        index = fds.append(w)
        res, _ = bus.call_with_unix_fd_list_sync(
            "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
            "CaptureWorkspace",
            GLib.Variant("(a{sv}h)", ({"native-resolution": GLib.Variant("b", True)}, index)),
            GLib.VariantType("(a{sv})"), 0, -1, fds, None)
        os.close(w)
        for fd in fds.steal_fds():
            os.close(fd)
        info = res.unpack()[0]
        chunks = []
        while True:
            chunk = os.read(r, 1 << 20)
            if not chunk:
                break
            chunks.append(chunk)
        os.close(r)
        width, height, stride = info["width"], info["height"], info["stride"]
        pixels = bytearray(b"".join(chunks)[:stride * height])
        # QImage's 32-bit formats hold B, G, R, A in memory: swap to R, G, B, A.
        pixels[0::4], pixels[2::4] = pixels[2::4], pixels[0::4]
        pixbuf = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(pixels)),
                                                 GdkPixbuf.Colorspace.RGB, True, 8,
                                                 width, height, stride)
        pixbuf.savev(path, "png", ["compression"], ["1"])

    def click(self, x, y, times):
        raise RuntimeError("no pointer input on KWin")

    def motion(self, x, y):
        raise RuntimeError("no pointer input on KWin")


def main():
    desktop, path = sys.argv[1], sys.argv[2]
    target = Mutter() if desktop == "mutter" else KWin()
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    os.chmod(path, 0o666)
    server.listen(8)
    with open(path + ".ready", "w") as ready:
        ready.write("ok\n")
    while True:
        conn, _ = server.accept()
        with conn, conn.makefile("rw") as stream:
            for line in stream:
                words = line.split()
                if not words:
                    continue
                try:
                    pump(0)
                    if words[0] == "shot":
                        target.shot(words[1])
                    elif words[0] == "move":
                        target.motion(words[1], words[2])
                    elif words[0] in ("click", "dclick"):
                        target.click(words[1], words[2], 2 if words[0] == "dclick" else 1)
                    elif words[0] == "active" and isinstance(target, KWin):
                        stream.write(("ok " + target.active()).rstrip() + "\n")
                        stream.flush()
                        continue
                    else:
                        raise RuntimeError("unknown command")
                    stream.write("ok\n")
                except Exception as e:  # answer and serve on
                    stream.write("error %s\n" % str(e).replace("\n", " "))
                stream.flush()


if __name__ == "__main__":
    main()
