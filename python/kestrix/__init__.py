"""Kestrix for Python: the engineering metadata of a set of construction drawings, kept in one
XML data file, read and written through the kestrix library.

    import kestrix

    folio = kestrix.Folio.read("folio.xml")
    drawing = folio.find("ABC-1")
    drawing.doc_title = "加药间平面布置图（修改）"
    drawing.stamp["设计"].value = "陈静"
    folio.write()

A record's fields are attributes in snake_case, made from the library's own table of fields
(``Drawing.fields`` lists them). Every failure raises a subclass of kestrix.Error that says
the cause (LockedError, ChangedSinceReadError, NotWellFormedError, ...).

The library is found beside this package when CMake installed both, else through the
environment variable KESTRIX_LIBRARY (the library file or its folder), else on the system's
search path.
"""

from ._version import __version__
from ._errors import (ArgumentError, ChangedSinceReadError, DiskRefusedError, DuplicateGuidError, Error,
                      IncompleteRecordError, LockedError, NoFolioError, NoSuchFileError, NoSuchRecordError,
                      NotDataFileError, NotReadableError, NotWellFormedError, NotWritableError, PathRefusedError,
                      ReadOnlyFileSystemError, StaleHandleError, TooManyDrawingsError, UsesDtdEntitiesError, XmlError)
from ._records import (BlockDescription, Columns, DepartmentItem, DocTypeItem, Drawing, Drawings, EquipmentItem,
                       EquipmentList, FieldInfo, Folio, Frame, Lock, MaterialList, PbsItem, People, Person, PersonItem,
                       ProjectItem, Row, Rows, Selection, SelectionKind, SpecialityItem, Stamp, StampItem, abi_version,
                       check, is_data_file, read_selection, set_lock_wait, set_message_box, snake_case, version)

__all__ = [
    "__version__", "Error", "NoSuchFileError", "LockedError", "NotReadableError", "NotWellFormedError",
    "NotDataFileError", "ChangedSinceReadError", "DiskRefusedError", "PathRefusedError", "TooManyDrawingsError",
    "NotWritableError", "DuplicateGuidError", "NoFolioError", "IncompleteRecordError", "NoSuchRecordError",
    "UsesDtdEntitiesError", "ReadOnlyFileSystemError", "XmlError", "ArgumentError", "StaleHandleError",
    "Folio", "Drawings", "Drawing", "Frame", "Stamp", "StampItem", "People", "Person", "EquipmentList",
    "MaterialList", "Rows", "Row", "Columns", "BlockDescription", "FieldInfo", "Selection", "SelectionKind",
    "EquipmentItem", "PersonItem", "ProjectItem", "DocTypeItem", "PbsItem", "SpecialityItem", "DepartmentItem",
    "Lock", "check", "is_data_file", "read_selection", "version", "abi_version", "set_lock_wait",
    "set_message_box", "snake_case",
]
