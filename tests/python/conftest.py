"""Fixtures of the Python package's tests: a fresh copy of the sample folio for each test."""

import os
import shutil

import pytest

SAMPLE = os.environ.get("KESTRIX_SAMPLE_FOLIO") or os.path.join(
    os.path.dirname(__file__), "..", "..", "examples", "folio.xml")


@pytest.fixture
def sample(tmp_path):
    """The path of a copy of the sample folio (three drawing sheets, ABC-1, ABC-2-1, ABC-2-2)."""
    path = tmp_path / "folio.xml"
    shutil.copyfile(SAMPLE, path)
    return str(path)
