"""Skip marks for what a machine may lack, shared by the folders."""

import pytest

from support import recordings

# Where ffprobe does not run, the recordings are left for a later check
# (see recordings.py); with neither there is nothing to check them with.
needs_ffprobe = pytest.mark.skipif(not recordings.ffprobe_runs() and not recordings.later_folder(),
                                   reason="ffprobe does not run here and %s names no folder to leave "
                                          "the recordings in" % recordings.FOLDER_VARIABLE)
