"""rawmill.batch.develop_many on the local thread pool: the tool's bytes, per-file failures,
refusals before any work, and never a partial picture."""

import os

import pytest

from conftest import tool_develop
from rawmill.batch import Outcome, develop_many, output_path


@pytest.fixture
def inputs(samples, tmp_path):
    """Three pictures in a folder of their own."""
    folder = tmp_path / "in"
    folder.mkdir()
    paths = []
    for scene in ("patches", "edges", "noise"):
        path = folder / f"{scene}.raw"
        os.link(samples(scene, "256x192"), path)
        paths.append(path)
    return paths


@pytest.fixture
def out(tmp_path):
    folder = tmp_path / "out"
    folder.mkdir()
    return folder


@pytest.mark.parametrize(
    "format, options, words",
    [
        ("png", {}, []),
        ("tiff", dict(bits=16, white_balance="kelvin:5200"),
         ["--bits", "16", "--white-balance", "kelvin:5200"]),
        ("ppm", dict(bits=16, mode="quick", tone=1), ["--bits", "16", "--mode", "quick",
                                                     "--tone", "1"]),
        ("bin", dict(mode="small", sharpness="off"), ["--mode", "small", "--sharpness", "off"]),
        ("png", dict(bits=16, threads=3), ["--bits", "16"]),
        ("jpeg", dict(colour_space=1), ["--colour-space", "1"]),
        ("jpeg", dict(quality=55), ["--quality", "55"]),
        ("tiff", dict(colour_space=1, profile=False), ["--colour-space", "1", "--no-profile"]),
        ("jpeg", dict(profile=False, quality=100), ["--no-profile", "--quality", "100"]),
    ],
)
def test_outputs_are_the_tools_bytes(inputs, out, tmp_path, format, options, words):
    outcomes = develop_many(inputs, out, format=format, jobs=2, **options)
    assert [o.error for o in outcomes] == [None] * len(inputs)
    for source, outcome in zip(inputs, outcomes):
        assert outcome.source == str(source)
        expected = tool_develop(source, tmp_path / f"tool.{format}", "--format", format, *words)
        assert open(outcome.output, "rb").read() == expected, source.name
    extension = "jpg" if format == "jpeg" else format
    assert sorted(os.listdir(out)) == sorted(f"{p.stem}.{extension}" for p in inputs)


def test_a_failing_file_is_reported_and_the_rest_go_on(inputs, out, tmp_path):
    junk = tmp_path / "in" / "junk.raw"
    junk.write_bytes(b"no picture here" * 20)
    # What was there before stays when the file fails.
    (out / "junk.png").write_bytes(b"an older picture")
    missing = tmp_path / "in" / "missing.raw"
    sources = [inputs[0], junk, missing, inputs[1]]
    outcomes = develop_many(sources, out)

    assert [o.ok for o in outcomes] == [True, False, False, True]
    assert "malformed container (0x400002C)" in outcomes[1].error
    assert "No such file" in outcomes[2].error
    assert (out / "junk.png").read_bytes() == b"an older picture"
    assert sorted(os.listdir(out)) == ["edges.png", "junk.png", "patches.png"]


def test_refusals_come_before_any_work(inputs, out, tmp_path):
    other = tmp_path / "other"
    other.mkdir()
    twin = other / "patches.raw"
    os.link(inputs[0], twin)
    with pytest.raises(ValueError, match="patches.png"):
        develop_many([inputs[0], twin], out)
    # An output that would land on its own input.
    shot = tmp_path / "in" / "shot.bin"
    shot.write_bytes(b"a RAW file with an odd name")
    with pytest.raises(ValueError, match="shot.bin"):
        develop_many([shot], shot.parent, format="bin")
    assert shot.read_bytes() == b"a RAW file with an odd name"
    with pytest.raises(NotADirectoryError):
        develop_many(inputs, tmp_path / "nowhere")
    with pytest.raises(ValueError, match="format takes png, tiff, jpeg, ppm or bin"):
        develop_many(inputs, out, format="gif")
    with pytest.raises(ValueError, match="JPEG holds 8-bit samples only"):
        develop_many(inputs, out, format="jpeg", bits=16)
    with pytest.raises(ValueError, match="--tone takes a number"):
        develop_many(inputs, out, tone=99999)
    with pytest.raises(TypeError):
        develop_many(inputs, out, progress=print)
    for format, quality, refusal in [("png", 90, "for format='jpeg' only"),
                                     ("jpeg", 0, "quality takes 1 to 100"),
                                     ("jpeg", 101, "quality takes 1 to 100")]:
        with pytest.raises(ValueError, match=refusal):
            develop_many(inputs, out, format=format, quality=quality)
    for bad in [dict(quality=90.5, format="jpeg"), dict(profile="no"), dict(profile=0)]:
        with pytest.raises(TypeError):
            develop_many(inputs, out, **bad)
    assert os.listdir(out) == []


def test_an_empty_batch_does_nothing(out):
    assert develop_many([], out) == []
    assert os.listdir(out) == []


def test_outcomes_name_where_each_picture_went(tmp_path):
    assert output_path("/a/b/shot.01.raw", "/o", "tif") == "/o/shot.01.tiff"
    assert output_path(".hidden", "/o") == "/o/.hidden.png"
    assert Outcome("a", "b").ok and not Outcome("a", "b", "why").ok
