"""Many developments to picture files, on a local thread pool or a Dask cluster.

>>> from rawmill.batch import develop_many
>>> outcomes = develop_many(["a.raw", "b.raw"], "out", format="tiff", bits=16)
>>> [o.error for o in outcomes if not o.ok]
[]

Every picture is encoded by the same encoders as ``rawmill develop`` (the same bytes), written
under a temporary name in a hidden batch folder inside ``out_dir`` and renamed into place only
when complete, so a failure, a stop or a lost worker never leaves a partial picture. A file that
fails is reported with its reason and the others go on. With a ``dask.distributed`` client the
files are developed on its workers, which must see ``out_dir`` and the inputs under the same
paths (a shared file system); the scheduler gives the files of a worker that dies to others.
"""

from __future__ import annotations

import concurrent.futures
import os
import shutil
import tempfile
from dataclasses import dataclass
from typing import Any, Iterable, List, Optional

from . import _options, _rawmill

__all__ = ["Outcome", "develop_many", "output_path"]

_EXTENSIONS = {
    "png": "png",
    "tiff": "tiff",
    "tif": "tiff",
    "jpeg": "jpg",
    "jpg": "jpg",
    "ppm": "ppm",
    "bin": "bin",
}
_BATCH_PREFIX = ".rawmill-batch."


@dataclass(frozen=True)
class Outcome:
    """What became of one input: ``error`` is None when ``output`` was written."""

    source: str
    output: str
    error: Optional[str] = None

    @property
    def ok(self) -> bool:
        return self.error is None


def output_path(source: str, out_dir: str, format: str = "png") -> str:
    """Where a batch writes ``source``: its name without the last extension, in ``out_dir``,
    with the format's extension (as ``rawmill develop --out-dir`` names it)."""
    stem = os.path.basename(source)
    dot = stem.rfind(".")
    if dot > 0:
        stem = stem[:dot]
    return os.path.join(out_dir, f"{stem}.{_extension(format)}")


def _extension(format: Any) -> str:
    if not isinstance(format, str):
        raise TypeError(f"format takes a string, not {type(format).__name__}")
    if format not in _EXTENSIONS:
        raise ValueError(f"format takes png, tiff, jpeg, ppm or bin, not {format!r}")
    return _EXTENSIONS[format]


def _develop_one(
    source: str,
    staging: str,
    output: str,
    format: str,
    words: List[str],
    threads: int,
    stop: Optional[Any] = None,
) -> Optional[str]:
    """Develops one file, on whichever thread or worker runs it; the reason it failed, or None.

    The picture is finished under ``staging`` (in the batch folder) and only then renamed to
    ``output``, so that the output folder never holds a partial picture.
    """
    try:
        _rawmill.develop_to_file(source, staging, format, words, threads, None, stop)
        os.replace(staging, output)
    except Exception as error:  # each file's failure is its own; the batch goes on
        return str(error) or type(error).__name__
    return None


def develop_many(
    paths: Iterable["os.PathLike[str] | str"],
    out_dir: "os.PathLike[str] | str",
    *,
    format: str = "png",
    client: Any = None,
    jobs: Optional[int] = None,
    quality: Optional[int] = None,
    profile: bool = True,
    **options: Any,
) -> List[Outcome]:
    """Develops every file of ``paths`` into ``out_dir``; one Outcome per path, in order.

    ``options`` are those of ``rawmill.develop`` (mode, bits, white_balance, tone, ...,
    threads); ``quality`` is the JPEG quality (1..100, the tool's default when None) and
    ``profile=False`` leaves out the colour profile and the recorded development, as
    ``--quality`` and ``--no-profile`` do. Each file is a single-threaded development unless ``threads`` says otherwise,
    since the files themselves keep the cores busy. Without ``client`` the files are developed
    on ``jobs`` threads of this process (one per core by default); with a
    ``dask.distributed.Client`` they are developed on its workers, and a worker lost
    mid-batch has its files developed again elsewhere.

    Raises before any work for bad options, an ``out_dir`` that is not a folder, an output that
    is one of the inputs and two inputs that would write the same output. On
    ``KeyboardInterrupt`` the files not yet finished are stopped and nothing partial is left.
    """
    sources = [os.fspath(p) for p in paths]
    folder = os.fspath(out_dir)
    extension = _extension(format)
    if "progress" in options:
        raise TypeError("develop_many takes no progress function")
    threads = _options.thread_count(options.pop("threads", 1))
    words = _options.develop_words(options) + _options.picture_file_words(format, quality, profile)
    _rawmill.check_develop_words(words, format)
    if jobs is not None and (isinstance(jobs, bool) or not isinstance(jobs, int) or jobs < 1):
        raise ValueError(f"jobs takes a positive integer, not {jobs!r}")
    if not os.path.isdir(folder):
        raise NotADirectoryError(f"out_dir {folder!r} is not a folder")
    outputs = [output_path(s, folder, extension) for s in sources]
    _rawmill.check_distinct_files(sources, outputs)
    if not sources:
        return []

    batch = tempfile.mkdtemp(prefix=_BATCH_PREFIX, dir=folder)
    try:
        # Staged under its position: a short name, whatever the source is called.
        stagings = [os.path.join(batch, f"{i}.{extension}") for i in range(len(sources))]
        arguments = (sources, stagings, outputs)
        if client is None:
            errors = _run_locally(*arguments, format, words, threads, jobs)
        else:
            errors = _run_on_cluster(client, *arguments, format, words, threads)
    finally:
        # Whatever a stopped development or a lost worker left behind.
        shutil.rmtree(batch, ignore_errors=True)
    return [Outcome(s, o, e) for s, o, e in zip(sources, outputs, errors)]


def _run_locally(sources, stagings, outputs, format, words, threads, jobs):
    stop = _rawmill.StopFlag()
    workers = jobs or len(os.sched_getaffinity(0))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        futures = [
            pool.submit(_develop_one, s, t, o, format, words, threads, stop)
            for s, t, o in zip(sources, stagings, outputs)
        ]
        try:
            return [f.result() for f in futures]
        except BaseException:
            # Ctrl-C while waiting: the running developments stop at their next row.
            stop.set()
            for f in futures:
                f.cancel()
            raise


def _run_on_cluster(client, sources, stagings, outputs, format, words, threads):
    from distributed import wait

    futures = client.map(
        _develop_one,
        sources,
        stagings,
        outputs,
        format=format,
        words=words,
        threads=threads,
        pure=False,
    )
    try:
        wait(futures)
        errors = []
        for future in futures:
            if future.status == "finished":
                errors.append(future.result())
            else:
                # The scheduler gave up on the file (its workers kept dying) or it was lost.
                exception = future.exception()
                errors.append(f"not developed on the cluster: {exception!r}")
        return errors
    except BaseException:
        client.cancel(futures)
        raise
