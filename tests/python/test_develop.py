"""rawmill.develop against ``rawmill develop --format bin``, byte for byte."""

import os
import subprocess
import threading
import time
from pathlib import Path

import numpy
import pytest

import rawmill
from conftest import tool_develop

GOLDEN_DIR = Path(os.environ.get("RAWMILL_GOLDEN_DIR", "golden"))

# Each option set of the golden cases as tool words and as keywords: written out twice, so that
# a wrong translation of a keyword shows as a difference from the tool.
OPTION_SETS = {
    "none": ([], {}),
    # A record without valid options: the library's defaults, as when no option is given.
    "defaults": ([], {}),
    "vivid": (
        "--tone 1 --colour 2 --hue 1 --sharpness 2 --median on --exposure 5".split(),
        dict(tone=1, colour=2, hue=1, sharpness=2, median=True, exposure=5),
    ),
    "soft": (
        "--tone -2 --colour -1 --hue -2 --sharpness off --colour-space 1 --median off "
        "--processing standard".split(),
        dict(tone=-2, colour=-1, hue=-2, sharpness="off", colour_space=1, median="off",
             processing="standard"),
    ),
    "kelvin": (["--white-balance", "kelvin:3200"], dict(white_balance="kelvin:3200")),
    "gains": (
        ["--white-balance", "gains:1400,1024,1024,1900"],
        dict(white_balance="gains:1400,1024,1024,1900"),
    ),
    "greypoint": (["--white-balance", "grey:40,60"], dict(white_balance="grey:40,60")),
}


def golden_fields(path):
    fields = {}
    for line in path.read_text().splitlines():
        key, _, value = line.partition(" ")
        if key != "row":
            fields[key] = value
    return fields


def fnv1a_rows(rows):
    """The FNV-1a hash of each row of a (rows, bytes) uint8 array, all rows at once."""
    hashes = numpy.full(rows.shape[0], 0xCBF29CE484222325, dtype=numpy.uint64)
    prime = numpy.uint64(0x100000001B3)
    with numpy.errstate(over="ignore"):
        for column in rows.T:
            hashes = (hashes ^ column.astype(numpy.uint64)) * prime
    return hashes


def hash_of_rows(picture):
    rows = picture.reshape(picture.shape[0], -1).view(numpy.uint8)
    row_hashes = fnv1a_rows(rows).astype("<u8").view(numpy.uint8).reshape(-1, 8)
    return int(fnv1a_rows(row_hashes.reshape(1, -1))[0])


@pytest.fixture(scope="module")
def golden_samples(tmp_path_factory):
    folder = tmp_path_factory.mktemp("golden")
    subprocess.run([os.environ["RAWMILL_GOLDEN_SAMPLES"], folder], check=True)
    return folder


GOLDEN_CASES = sorted(p.stem for p in GOLDEN_DIR.glob("*.txt") if ".actual" not in p.name)


def test_golden_cases_are_found():
    # The table below must not pass by being empty.
    assert len(GOLDEN_CASES) >= 20


@pytest.mark.parametrize("case", GOLDEN_CASES)
def test_develop_equals_the_tool_and_the_golden_hash(case, golden_samples, tmp_path):
    fields = golden_fields(GOLDEN_DIR / f"{case}.txt")
    words, keywords = OPTION_SETS[fields["options"]]
    bits = 16 if fields["type"] == "7" else 8
    source = golden_samples / f"{case}.raw"

    picture = rawmill.develop(source, mode=fields["mode"], bits=bits, **keywords)

    expected = tool_develop(source, tmp_path / "tool.bin", "--format", "bin",
                            "--mode", fields["mode"], "--bits", str(bits), *words)
    assert picture.tobytes() == expected
    assert picture.shape[0] == int(fields["rows"])
    assert f"{hash_of_rows(picture):016x}" == fields["hash"]


@pytest.mark.parametrize(
    "mode, bits, dtype",
    [("full", 8, numpy.uint8), ("full", 16, numpy.uint16), ("quick", 16, numpy.uint16),
     ("small", 16, numpy.uint8), ("thumbnail", 8, numpy.uint8)],
)
def test_shape_and_type_follow_mode_and_bits(samples, mode, bits, dtype):
    picture = rawmill.develop(samples("patches", "192x128"), mode=mode, bits=bits)
    assert picture.dtype == dtype
    assert picture.ndim == 3 and picture.shape[2] == 3
    assert picture.flags.c_contiguous and picture.flags.writeable
    if mode in ("full", "quick"):
        assert picture.shape[:2] == (128, 192)


