"""Keyword arguments of a development, turned into the option words of ``rawmill develop``.

The words are parsed by the tool's own option parser inside the extension, so a script and the
command line accept exactly the same values and fill the option record the same way.
"""

from __future__ import annotations

import numbers
from typing import Any

MODES = ("full", "quick", "small", "thumbnail")

# keyword -> (tool option, what the value may be)
_LEVELS = {
    "tone": "--tone",
    "colour": "--colour",
    "hue": "--hue",
    "colour_space": "--colour-space",
    "exposure": "--exposure",
}
_CHOICES = {
    "mode": ("--mode", MODES),
    "processing": ("--processing", ("full", "standard")),
}

OPTION_NAMES = frozenset(
    ("mode", "bits", "white_balance", "sharpness", "median", *_LEVELS, *_CHOICES)
)


def integer(name: str, value: Any) -> int:
    # bool is an int to Python but never a level; floats would be cut silently.
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} takes an integer, not {type(value).__name__}")
    return int(value)


def word(name: str, value: Any) -> str:
    if not isinstance(value, str):
        raise TypeError(f"{name} takes a string, not {type(value).__name__}")
    return value


def develop_words(options: dict[str, Any]) -> list[str]:
    """The ``rawmill develop`` words for ``options``; None values are left to the camera."""
    words: list[str] = []
    for name, value in options.items():
        if name not in OPTION_NAMES:
            raise TypeError(f"unknown option {name!r}")
        if value is None:
            continue
        if name in _CHOICES:
            option, choices = _CHOICES[name]
            if word(name, value) not in choices:
                raise ValueError(f"{name} takes one of {', '.join(choices)}, not {value!r}")
            words += [option, value]
        elif name == "bits":
            if integer(name, value) not in (8, 16):
                raise ValueError(f"bits takes 8 or 16, not {value!r}")
            words += ["--bits", str(int(value))]
        elif name == "white_balance":
            # As-shot is what a record without options gives; naming it would make the record
            # one with options, as `--white-balance as-shot` does on the command line.
            if word(name, value) != "as-shot":
                words += ["--white-balance", value]
        elif name == "sharpness":
            if isinstance(value, str) and value != "off":
                raise ValueError(f"sharpness takes an integer or 'off', not {value!r}")
            level = value if value == "off" else str(integer(name, value))
            words += ["--sharpness", level]
        elif name == "median":
            if isinstance(value, bool):
                value = "on" if value else "off"
            if word(name, value) not in ("on", "off"):
                raise ValueError(f"median takes True, False, 'on' or 'off', not {value!r}")
            words += ["--median", value]
        else:
            words += [_LEVELS[name], str(integer(name, value))]
    return words


def picture_file_words(format: str, quality: Any = None, profile: Any = True) -> list[str]:
    """The ``rawmill develop`` words of what only a picture file holds: the JPEG ``quality``
    (1..100, None for the tool's default) and whether the colour profile and the recorded
    development go in (``profile``)."""
    words: list[str] = []
    if not isinstance(profile, bool):
        raise TypeError(f"profile takes True or False, not {type(profile).__name__}")
    if not profile:
        words.append("--no-profile")
    if quality is not None:
        # The other formats are lossless: a quality there would be ignored, so it is refused.
        if format not in ("jpeg", "jpg"):
            raise ValueError(f"quality is for format='jpeg' only, not {format!r}")
        if not 1 <= integer("quality", quality) <= 100:
            raise ValueError(f"quality takes 1 to 100, not {quality!r}")
        words += ["--quality", str(int(quality))]
    return words


def thread_count(threads: Any) -> int:
    """0 for the library's default (all cores), else 1..64."""
    if threads is None:
        return 0
    count = integer("threads", threads)
    if not 1 <= count <= 64:
        raise ValueError(f"threads takes 1 to 64, not {threads!r}")
    return count
