"""Rawmill for Python: develops camera RAW pictures into numpy arrays.

>>> import rawmill
>>> picture = rawmill.develop("shot.raw", bits=16, white_balance="kelvin:5200")
>>> picture.shape, picture.dtype
((1024, 1536, 3), dtype('uint16'))

``develop`` takes the option words of ``rawmill develop`` as keywords; ``info`` says what the
container holds, ``decode`` gives the sensor plane, and ``rawmill.batch.develop_many`` develops
many files to picture files, on a thread pool or a Dask cluster. The library's failures raise
``rawmill.Error``; the GIL is released while the library works, so threads develop in parallel.
"""

from __future__ import annotations

import os
from typing import Any, Callable, Optional, Union

import numpy

from . import _options, _rawmill
from ._errors import Error

__all__ = ["Error", "develop", "decode", "info", "result_name", "__version__"]
__version__: str = _rawmill.__version__

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview]


def _source(source: Any) -> Any:
    """A path as str, or the bytes-like object itself."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        return source
    if isinstance(source, (str, os.PathLike)):
        path = os.fspath(source)
        if isinstance(path, bytes):
            path = os.fsdecode(path)
        return path
    raise TypeError(
        f"source takes a path or a bytes-like object, not {type(source).__name__}"
    )


def develop(
    source: Source,
    *,
    mode: str = "full",
    bits: int = 8,
    white_balance: str = "as-shot",
    tone: Optional[int] = None,
    colour: Optional[int] = None,
    sharpness: Union[int, str, None] = None,
    hue: Optional[int] = None,
    colour_space: Optional[int] = None,
    median: Union[bool, str, None] = None,
    exposure: Optional[int] = None,
    processing: Optional[str] = None,
    threads: Optional[int] = None,
    progress: Optional[Callable[[int], Any]] = None,
) -> numpy.ndarray:
    """Develops the RAW picture ``source`` (a path, or the file's bytes) into RGB.

    Returns an array of shape (rows, columns, 3), ``uint8`` for ``bits=8`` and ``uint16`` for
    ``bits=16`` (the small modes always deliver 8 bits), with the rows exactly as
    ``rawmill develop --format bin`` writes them.

    The options are those of ``rawmill develop``: ``mode`` full, quick, small or thumbnail;
    ``white_balance`` as-shot, preset:N, kelvin:K, grey:X,Y or gains:A,B,C,D; the levels
    ``tone``, ``colour``, ``hue``, ``colour_space`` and ``exposure`` (tenths of a stop) as
    integers; ``sharpness`` an integer or "off"; ``median`` on or off (or a bool);
    ``processing`` full or standard. Options left at None are the camera's own settings.
    ``threads`` (1..64) sets the library's thread count for this call, all cores by default;
    the output never depends on it. ``progress(percent)`` is called on this thread as the
    development advances; whatever it raises stops the development and is raised here, as is
    ``KeyboardInterrupt`` on Ctrl-C.

    Raises ``rawmill.Error`` when the library refuses the picture, ``OSError`` when the file
    cannot be read, ``TypeError``/``ValueError`` for bad arguments.
    """
    words = _options.develop_words(
        dict(
            mode=mode,
            bits=bits,
            white_balance=white_balance,
            tone=tone,
            colour=colour,
            sharpness=sharpness,
            hue=hue,
            colour_space=colour_space,
            median=median,
            exposure=exposure,
            processing=processing,
        )
    )
    if progress is not None and not callable(progress):
        raise TypeError("progress takes a callable or None")
    return _rawmill.develop(_source(source), words, _options.thread_count(threads), progress)


def info(source: Source) -> dict:
    """What the container says about the picture, without developing it.

    The same keys and values as ``rawmill info --json``: byteOrder, sensorWidth, sensorHeight,
    outputWindow (firstColumn, firstLine, lastColumn, lastLine), sensitivityCode,
    whiteBalanceSetting, tableSet, colourSpaceWord, textRecords (tag -> text, control
    characters as "?") and records (tag -> present).
    """
    return _rawmill.info(_source(source))


def decode(source: Source, *, stage: str = "borders") -> numpy.ndarray:
    """The sensor plane as a (height, width) ``uint16`` array.

    ``stage`` is how far the plane is taken, as in ``rawmill decode --stage``: "decoded" (the
    samples as stored), "black" (black level subtracted) or "borders" (borders filled).
    """
    if _options.word("stage", stage) not in ("decoded", "black", "borders"):
        raise ValueError(f"stage takes decoded, black or borders, not {stage!r}")
    return _rawmill.decode(_source(source), stage)


def result_name(code: int) -> str:
    """The library's short name of a result code ("stream failure" for codes it does not own:
    those of a caller's stream)."""
    return _rawmill.result_name(_options.integer("code", code))
