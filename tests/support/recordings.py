"""Recordings checked with ffprobe, at once where ffprobe runs, or later on
another machine where it does not (the Windows interpreter of the test runs
under wine cannot start it).

For the later check, the environment variable QZ_RECORDINGS_TO_PROBE names a
folder: each test leaves its recording there as <test>.avi beside <test>.json,
what ffprobe must find in it. Then, where ffprobe runs, with the folder as
the same machine sees it:

    python3 tests/support/recordings.py <folder>

checks every recording of the folder and exits with 1 when one does not hold
what it should (or the folder holds none)."""

import json
import os
import shutil
import subprocess
import sys

FOLDER_VARIABLE = "QZ_RECORDINGS_TO_PROBE"


def ffprobe_runs():
    return shutil.which("ffprobe") is not None


def later_folder():
    return os.environ.get(FOLDER_VARIABLE) or None


def probe(path):
    """What ffprobe reads from the file's first video stream."""
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=codec_name,width,height,nb_read_frames:format=duration", "-of", "json", str(path)],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, check=True)
    info = json.loads(out.stdout)
    stream = info["streams"][0]
    return {"codec": stream["codec_name"], "width": stream["width"], "height": stream["height"],
            "frames": int(stream["nb_read_frames"]), "duration": float(info["format"]["duration"])}


def mismatches(found, expected):
    """The differences between what ffprobe found and what `expected` asks:
    a value, or for a number [lowest, highest] where None is unbounded."""
    wrong = []
    for key, want in sorted(expected.items()):
        got = found[key]
        if isinstance(want, list):
            low, high = want
            if (low is not None and got < low) or (high is not None and got > high):
                wrong.append("%s is %r, not within %r" % (key, got, want))
        elif got != want:
            wrong.append("%s is %r, not %r" % (key, got, want))
    return wrong


def check_recording(path, expected, name):
    """Checks the recording at `path` now, or leaves it with `expected` in the
    later folder under `name`; the test is then done here."""
    if ffprobe_runs():
        assert mismatches(probe(path), expected) == []
        return
    folder = later_folder()
    assert folder, "needs ffprobe or %s" % FOLDER_VARIABLE  # the test's mark skips it before
    if not os.path.isdir(folder):
        os.makedirs(folder)
    shutil.copyfile(str(path), os.path.join(folder, name + ".avi"))
    with open(os.path.join(folder, name + ".json"), "w") as f:
        json.dump(expected, f)


def check_folder(folder):
    """Checks every recording left in `folder`; returns the lines to report
    and whether all of them held."""
    names = sorted(n[:-len(".json")] for n in os.listdir(folder) if n.endswith(".json"))
    if not names:
        return ["no recordings to check in %s" % folder], False
    lines, good = [], True
    for name in names:
        with open(os.path.join(folder, name + ".json")) as f:
            expected = json.load(f)
        video = os.path.join(folder, name + ".avi")
        try:
            wrong = mismatches(probe(video), expected)
        except (OSError, subprocess.CalledProcessError, LookupError, ValueError) as e:
            wrong = ["ffprobe cannot read it: %s" % e]
        good = good and not wrong
        lines.append("%s: %s" % (name, "; ".join(wrong) if wrong else "ok"))
    return lines, good


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: %s <folder>" % sys.argv[0])
    report, held = check_folder(sys.argv[1])
    print("\n".join(report))
    sys.exit(0 if held else 1)
