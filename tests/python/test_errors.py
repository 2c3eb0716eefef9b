"""Failures reach Python as exceptions that carry the library's cause."""

import os
import pathlib
import subprocess
import sys
import threading

import pytest

import kestrix


@pytest.mark.parametrize("content, error", [
    (None, kestrix.NoSuchFileError),
    ("<VORLA><SGTS>\n<SGT>", kestrix.NotWellFormedError),
    ('<?xml version="1.0"?><drawings/>', kestrix.NotDataFileError),
])
def test_a_file_that_cannot_be_read_raises_its_cause(tmp_path, content, error):
    path = str(tmp_path / "folio.xml")
    if content is not None:
        with open(path, "w", encoding="utf-8") as f:
            f.write(content)
    for attempt in (lambda: kestrix.Folio.read(path), lambda: kestrix.check(path)):
        with pytest.raises(error) as caught:
            attempt()
        e = caught.value
        assert isinstance(e, kestrix.Error) and e.message
        assert e.path == path and path in str(e)
        if error is kestrix.NotWellFormedError:
            assert e.line >= 1 and e.column >= 1
    assert not kestrix.is_data_file(path)
    if error is kestrix.NoSuchFileError:  # also as Python's own file errors say it
        assert isinstance(e, FileNotFoundError) and (e.errno, e.filename) == (2, path)


def test_check_passes_a_data_file(sample):
    assert kestrix.check(sample) is None
    assert kestrix.is_data_file(pathlib.Path(sample))
    with kestrix.Folio.read(pathlib.Path(sample)) as folio:  # a path object is a path too
        assert folio.path == sample


def test_a_text_xml_cannot_carry_leaves_the_file_as_it_was(sample):
    before = open(sample, "rb").read()
    with kestrix.Folio.read(sample) as folio:
        folio.drawings[0].doc_title = "bell \x07"
        with pytest.raises(kestrix.XmlError) as caught:
            folio.write()
    assert caught.value.xml_code == 0x80070057
    assert open(sample, "rb").read() == before


def test_a_lock_held_by_another_thread_raises_locked(sample):
    held, release = threading.Event(), threading.Event()

    def hold():
        with kestrix.Lock(sample):
            held.set()
            release.wait(10)

    folio = kestrix.Folio.read(sample)
    other = threading.Thread(target=hold)
    other.start()
    previous = kestrix.set_lock_wait(50)
    try:
        assert held.wait(10)
        folio.name = "改名"
        with pytest.raises(kestrix.LockedError) as caught:
            folio.write()
        assert caught.value.waited_milliseconds >= 50
        with pytest.raises(kestrix.LockedError):
            kestrix.Folio.read(sample)
    finally:
        folio.close()
        kestrix.set_lock_wait(previous)
        release.set()
        other.join()


def test_a_write_after_another_program_changed_the_file_is_refused(sample):
    folio = kestrix.Folio.read(sample)
    assert not folio.changed_since_read()
    other = ("import kestrix, sys\n"
             "f = kestrix.Folio.read(sys.argv[1])\n"
             "f.drawings[0].doc_title = '他人所改'\n"
             "f.write()\n")
    subprocess.run([sys.executable, "-c", other, sample], check=True, env=os.environ)
    assert folio.changed_since_read()
    folio.drawings[0].doc_title = "我的修改"
    with pytest.raises(kestrix.ChangedSinceReadError):
        folio.write()
    folio.close()
    with kestrix.Folio.read(sample) as again:
        assert again.drawings[0].doc_title == "他人所改"


def test_an_index_out_of_range_is_an_index_error(sample):
    with kestrix.Folio.read(sample) as folio:
        for sequence in (folio.drawings, folio.drawings[0].stamp, folio.drawings[0].equipment.rows,
                         folio.drawings[0].stamp[2].people):
            with pytest.raises(IndexError):
                sequence[len(sequence)]


def test_a_lock_on_a_new_file_leaves_it_only_when_something_was_saved(tmp_path):
    empty, saved = str(tmp_path / "empty.xml"), str(tmp_path / "saved.xml")
    with kestrix.Lock(empty) as lock:
        assert lock.made_file
    assert not os.path.exists(empty)
    with kestrix.Lock(saved) as lock, kestrix.Folio(saved) as folio:
        assert lock.made_file
        folio.number = "NEW"
        folio.write()  # this thread's write uses the lock it holds
    with kestrix.Folio.read(saved) as folio:
        assert folio.number == "NEW"


def test_a_call_the_folio_refuses_raises_its_cause(sample, tmp_path):
    no_folio = tmp_path / "no_folio.xml"
    no_folio.write_text('<?xml version="1.0"?><VORLA><SGTS><SGT/></SGTS></VORLA>', encoding="utf-8")
    with pytest.raises(kestrix.NoFolioError):
        kestrix.Folio.read(no_folio)
    with kestrix.Folio.read(sample) as folio:
        twin = kestrix.Drawing(doc_title="重复", file_number="ABC-9", file_guid=folio.drawings[0].file_guid)
        with pytest.raises(kestrix.DuplicateGuidError):
            folio.insert_drawing(0, twin)
        stranger = kestrix.Drawing(doc_title="陌生", file_guid="{00000000-0000-0000-0000-00000000DEAD}")
        stranger.init(sample)
        with pytest.raises(kestrix.NoSuchRecordError):
            stranger.reload()
