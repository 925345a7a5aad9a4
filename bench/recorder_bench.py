#!/usr/bin/env python3
"""How many of the hub's recordings keep their whole length.

Starts the app (the test program of a build tree: it can be pointed at the local test hub and
given WebKit's stand-in microphone) on tests/hub/pages/web/recorder.html, which records
`new MediaRecorder(stream)` with the engine's default format, start() and stop() after the given
seconds, COUNT times one after another, and sends each recording whole to the hub. Each file is
then decoded with GStreamer (gst-launch-1.0, to raw 48 kHz mono samples) and its decoded length
compared with the time the page let pass between start() and stop(): a recording is whole when
the two differ by at most 0.1 s.

Each page first makes one recording more, reported apart and not counted: the first recorder of a
page's process starts late (the engine sets up its GStreamer pipeline and loads the plugins
then), which has nothing to do with how a recording ends and would otherwise count once per app.

With --shards K, K apps record at once (each with its own hub, X server and session bus), COUNT
split between them: run it both ways on a short series to see that it does not change the
outcome before trusting it for a long one.

    scripts/with-display.sh is not needed: each app gets its own Xvfb.
    bench/recorder_bench.py --count 100 --seconds 1 [--shards 4] [--program build/ci/quovan-hub-test]
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
SERVER = SOURCE / "tests" / "hub" / "server.py"
TOLERANCE = 0.1


def decoded_seconds(path):
    """The length of `path` as GStreamer decodes it, in seconds (0 when nothing decodes)."""
    pipeline = ["gst-launch-1.0", "-q", "filesrc", f"location={path}", "!", "decodebin", "!",
                "audioconvert", "!", "audioresample", "!",
                "audio/x-raw,format=S16LE,channels=1,rate=48000", "!", "fdsink", "fd=1"]
    try:
        out = subprocess.run(pipeline, capture_output=True, timeout=120).stdout
    except subprocess.TimeoutExpired:
        return 0.0
    return len(out) / (2 * 48000)


class Shard:
    def __init__(self, root, index, program, count, seconds):
        self.folder = root / f"shard-{index}"
        self.home = self.folder / "home"
        (self.home / "config").mkdir(parents=True)
        (self.home / "Downloads").mkdir()
        self.runtime = Path(tempfile.mkdtemp(prefix="quovan-runtime."))
        self.runtime.chmod(0o700)
        self.log = self.folder / "hub.log"
        self.count = count
        self.seconds = seconds
        self.index = index
        self.hub = subprocess.Popen([sys.executable, str(SERVER), "--log", str(self.log)],
                                    stdout=subprocess.PIPE, text=True)
        port = self.hub.stdout.readline().split()[1]
        url = (f"http://127.0.0.1:{port}/web/recorder.html?count={count + 1}&seconds={seconds}"
               f"&prefix=s{index}")
        env = dict(os.environ, HOME=str(self.home), XDG_DATA_HOME=str(self.home / "data"),
                   XDG_STATE_HOME=str(self.home / "state"), XDG_CACHE_HOME=str(self.home / "cache"),
                   XDG_CONFIG_HOME=str(self.home / "config"), XDG_RUNTIME_DIR=str(self.runtime),
                   QUOVAN_TEST_HUB=url, QUOVAN_TEST_MOCK_CAPTURE="1", NO_AT_BRIDGE="1",
                   GDK_BACKEND="x11")
        env.pop("DISPLAY", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.out = open(self.folder / "app.out", "w")
        self.app = subprocess.Popen(
            ["dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
             str(program)], env=env, stdout=self.out, stderr=subprocess.STDOUT,
            start_new_session=True)
        self.started = time.monotonic()

    def events(self):
        if not self.log.exists():
            return []
        records = []
        for line in self.log.read_text(encoding="utf-8").splitlines():
            record = json.loads(line)
            if record.get("kind") == "event":
                records.append(record["event"])
        return records

    def done(self):
        return (any(e.startswith("recorder-done") or e.startswith("recorder-refused")
                    for e in self.events()) or len(self.results()[0]) >= self.count)

    def stop(self):
        for process in (self.app,):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        self.hub.terminate()
        self.hub.wait()
        self.out.close()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def results(self, decode=False):
        """The recordings the page reported, as (file, asked seconds, decoded seconds, bytes): those
        counted, the first of each load apart, and how many times the page was loaded."""
        counted, firsts, loads = [], [], 0
        for event in self.events():
            if event.startswith("recorder-loaded"):
                loads += 1
                continue
            parts = event.split("-", 5)
            if parts[0] != "recording" or len(parts) < 6 or not parts[2].isdigit():
                continue
            n, size, ms, name = int(parts[1]), int(parts[2]), int(parts[3]), parts[4]
            path = self.folder / "recordings" / name
            decoded = decoded_seconds(path) if decode and size > 0 and path.exists() else 0.0
            row = (name, ms / 1000, decoded, size)
            if n == 0:
                firsts.append(row)
            elif len(counted) < self.count:
                counted.append(row)
        return counted, firsts, loads


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=str(SOURCE / "build" / "ci" / "quovan-hub-test"))
    parser.add_argument("--count", type=int, default=10)
    parser.add_argument("--seconds", type=float, default=1)
    parser.add_argument("--shards", type=int, default=1)
    parser.add_argument("--keep", help="a folder to keep the recordings and logs in")
    args = parser.parse_args()

    root = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="recorder-bench."))
    root.mkdir(parents=True, exist_ok=True)
    counts = [args.count // args.shards + (1 if i < args.count % args.shards else 0)
              for i in range(args.shards)]
    shards = []
    for index, count in enumerate(counts):
        shards.append(Shard(root, index, Path(args.program).resolve(), count, args.seconds))
        time.sleep(2)  # xvfb-run -a picks a free display: one at a time
    limit = max(counts) * (args.seconds + 20) + 180
    begun = shards[0].started
    while not all(s.done() for s in shards) and time.monotonic() - begun < limit:
        time.sleep(1)
    for shard in shards:
        shard.stop()

    rows, firsts, loads = [], [], 0
    for shard in shards:
        counted, first, loaded = shard.results(decode=True)
        rows += counted
        firsts += first
        loads += loaded
    whole = [r for r in rows if abs(r[2] - r[1]) <= TOLERANCE]
    empty = [r for r in rows if r[2] == 0]
    short = [r for r in rows if 0 < r[2] < r[1] - TOLERANCE]
    long = [r for r in rows if r[2] > r[1] + TOLERANCE]
    gaps = [r[2] - r[1] for r in rows]
    print(f"program: {args.program}")
    print(f"recordings of {args.seconds:g} s: {args.count} asked, {len(rows)} made, "
          f"{args.shards} app(s) at once, {time.monotonic() - begun:.0f} s")
    print(f"whole (decoded length within {TOLERANCE} s of start() to stop()): "
          f"{len(whole)} of {args.count}")
    print(f"nothing decodes (header only): {len(empty)}; short by more than {TOLERANCE} s: "
          f"{len(short)}; longer by more than {TOLERANCE} s: {len(long)}")
    if gaps:
        print(f"decoded minus asked, seconds: min {min(gaps):+.3f}, median "
              f"{statistics.median(gaps):+.3f}, max {max(gaps):+.3f}")
    if loads > len(shards):
        print(f"the page was loaded again {loads - len(shards)} time(s) (the app reloaded it): "
              "the recording then under way was lost with the page, not counted")
    for name, asked, decoded, size in rows:
        if abs(decoded - asked) > TOLERANCE:
            print(f"  {name}: {size} bytes, {decoded:.3f} s decoded of {asked:.3f} s")
    for name, asked, decoded, size in firsts:
        print(f"first recording of its page (not counted), {name}: {size} bytes, "
              f"{decoded:.3f} s decoded of {asked:.3f} s ({decoded - asked:+.3f})")
    print(f"files: {root}")
    return 0 if len(whole) == args.count else 1


if __name__ == "__main__":
    sys.exit(main())
