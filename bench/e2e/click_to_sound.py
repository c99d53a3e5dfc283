#!/usr/bin/env python3
"""Click to sound, measured from outside the application on one clock (CLOCK_MONOTONIC).

  click_to_sound.py FIRST_SOUND X Y COUNT RATE BLOCK

FIRST_SOUND is the built first_sound client (it sends the presses through XTEST and reports
when each was sent and when sound began after silence); X, Y the pad's screen point. Presses
the pad COUNT times, each after the previous sound has ended, and prints each time from the
press's send to the first non-zero output sample, then median and maximum in milliseconds and
in blocks of BLOCK samples.
"""

import queue
import statistics
import subprocess
import sys
import threading
import time


def main(argv):
    if len(argv) != 7:
        print(__doc__, file=sys.stderr)
        return 2
    tool, x, y, count, rate, block = argv[1], argv[2], argv[3], int(argv[4]), float(argv[5]), float(argv[6])
    watcher = subprocess.Popen([tool, "JUCEJack:out_1", "JUCEJack:out_2"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    onsets, sends = queue.Queue(), queue.Queue()

    def read():
        for line in watcher.stdout:
            word, _, value = line.partition(" ")
            if word == "onset":
                onsets.put(int(value) / 1e6)
            elif word == "sent":
                sends.put(int(value) / 1e6)
            elif word.strip() == "ready":
                onsets.put(None)

    threading.Thread(target=read, daemon=True).start()
    try:
        if onsets.get(timeout=10) is not None:
            raise SystemExit("the watcher did not connect")
        subprocess.run(["xdotool", "mousemove", "--sync", x, y], check=True)
        times = []
        for i in range(count):
            time.sleep(1.0)  # the clip ends and a tenth of silence passes
            while not onsets.empty():
                onsets.get()
            watcher.stdin.write("click\n")
            watcher.stdin.flush()
            try:
                sent = sends.get(timeout=5)
                onset = onsets.get(timeout=5)
            except queue.Empty:
                print(f"press {i + 1}: no sound within 5 s", file=sys.stderr)
                return 1
            times.append(onset - sent)
            print(f"press {i + 1}: {1000 * (onset - sent):.1f} ms")
    finally:
        watcher.stdin.close()
        watcher.terminate()
        watcher.wait()

    ms = [1000 * t for t in times]
    per_block = 1000 * block / rate
    median, worst = statistics.median(ms), max(ms)
    print(f"click to sound over {count} presses at {block:.0f}-sample blocks: "
          f"median {median:.1f} ms ({median / per_block:.1f} blocks), "
          f"maximum {worst:.1f} ms ({worst / per_block:.1f} blocks)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
