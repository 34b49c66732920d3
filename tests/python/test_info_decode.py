"""rawmill.info and rawmill.decode say what ``rawmill info --json`` and ``rawmill decode`` say."""

import json
import os
import subprocess

import numpy
import pytest

import rawmill
from conftest import run_tool


@pytest.fixture(scope="module")
def pictures(tmp_path_factory, samples):
    """Little- and big-endian containers, one with an output window inside its sensor."""
    folder = tmp_path_factory.mktemp("golden")
    subprocess.run([os.environ["RAWMILL_GOLDEN_SAMPLES"], folder], check=True)
    return [samples("patches", "192x128"), folder / "edges-mm-full-8-vivid.raw",
            folder / "ramp-mm-full-16-window.raw"]


def read_pgm(path):
    data = path.read_bytes()
    magic, width, height, maxval, rest = data.split(maxsplit=4)
    assert (magic, maxval) == (b"P5", b"65535")
    return numpy.frombuffer(rest, dtype=">u2").reshape(int(height), int(width))


def test_info_is_what_the_tool_prints_as_json(pictures):
    for path in pictures:
        told = json.loads(run_tool("info", path, "--json").stdout)
        assert rawmill.info(path) == told
        assert rawmill.info(path.read_bytes()) == told
    facts = rawmill.info(pictures[2])
    assert facts["byteOrder"] == "MM"
    assert (facts["sensorWidth"], facts["sensorHeight"]) == (160, 100)


@pytest.mark.parametrize("stage", ["decoded", "black", "borders"])
def test_decode_gives_the_tools_sensor_plane(pictures, tmp_path, stage):
    for path in pictures:
        run_tool("decode", path, tmp_path / "plane.pgm", "--stage", stage)
        expected = read_pgm(tmp_path / "plane.pgm")
        plane = rawmill.decode(path, stage=stage)
        assert plane.dtype == numpy.uint16 and plane.shape == expected.shape
        assert numpy.array_equal(plane, expected)


def test_the_stages_differ_so_each_is_really_taken(pictures):
    # Only a window inside the sensor leaves borders to fill.
    planes = [rawmill.decode(pictures[2], stage=s) for s in ("decoded", "black", "borders")]
    assert not numpy.array_equal(planes[0], planes[1])
    assert not numpy.array_equal(planes[1], planes[2])