def test_bytes_like_sources_give_what_the_path_gives(samples):
    path = samples("edges", "192x128")
    data = path.read_bytes()
    expected = rawmill.develop(path, bits=16)
    for source in (data, bytearray(data), memoryview(data), str(path)):
        assert numpy.array_equal(rawmill.develop(source, bits=16), expected)
    # A strided view is copied as the bytes it shows.
    doubled = numpy.repeat(numpy.frombuffer(data, numpy.uint8), 2)
    assert numpy.array_equal(rawmill.develop(memoryview(doubled)[::2], bits=16), expected)


def test_thread_counts_never_change_the_picture(samples):
    path = samples("noise", "384x256")
    one = rawmill.develop(path, bits=16, threads=1)
    for threads in (2, 4, 7):
        assert numpy.array_equal(rawmill.develop(path, bits=16, threads=threads), one)


def test_four_threads_develop_four_pictures_as_one_after_another(samples):
    paths = [samples(scene, "320x224") for scene in ("patches", "ramp", "edges", "noise")]
    options = [dict(bits=16), dict(tone=1, sharpness="off"), dict(mode="quick"),
               dict(white_balance="kelvin:4800", bits=16)]
    alone = [rawmill.develop(p, **o) for p, o in zip(paths, options)]
    together = [None] * 4
    start = threading.Barrier(4)

    def work(i):
        start.wait()
        # Several rounds, so that the developments overlap for most of their time.
        for _ in range(3):
            picture = rawmill.develop(paths[i], threads=2, **options[i])
            if together[i] is not None and not numpy.array_equal(picture, together[i]):
                together[i] = "differs between rounds"
                return
            together[i] = picture

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i in range(4):
        assert isinstance(together[i], numpy.ndarray), together[i]
        assert numpy.array_equal(together[i], alone[i]), f"picture {i}"


def test_progress_is_reported_in_order_up_to_100(samples):
    reports = []
    rawmill.develop(samples("patches", "192x128"), progress=reports.append)
    assert reports and reports[-1] == 100
    assert reports == sorted(reports) and len(set(reports)) == len(reports)


def test_an_exception_in_progress_stops_the_development_and_is_raised(samples):
    reports = []

    class Enough(Exception):
        pass

    def progress(percent):
        reports.append(percent)
        if len(reports) == 2:
            raise Enough

    with pytest.raises(Enough):
        rawmill.develop(samples("patches", "192x128"), progress=progress)
    assert len(reports) == 2


@pytest.mark.parametrize(
    "keywords, words",
    [
        (dict(white_balance="preset:3"), ["--white-balance", "preset:3"]),
        (dict(exposure=-7, colour_space=1), ["--exposure", "-7", "--colour-space", "1"]),
        (dict(sharpness=0, median=False), ["--sharpness", "0", "--median", "off"]),
        (dict(processing="full", hue=2), ["--processing", "full", "--hue", "2"]),
    ],
)
def test_keywords_fill_the_record_as_the_tool_words_do(samples, tmp_path, keywords, words):
    path = samples("patches", "192x128")
    expected = tool_develop(path, tmp_path / "tool.bin", "--format", "bin", *words)
    assert rawmill.develop(path, **keywords).tobytes() == expected


def test_as_shot_white_balance_is_the_tools_default(samples, tmp_path):
    path = samples("ramp", "192x128")
    expected = tool_develop(path, tmp_path / "tool.bin", "--format", "bin")
    assert rawmill.develop(path).tobytes() == expected
    assert rawmill.develop(path, white_balance="as-shot").tobytes() == expected


def test_python_runs_on_while_the_library_develops(samples):
    # With the GIL held through the call this thread would stand still for all of it, and be
    # seen only at its end; released, it runs through most of the development, however busy
    # the machine.
    path = samples("noise", "3152x2068")
    span = []

    def work():
        start = time.monotonic()
        rawmill.develop(path, threads=1)
        span.extend((start, time.monotonic()))

    worker = threading.Thread(target=work)
    moments = []
    worker.start()
    while worker.is_alive():
        moments.append(time.monotonic())
    worker.join()
    start, end = span
    tenths = {int(10 * (m - start) / (end - start)) for m in moments if start < m < end}
    assert len(tenths) >= 6, sorted(tenths)
