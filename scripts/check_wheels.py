"""check_wheels.py <wheel>...: checks each wheel as pip and its users see it.

- The file name's tags are the ones the WHEEL file declares, and name and
  version those of METADATA and of the project.
- RECORD verifies: `python3 -m wheel unpack` checks every file's hash.
- orvane-sdk holds the package files, both modules named for the
  interpreter of its tag, their stubs and py.typed, and the client layer;
  no file of orvane/dll/ and no IPCDevice, which are the simulator's or the
  maker's. orvane-sdk-simulator holds those and nothing else, and requires
  the orvane-sdk of its version.
- Neither holds tests, build files or compiled bytecode; their binaries are
  stripped, and a Windows module or library imports only the DLLs of
  WINDOWS_IMPORTS (and the python3X.dll of its tag).
Prints what each wheel holds, and what each Windows binary imports."""

import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, ROOT)
from build_support.cmake_commands import project_version  # noqa: E402

WHEEL_NAME = re.compile(r"^(?P<name>[A-Za-z0-9_]+)-(?P<version>[^-]+)-(?P<python>[^-]+)-(?P<abi>[^-]+)-"
                        r"(?P<platform>[^-]+)\.whl$")
WINDOWS_IMPORTS = {"kernel32.dll", "msvcrt.dll", "bcrypt.dll"}
BASE_FILES = ["orvane/__init__.py", "orvane/sdk/__init__.py", "orvane/sdk/py.typed",
              "orvane/sdk/QZOpenNative.pyi", "orvane/sdk/NetcamProxy.pyi"]
CLIENT = ("orvane/sdk/client.py", "orvane/sdk/client/__init__.py")
FOREIGN = re.compile(r"(^|/)(tests?|__pycache__|CMakeFiles)/|(^|/)(conftest\.py|test_[^/]*\.py|CMakeLists\.txt)$"
                     r"|\.(cmake|pyc|pyo|a|lib|exp|o|obj|h|hpp|c|cpp|pdb|ninja)$")


class Failures(list):
    def check(self, condition, message):
        if not condition:
            self.append(message)


def module_suffix(python, abi, platform):
    """The file name suffix the interpreter of the tags loads its modules by."""
    if platform.startswith("win"):
        return ".%s-%s.pyd" % (python, platform)
    machine = platform.split("_", 1)[1]
    return ".cpython-%s-%s-linux-gnu.so" % (abi[2:], machine)


def read_fields(path):
    fields = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip():
                break
            key, _, value = line.rstrip("\n").partition(": ")
            fields.setdefault(key, []).append(value)
    return fields


def binary_faults(path, windows, python):
    """What is wrong with a built file: debug sections left, or (Windows) a
    DLL it imports that the list does not allow."""
    faults = []
    tool = "x86_64-w64-mingw32-objdump" if windows else "objdump"
    sections = subprocess.run([tool, "-h", path], stdout=subprocess.PIPE, check=True,
                              universal_newlines=True).stdout
    if re.search(r"\s\.debug_", sections):
        faults.append("not stripped")
    if windows:
        headers = subprocess.run([tool, "-p", path], stdout=subprocess.PIPE, check=True,
                                 universal_newlines=True).stdout
        dlls = re.findall(r"^\tDLL Name: (\S+)", headers, re.M)
        print("     imports: %s" % " ".join(dlls))
        allowed = WINDOWS_IMPORTS | {"python%s.dll" % python[2:]}
        faults += ["imports %s" % dll for dll in dlls if dll.lower() not in allowed]
    return faults


