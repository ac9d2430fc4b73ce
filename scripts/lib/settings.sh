# shellcheck shell=bash
# The settings of the project's commands. Sourcing defines them; a command
# calls `settings` once, before anything else of scripts/lib/.

# settings: the source tree (ROOT) and what its commands use, each from its
# QZ_* variable when that is set:
#   PYTHON       the interpreter the builds are for (QZ_PYTHON; Debian's)
#   PYTHON36     Linux CPython 3.6 (QZ_PYTHON36; pyenv's)
#   WINDOWS_KIT  the kit with the 64-bit Windows CPython 3.6 (QZ_WINDOWS_KIT;
#                ../shared/windows): python36/, its runner wpy36 and pytest36/,
#                a pytest that runs on 3.6
#   DIST         where the wheels and the sdist go (QZ_DIST_DIR; dist/)
settings() {
  ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  PYTHON=${QZ_PYTHON:-/usr/bin/python3}
  PYTHON36=${QZ_PYTHON36:-$HOME/.pyenv/versions/3.6.15/bin/python3}
  WINDOWS_KIT=${QZ_WINDOWS_KIT:-$ROOT/../shared/windows}
  DIST=${QZ_DIST_DIR:-$ROOT/dist}
}
