"""The exceptions: one class per cause the library reports."""

from __future__ import annotations

from typing import Dict, Type

from . import _c


class Error(Exception):
    """A call of the library failed. The attributes say why, as the library reported it.

    Attributes:
        cause: the library's cause code (the class says which; 0 when none was recorded).
        message: the cause in plain words.
        path: the file concerned, "" when none.
        system_error: the system's error as an errno number, 0 when none.
        line, column: for a file that is not well-formed, where (from 1; 0 unknown).
        waited_milliseconds: for a locked file, how long the lock was waited for.
        xml_code: for an XML failure, the 32-bit result code.
    """

    cause: int = 0

    def __init__(self, message: str, *, cause: int = 0, path: str = "", system_error: int = 0, line: int = 0,
                 column: int = 0, waited_milliseconds: int = 0, xml_code: int = 0) -> None:
        super().__init__(message)
        self.message = message
        self.cause = cause
        self.path = path
        self.system_error = system_error
        self.line = line
        self.column = column
        self.waited_milliseconds = waited_milliseconds
        self.xml_code = xml_code
        if isinstance(self, OSError):  # as Python's own file errors say it
            setattr(self, "errno", system_error or None)
            setattr(self, "strerror", message)
            setattr(self, "filename", path or None)

    def __str__(self) -> str:
        """The message, with the file concerned when the message does not name it."""
        if self.path and self.path not in self.message:
            return f"{self.message} ({self.path})"
        return self.message


class NoSuchFileError(Error, FileNotFoundError):
    """The file (or its folder) is not there."""


class LockedError(Error):
    """Another program or thread held the file locked for longer than the wait."""


class NotReadableError(Error):
    """The file could not be read (permission, a folder, an I/O error, an unknown encoding)."""


class NotWellFormedError(Error):
    """The file is not well-formed XML; line and column say where."""


class NotDataFileError(Error):
    """Well-formed XML, but not a data file."""


class ChangedSinceReadError(Error):
    """Another program changed the part the write would replace since the read: read again, redo
    the change, write again."""


class DiskRefusedError(Error):
    """The disk refused the write (full, a quota or size limit, an I/O error)."""


class PathRefusedError(Error):
    """The path is refused (empty, a folder, a link loop, too long, a name no file can have)."""


class TooManyDrawingsError(Error):
    """The folio holds more drawings than the library reads or writes."""


class NotWritableError(Error):
    """The file may not be written (no permission, a read-only file or file system)."""


class DuplicateGuidError(Error):
    """The folio already holds a drawing with this GUID (letter case aside)."""


class NoFolioError(Error):
    """A data file without the folio element (or its files element) the call needs."""


class IncompleteRecordError(Error):
    """The record lacks what the call needs: a GUID or a drawing title (the message says which)."""


class NoSuchRecordError(Error):
    """The file holds no such record: no drawing of that GUID or number, no title frame, stamp
    or list of the drawing."""


class UsesDtdEntitiesError(Error):
    """Well-formed XML that refers to entities its document type declaration declares, which the
    library does not read (line and column say where); a write leaves such a file as it is."""


class ReadOnlyFileSystemError(NotWritableError):
    """The file (or its folder) is on a file system mounted read-only."""


class XmlError(Error):
    """A name or text XML cannot carry, or another failure of the XML layer (xml_code says which)."""


class ArgumentError(Error, ValueError):
    """The library refused the call's arguments (an index out of range, a text that is not UTF-8)."""


class StaleHandleError(Error):
    """The object's record is gone: its parent was read again or its list changed length.
    Fetch it again from its parent."""


_BY_CAUSE: Dict[int, Type[Error]] = {
    1: NoSuchFileError, 2: LockedError, 3: NotReadableError, 4: NotWellFormedError, 5: NotDataFileError,
    6: ChangedSinceReadError, 7: DiskRefusedError, 8: PathRefusedError, 9: TooManyDrawingsError,
    10: NotWritableError, 13: DuplicateGuidError, 14: NoFolioError, 15: IncompleteRecordError,
    16: NoSuchRecordError, 17: UsesDtdEntitiesError, 18: ReadOnlyFileSystemError, 100: XmlError, 101: ArgumentError, 102: StaleHandleError,
}


def last_error(what: str) -> Error:
    """The exception for this thread's last failure; what says which call failed, for a cause
    the library did not record."""
    e = _c.kx_last_error().contents
    cause = e.cause
    message = _c.decode(e.message)
    if not message:
        message = f"{what} failed" if cause == 0 else f"{what} failed (cause {cause})"
    cls = _BY_CAUSE.get(cause, Error)
    return cls(message, cause=cause, path=_c.decode(e.path), system_error=e.system_error, line=e.line,
               column=e.column, waited_milliseconds=e.waited_milliseconds, xml_code=e.xml_code)
