"""What rawmill raises: TypeError/ValueError for bad arguments, OSError for files it cannot read,
rawmill.Error with the library's code and name for pictures it refuses."""

import os
import pickle

import pytest

import rawmill
from conftest import run_tool

MALFORMED = 0x400002C


@pytest.mark.parametrize(
    "keywords, error, words",
    [
        (dict(mode="fast"), ValueError, "mode takes one of full, quick"),
        (dict(mode=1), TypeError, "mode takes a string"),
        (dict(bits=12), ValueError, "bits takes 8 or 16"),
        (dict(bits=8.0), TypeError, "bits takes an integer"),
        (dict(tone=True), TypeError, "tone takes an integer, not bool"),
        (dict(tone=1.5), TypeError, "tone takes an integer, not float"),
        (dict(tone=40000), ValueError, "--tone takes a number"),
        (dict(exposure=-40000), ValueError, "--exposure takes tenths"),
        (dict(sharpness="soft"), ValueError, "sharpness takes an integer or 'off'"),
        (dict(median="maybe"), ValueError, "median takes True, False"),
        (dict(processing="fine"), ValueError, "processing takes one of full, standard"),
        (dict(white_balance="kelvin:0"), ValueError, "--white-balance takes as-shot"),
        (dict(white_balance="gains:1,2,3"), ValueError, "--white-balance takes as-shot"),
        (dict(white_balance="grey:1"), ValueError, "--white-balance takes as-shot"),
        (dict(white_balance=5200), TypeError, "white_balance takes a string"),
        (dict(threads=0), ValueError, "threads takes 1 to 64"),
        (dict(threads=65), ValueError, "threads takes 1 to 64"),
        (dict(threads="2"), TypeError, "threads takes an integer"),
        (dict(progress=5), TypeError, "progress takes a callable"),
    ],
)
def test_bad_arguments_are_refused_before_any_work(samples, keywords, error, words):
    with pytest.raises(error, match=words):
        rawmill.develop(samples(), **keywords)


def test_unknown_keywords_and_bad_sources_are_type_errors(samples):
    with pytest.raises(TypeError):
        rawmill.develop(samples(), temperature=5200)
    for source in (None, 12, ["a.raw"]):
        with pytest.raises(TypeError, match="source takes a path or a bytes-like object"):
            rawmill.develop(source)
    with pytest.raises(ValueError, match="stage takes decoded, black or borders"):
        rawmill.decode(samples(), stage="raw")


def test_files_that_cannot_be_read_raise_os_errors(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        rawmill.develop(tmp_path / "missing.raw")
    assert raised.value.filename == str(tmp_path / "missing.raw")
    locked = tmp_path / "locked.raw"
    locked.write_bytes(b"II")
    locked.chmod(0)
    if os.access(locked, os.R_OK):
        pytest.skip("running as root: every file is readable")
    with pytest.raises(PermissionError):
        rawmill.info(locked)


def test_what_is_no_file_of_a_picture_is_a_value_error(tmp_path):
    with pytest.raises(ValueError, match="folder|directory|regular"):
        rawmill.develop(tmp_path)
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    # Refused at once instead of waiting for a writer.
    with pytest.raises(ValueError):
        rawmill.develop(fifo)


@pytest.mark.parametrize("call", [rawmill.develop, rawmill.info, rawmill.decode])
def test_a_malformed_container_raises_the_library_code_and_name(call, tmp_path):
    junk = tmp_path / "junk.raw"
    junk.write_bytes(b"not a RAW container at all" * 10)
    for source in (junk, junk.read_bytes()):
        with pytest.raises(rawmill.Error) as raised:
            call(source)
        error = raised.value
        assert error.code == MALFORMED
        assert error.name == "malformed container" == rawmill.result_name(MALFORMED)
        assert "0x400002C" in str(error)
    # The tool says the same of the same file.
    told = run_tool("develop", junk, "-o", tmp_path / "junk.png", check=False)
    assert told.returncode == 1 and "malformed container (0x400002C)" in told.stderr


def test_a_cut_off_picture_is_an_error_not_a_crash(samples):
    data = samples("noise", "256x192").read_bytes()
    for length in (8, 200, len(data) // 2, len(data) - 1000):
        with pytest.raises(rawmill.Error) as raised:
            rawmill.develop(data[:length])
        assert raised.value.code != 0 and raised.value.name


def test_errors_keep_code_and_name_across_processes():
    error = rawmill.Error("x.raw: stopped (0x83): ...", 131, "stopped")
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), str(copy), copy.code, copy.name) == (rawmill.Error, str(error), 131,
                                                            "stopped")


def test_result_names_are_the_librarys():
    assert rawmill.result_name(0) == "success"
    assert rawmill.result_name(131) == "stopped"
    assert rawmill.result_name(0x7E000005) == "stream failure"
