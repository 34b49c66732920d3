"""Ctrl-C stops a development, and a batch, within half a second, leaving nothing behind."""

import os
import signal
import threading
import time

import pytest

import rawmill
from rawmill.batch import develop_many

# A development of this picture on one thread takes well over a second, so the signal arrives
# while the library is working.
LARGE = "6144x4096"
STOP_WITHIN = 0.5


def interrupt_after(seconds):
    """Sends this process SIGINT after `seconds`; the time it was sent, once it was."""
    sent = []

    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(seconds, send)
    timer.start()
    return timer, sent


def test_ctrl_c_stops_a_development_within_half_a_second(samples):
    path = samples("noise", LARGE)
    timer, sent = interrupt_after(0.3)
    try:
        with pytest.raises(KeyboardInterrupt):
            rawmill.develop(path, threads=1)
        stopped = time.monotonic()
    finally:
        timer.cancel()
    assert sent, "the development ended before the signal"
    assert stopped - sent[0] < STOP_WITHIN


def test_ctrl_c_stops_a_batch_and_leaves_no_partial_picture(samples, tmp_path):
    sources = []
    for i in range(4):
        source = tmp_path / f"shot{i}.raw"
        os.link(samples("edges", LARGE), source)
        sources.append(source)
    out = tmp_path / "out"
    out.mkdir()
    timer, sent = interrupt_after(0.3)
    try:
        with pytest.raises(KeyboardInterrupt):
            develop_many(sources, out, format="tiff", jobs=2)
        stopped = time.monotonic()
    finally:
        timer.cancel()
    assert sent and stopped - sent[0] < STOP_WITHIN
    assert os.listdir(out) == []
