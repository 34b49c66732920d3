"""rawmill.batch.develop_many on a Dask LocalCluster of two worker processes, one of which is
killed while it writes a picture: its files are developed elsewhere and nothing partial stays."""

import glob
import logging
import os
import signal
import threading
import time

import pytest

from conftest import tool_develop
from rawmill.batch import develop_many

distributed = pytest.importorskip("distributed")


@pytest.fixture
def client():
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
        dashboard_address=None, silence_logs=logging.CRITICAL,
    )
    with cluster, distributed.Client(cluster) as client:
        yield client


def kill_a_worker_mid_write(client, out, killed):
    """Kills the first worker seen writing a picture in the batch folder, with SIGKILL."""
    pids = set(client.run(os.getpid).values())
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        for temporary in glob.glob(os.path.join(out, ".rawmill-batch.*", ".rawmill.*")):
            pid = int(os.path.basename(temporary).split(".")[2])
            if pid in pids:
                os.kill(pid, signal.SIGKILL)
                killed.append(pid)
                return
        time.sleep(0.002)


def test_a_worker_killed_mid_batch_has_its_files_developed_elsewhere(
        client, samples, tmp_path):
    scenes = ("patches", "edges", "noise")
    folder = tmp_path / "in"
    folder.mkdir()
    sources = []
    for i in range(12):
        source = folder / f"shot{i:02}.raw"
        os.link(samples(scenes[i % 3], "1024x768"), source)
        sources.append(source)
    out = tmp_path / "out"
    out.mkdir()
    # Each of its own name: a picture records the RAW file it was developed from.
    expected = [tool_develop(s, tmp_path / f"{s.stem}.png", "--bits", "16") for s in sources]

    killed = []
    killer = threading.Thread(target=kill_a_worker_mid_write, args=(client, out, killed))
    killer.start()
    outcomes = develop_many(sources, out, client=client, bits=16)
    killer.join()

    assert killed, "no worker was seen writing"
    assert [o.error for o in outcomes] == [None] * len(sources)
    for i, outcome in enumerate(outcomes):
        assert open(outcome.output, "rb").read() == expected[i], outcome.output
    # Twelve pictures and nothing else: no temporary file of the dead worker, no batch folder.
    assert sorted(os.listdir(out)) == [f"shot{i:02}.png" for i in range(12)]
    alive = set(client.run(os.getpid).values())
    assert killed[0] not in alive


def test_failures_on_the_cluster_are_reported_per_file(client, samples, tmp_path):
    good = samples("ramp", "256x192")
    junk = tmp_path / "junk.raw"
    junk.write_bytes(b"nothing to develop" * 30)
    out = tmp_path / "out"
    out.mkdir()
    outcomes = develop_many([good, junk], out, client=client, format="ppm")
    assert outcomes[0].ok
    assert "malformed container (0x400002C)" in outcomes[1].error
    assert open(outcomes[0].output, "rb").read() == tool_develop(good, tmp_path / "t.ppm")
    assert sorted(os.listdir(out)) == ["ramp-256x192.ppm"]
