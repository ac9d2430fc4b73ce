"""sdist.py <dist folder>: writes the source distribution
orvane_sdk-<version>.tar.gz, from which pip builds and installs the package:
the project's files as git sees them in the working tree (tracked, and new
ones not ignored), below orvane_sdk-<version>/, with the PKG-INFO of the
distribution. Entries are sorted and dated SOURCE_DATE_EPOCH, owned by
nobody in particular, so that the same files give the same archive."""

import gzip
import io
import os
import subprocess
import sys
import tarfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, ROOT)
from build_support.cmake_commands import project_version  # noqa: E402


def project_files():
    out = subprocess.run(["git", "-C", ROOT, "ls-files", "-co", "--exclude-standard", "-z"],
                         stdout=subprocess.PIPE, check=True).stdout
    return sorted(name for name in out.decode("utf-8").split("\0")
                  if name and os.path.isfile(os.path.join(ROOT, name)))


def pkg_info(release):
    return ("Metadata-Version: 2.1\nName: orvane-sdk\nVersion: %s\n"
            "Summary: Python access to the QZOpenSDK_C camera SDK, with a simulated SDK\n"
            "Requires-Python: >=3.6\n" % release).encode("ascii")


def main(dist):
    release = project_version()
    top = "orvane_sdk-%s" % release
    mtime = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))

    def entry(name, size, mode):
        info = tarfile.TarInfo("%s/%s" % (top, name))
        info.size, info.mode, info.mtime = size, mode, mtime
        info.uid = info.gid = 0
        info.uname = info.gname = ""
        return info

    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name in project_files():
            path = os.path.join(ROOT, name)
            mode = 0o755 if os.access(path, os.X_OK) else 0o644
            with open(path, "rb") as f:
                data = f.read()
            tar.addfile(entry(name, len(data), mode), io.BytesIO(data))
        info = pkg_info(release)
        tar.addfile(entry("PKG-INFO", len(info), 0o644), io.BytesIO(info))
    os.makedirs(dist, exist_ok=True)
    target = os.path.join(dist, top + ".tar.gz")
    with open(target, "wb") as out, gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=mtime) as gz:
        gz.write(raw.getvalue())
    print("   " + target)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit("usage: sdist.py <dist folder>")
    main(sys.argv[1])