def check_wheel(wheel, failures):
    base = os.path.basename(wheel)
    parts = WHEEL_NAME.match(base)
    if not parts:
        failures.append("%s: not a wheel's file name" % base)
        return
    name, version = parts.group("name"), parts.group("version")
    python, abi, platform = parts.group("python"), parts.group("abi"), parts.group("platform")
    failures.check(version == project_version(), "%s: version %s, not the project's" % (base, version))
    with tempfile.TemporaryDirectory() as work:
        unpacked = subprocess.run([sys.executable, "-m", "wheel", "unpack", "-d", work, wheel],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        if unpacked.returncode != 0:
            failures.append("%s: RECORD does not verify: %s" % (base, unpacked.stdout.strip()))
            return
        top = os.path.join(work, "%s-%s" % (name, version))
        files = sorted(os.path.relpath(os.path.join(d, f), top).replace(os.sep, "/")
                       for d, _, names in os.walk(top) for f in names)
        dist_info = "%s-%s.dist-info/" % (name, version)
        wheel_fields = read_fields(os.path.join(top, dist_info, "WHEEL"))
        metadata = read_fields(os.path.join(top, dist_info, "METADATA"))
        failures.check(wheel_fields.get("Tag") == ["%s-%s-%s" % (python, abi, platform)],
                       "%s: WHEEL declares %s" % (base, wheel_fields.get("Tag")))
        failures.check(wheel_fields.get("Root-Is-Purelib") == ["false"], "%s: Root-Is-Purelib" % base)
        failures.check(metadata.get("Version") == [version], "%s: METADATA's version" % base)
        package = [f for f in files if not f.startswith(dist_info)]
        print("   %s: %s" % (base, " ".join(package)))
        failures.check(sorted(f for f in files if f.startswith(dist_info)) ==
                       [dist_info + f for f in ("METADATA", "RECORD", "WHEEL")], "%s: dist-info files" % base)
        failures.check(all(f.startswith("orvane/") for f in package), "%s: files outside orvane/" % base)
        for f in package:
            failures.check(not FOREIGN.search(f), "%s: holds %s" % (base, f))
        windows = platform.startswith("win")
        simulated = [f for f in package if re.match(r"orvane/(dll/|sdk/IPCDevice\.)", f)]
        if name == "orvane_sdk":
            failures.check(metadata.get("Name") == ["orvane-sdk"], "%s: METADATA's name" % base)
            suffix = module_suffix(python, abi, platform)
            for wanted in BASE_FILES + ["orvane/sdk/QZOpenNative" + suffix, "orvane/sdk/NetcamProxy" + suffix]:
                failures.check(wanted in package, "%s: no %s" % (base, wanted))
            failures.check(any(f in package for f in CLIENT), "%s: no client layer" % base)
            failures.check(not simulated, "%s: holds %s" % (base, simulated))
            binaries = [f for f in package if f.endswith((".pyd", ".so", ".dll"))]
            failures.check(binaries == sorted(["orvane/sdk/QZOpenNative" + suffix, "orvane/sdk/NetcamProxy" + suffix]),
                           "%s: built files %s" % (base, binaries))
        elif name == "orvane_sdk_simulator":
            failures.check(metadata.get("Name") == ["orvane-sdk-simulator"], "%s: METADATA's name" % base)
            failures.check(metadata.get("Requires-Dist") == ["orvane-sdk==%s" % version],
                           "%s: requires %s" % (base, metadata.get("Requires-Dist")))
            library = "orvane/dll/" + ("QZOpenSDK_C.dll" if windows else "libQZOpenSDK_C.so")
            failures.check(package == sorted([library, "orvane/dll/fleet.json", "orvane/sdk/IPCDevice.py",
                                              "orvane/sdk/IPCDevice.pyi"]), "%s: holds %s" % (base, package))
            binaries = [library] if library in package else []
        else:
            failures.append("%s: a distribution of another project" % base)
            return
        for f in binaries:
            print("     %s" % f)
            for fault in binary_faults(os.path.join(top, f), windows, python):
                failures.append("%s: %s %s" % (base, f, fault))


def main(wheels):
    if not wheels:
        raise SystemExit("usage: check_wheels.py <wheel>...")
    failures = Failures()
    for wheel in wheels:
        check_wheel(wheel, failures)
    for failure in failures:
        print("error: %s" % failure, file=sys.stderr)
    if failures:
        raise SystemExit(1)
    print("   the %d wheels are as they should be" % len(wheels))


if __name__ == "__main__":
    main(sys.argv[1:])
