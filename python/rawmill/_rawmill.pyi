"""Type stubs of the extension under the rawmill package; the package's functions wrap these."""

from typing import Any, Callable, Dict, List, Optional, Union

import numpy

_Source = Union[str, bytes, bytearray, memoryview]

__version__: str

class StopFlag:
    """Stops the calls it is given, from any thread, at their next row."""

    def __init__(self) -> None: ...
    def set(self) -> None: ...
    @property
    def is_set(self) -> bool: ...

def develop(
    source: _Source,
    words: List[str],
    threads: int = 0,
    progress: Optional[Callable[[int], Any]] = None,
    stop: Optional[StopFlag] = None,
) -> numpy.ndarray: ...
def develop_to_file(
    source: _Source,
    output: str,
    format: str,
    words: List[str],
    threads: int = 0,
    progress: Optional[Callable[[int], Any]] = None,
    stop: Optional[StopFlag] = None,
) -> None: ...
def check_develop_words(words: List[str], format: str = "") -> None: ...
def info(source: _Source) -> Dict[str, Any]: ...
def decode(source: _Source, stage: str = "borders") -> numpy.ndarray: ...
def result_name(code: int) -> str: ...
def result_explanation(code: int) -> str: ...
def check_distinct_files(inputs: List[str], outputs: List[str]) -> None: ...
