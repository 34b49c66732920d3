"""What the Python tests share: the tool they compare the module with, and its samples."""

import os
import subprocess
from pathlib import Path

import pytest

TOOL = os.environ.get("RAWMILL_TOOL", "rawmill")

# Developed pictures record when they were developed; one fixed date for the tool and the module
# (and the Dask workers, which inherit it) lets their files be compared byte for byte.
os.environ.setdefault("SOURCE_DATE_EPOCH", "1766000000")


def run_tool(*args, check=True):
    """Runs ``rawmill`` with ``args``; the finished process (stdout and stderr as text)."""
    done = subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"rawmill {' '.join(map(str, args))}: {done.stderr}")
    return done


def tool_develop(source, output, *words):
    """``rawmill develop`` of ``source`` into ``output``; the output's bytes."""
    run_tool("develop", source, "-o", output, "-q", *words)
    return Path(output).read_bytes()


@pytest.fixture(scope="session")
def samples(tmp_path_factory):
    """make(scene, size) -> path of a ``rawmill sample`` picture, made once per session."""
    folder = tmp_path_factory.mktemp("samples")
    made = {}

    def make(scene="patches", size="256x192"):
        path = folder / f"{scene}-{size}.raw"
        if path not in made:
            run_tool("sample", path, "--scene", scene, "--size", size)
            made[path] = True
        return path

    return make
