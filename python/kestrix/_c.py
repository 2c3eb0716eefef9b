"""The C interface as ctypes sees it: the library, its structs and every function's prototype.

Nothing here knows a record's fields: they come from the library's own table at import.
"""

from __future__ import annotations

import ctypes
from typing import TYPE_CHECKING, Any
from ctypes import POINTER, Structure, c_char_p, c_double, c_int, c_longlong, c_size_t, c_uint, c_void_p

from . import _library

# The interface version this package was written against: the functions it declares below.
ABI_VERSION = 3
ERROR = -2  # KX_ERROR: the C interface's own failure
INSERT_AT_FRONT = -65535  # KX_INSERT_AT_FRONT
INSERT_AT_END = -65534  # KX_INSERT_AT_END

# Record types (kx_record_type).
FOLIO, DRAWING, FRAME, STAMP, STAMP_ITEM, PERSON, EQUIPMENT_LIST, ROW, BLOCK_DESCRIPTION = range(1, 10)
SELECTION, EQUIPMENT_ITEM, PERSON_ITEM, PROJECT_ITEM, DOC_TYPE_ITEM, PBS_ITEM, SPECIALITY_ITEM = range(10, 17)
DEPARTMENT_ITEM, MATERIAL_LIST = 17, 18

# Field kinds (kx_kind).
TEXT, INTEGER, REAL, CODE = 1, 2, 3, 4


class ErrorInfo(Structure):
    """kx_error: the last failure of this thread."""

    _fields_ = [("cause", c_int), ("message", c_char_p), ("system_error", c_int), ("line", c_longlong),
                ("column", c_longlong), ("waited_milliseconds", c_longlong), ("path", c_char_p),
                ("xml_code", c_uint)]


class FieldInfo(Structure):
    """kx_field_info: one row of the library's table of fields."""

    _fields_ = [("name", c_char_p), ("key", c_char_p), ("kind", c_int), ("storage", c_int),
                ("real_format", c_int), ("code_count", c_int), ("code_fallback", c_int),
                ("on_unknown", c_int), ("label", c_char_p)]


MESSAGE_BOX = ctypes.CFUNCTYPE(None, c_char_p, c_void_p)

lib = _library.load()

_H = c_void_p  # every handle
_OUT_H = POINTER(c_void_p)
_OUT_TEXT = POINTER(c_char_p)

# name: (result, arguments)
_PROTOTYPES = {
    "kx_version": (c_char_p, []),
    "kx_abi_version": (c_int, []),
    "kx_last_error": (POINTER(ErrorInfo), []),
    "kx_last_error_cause": (c_int, []),
    "kx_is_xml_file_valid": (c_int, [c_char_p]),
    "kx_set_lock_wait": (c_int, [c_int]),
    "kx_set_message_box": (c_int, [MESSAGE_BOX, c_void_p]),
    "kx_field_count": (c_int, [c_int]),
    "kx_field_at": (POINTER(FieldInfo), [c_int, c_int]),
    "kx_field_code_text": (c_char_p, [c_int, c_char_p, c_int]),
    "kx_record_get_type": (c_int, [_H]),
    "kx_record_free": (None, [_H]),
    "kx_record_get_text": (c_int, [_OUT_TEXT, POINTER(c_size_t), _H, c_char_p]),
    "kx_record_set_text": (c_int, [_H, c_char_p, c_char_p]),
    "kx_record_get_int": (c_int, [POINTER(c_int), _H, c_char_p]),
    "kx_record_set_int": (c_int, [_H, c_char_p, c_int]),
    "kx_record_get_real": (c_int, [POINTER(c_double), _H, c_char_p]),
    "kx_record_set_real": (c_int, [_H, c_char_p, c_double]),
    "kx_record_get_values": (c_int, [POINTER(c_void_p), POINTER(c_size_t), _H]),
    "kx_list_get_cells": (c_int, [POINTER(c_void_p), POINTER(c_size_t), _H]),
    "kx_record_get_children": (c_int, [POINTER(POINTER(c_void_p)), POINTER(c_void_p), POINTER(c_size_t), _H]),
    "kx_drawing_get_tree": (c_int, [POINTER(POINTER(c_void_p)), POINTER(c_void_p), POINTER(c_size_t), _H]),
    "kx_strings_count": (c_int, [_H]),
    "kx_strings_at": (c_char_p, [_H, c_int]),
    "kx_strings_free": (None, [_H]),
    "kx_folio_new": (c_int, [_OUT_H]),
    "kx_folio_init": (c_int, [_H, c_char_p, c_char_p]),
    "kx_folio_read": (c_int, [_H]),
    "kx_folio_write": (c_int, [_H]),
    "kx_folio_changed_since_read": (c_int, [_H]),
    "kx_folio_drawing_count": (c_int, [_H]),
    "kx_folio_get_drawing": (c_int, [_OUT_H, _H, c_int]),
    "kx_folio_get_data_file_entry": (c_int, [_OUT_H, _H]),
    "kx_folio_get_block_description": (c_int, [_OUT_H, _H]),
    "kx_folio_find_drawing": (c_int, [_OUT_H, _H, c_char_p, c_char_p]),
    "kx_folio_add_drawing": (c_int, [_OUT_H, _H]),
    "kx_folio_remove_drawing": (c_int, [_H, c_int]),
    "kx_folio_insert_drawing": (c_int, [_H, c_int, _H]),
    "kx_folio_delete_drawing": (c_int, [_H, c_char_p, c_char_p]),
    "kx_folio_drawing_paths": (c_int, [_OUT_H, _H]),
    "kx_folio_file_numbers": (c_int, [_OUT_H, _H, c_char_p]),
    "kx_drawing_new": (c_int, [_OUT_H]),
    "kx_drawing_init": (c_int, [_H, c_char_p, c_char_p]),
    "kx_drawing_read": (c_int, [_H]),
    "kx_drawing_write": (c_int, [_H]),
    "kx_drawing_get_frame": (c_int, [_OUT_H, _H]),
    "kx_drawing_get_stamp": (c_int, [_OUT_H, _H]),
    "kx_drawing_get_equipment": (c_int, [_OUT_H, _H]),
    "kx_drawing_get_materials": (c_int, [_OUT_H, _H]),
    "kx_frame_read": (c_int, [_H]),
    "kx_frame_write": (c_int, [_H]),
    "kx_stamp_read": (c_int, [_H]),
    "kx_stamp_write": (c_int, [_H]),
    "kx_stamp_item_count": (c_int, [_H]),
    "kx_stamp_get_item": (c_int, [_OUT_H, _H, c_int]),
    "kx_stamp_find_item": (c_int, [_OUT_H, _H, c_char_p]),
    "kx_stamp_add_item": (c_int, [_OUT_H, _H, c_char_p]),
    "kx_stamp_remove_item": (c_int, [_H, c_int]),
    "kx_stamp_get_page_number": (c_int, [_OUT_TEXT, _H]),
    "kx_stamp_item_person_count": (c_int, [_H]),
    "kx_stamp_item_get_person": (c_int, [_OUT_H, _H, c_int]),
    "kx_stamp_item_add_person": (c_int, [_OUT_H, _H]),
    "kx_stamp_item_remove_person": (c_int, [_H, c_int]),
    "kx_list_read": (c_int, [_H]),
    "kx_list_write": (c_int, [_H]),
    "kx_list_row_count": (c_int, [_H]),
    "kx_list_get_row": (c_int, [_OUT_H, _H, c_int]),
    "kx_list_add_row": (c_int, [_OUT_H, _H]),
    "kx_list_remove_row": (c_int, [_H, c_int]),
    "kx_list_column_count": (c_int, [_H]),
    "kx_list_get_column_name": (c_int, [_OUT_TEXT, _H, c_int]),
    "kx_list_set_column_name": (c_int, [_H, c_int, c_char_p]),
    "kx_list_set_column_count": (c_int, [_H, c_int]),
    "kx_list_column_index": (c_int, [_H, c_char_p]),
    "kx_row_value_count": (c_int, [_H]),
    "kx_row_get_value": (c_int, [_OUT_TEXT, _H, c_int]),
    "kx_row_set_value": (c_int, [_H, c_int, c_char_p]),
    "kx_row_set_value_count": (c_int, [_H, c_int]),
    "kx_block_description_new": (c_int, [_OUT_H]),
    "kx_block_description_init": (c_int, [_H, c_char_p]),
    "kx_block_description_read": (c_int, [_H]),
    "kx_block_description_write": (c_int, [_H]),
    "kx_selection_new": (c_int, [_OUT_H]),
    "kx_selection_read": (c_int, [_H, c_int, c_char_p]),
    "kx_selection_count": (c_int, [_H, c_int]),
    "kx_selection_get_item": (c_int, [_OUT_H, _H, c_int, c_int]),
    "kx_lock_new": (c_int, [_OUT_H, c_char_p]),
    "kx_lock_is_locked": (c_int, [_H]),
    "kx_lock_made_file": (c_int, [_H]),
    "kx_lock_free": (None, [_H]),
}


# The calls that change no record. Every other call counts as a change (see changes).
_READS = frozenset({
    "kx_version", "kx_abi_version", "kx_last_error", "kx_last_error_cause", "kx_is_xml_file_valid",
    "kx_field_count", "kx_field_at", "kx_field_code_text", "kx_record_get_type", "kx_record_get_text",
    "kx_record_get_int", "kx_record_get_real", "kx_record_get_values", "kx_list_get_cells",
    "kx_record_get_children", "kx_drawing_get_tree", "kx_strings_count", "kx_strings_at", "kx_strings_free",
    "kx_folio_changed_since_read", "kx_folio_drawing_count", "kx_folio_get_drawing",
    "kx_folio_get_data_file_entry", "kx_folio_get_block_description", "kx_folio_find_drawing",
    "kx_folio_drawing_paths", "kx_folio_file_numbers", "kx_drawing_get_frame", "kx_drawing_get_stamp",
    "kx_drawing_get_equipment", "kx_drawing_get_materials", "kx_stamp_item_count", "kx_stamp_get_item",
    "kx_stamp_find_item", "kx_stamp_get_page_number", "kx_stamp_item_person_count", "kx_stamp_item_get_person",
    "kx_list_row_count", "kx_list_get_row", "kx_list_column_count", "kx_list_get_column_name",
    "kx_list_column_index", "kx_row_value_count", "kx_row_get_value", "kx_selection_count",
    "kx_selection_get_item", "kx_lock_is_locked", "kx_lock_made_file",
})

#: changes[0] goes up before every call that may change a record, so that values fetched in
#: bulk are handed out again only while nothing was changed since.
changes = [0]


def _counting(f: Any) -> Any:
    def call(*args: Any) -> Any:
        changes[0] += 1
        return f(*args)

    return call


def _declare() -> None:
    missing = [name for name in _PROTOTYPES if not hasattr(lib, name)]
    if missing:
        raise ImportError(f"the kestrix library {lib._name} lacks {', '.join(missing)}: it is older than this "
                          f"package (interface version {ABI_VERSION})")
    for name, (result, arguments) in _PROTOTYPES.items():
        f = getattr(lib, name)
        f.restype = result
        f.argtypes = arguments
        globals()[name] = f if name in _READS else _counting(f)


_declare()

if TYPE_CHECKING:
    # The kx_ functions are put into this module by _declare, out of a type checker's sight.
    def __getattr__(name: str) -> Any: ...


def _unchecked(name: str) -> Any:
    """A second function object for name without argument types: ctypes then skips converting
    each argument, which halves the cost of a field's get. Callers pass only ctypes objects,
    bytes and None, so nothing is left to a default conversion."""
    f = lib._FuncPtr((name, lib))
    f.restype = c_int
    return f if name in _READS else _counting(f)


# The field gets and sets and the cells' gets, the calls a script makes most.
get_text = _unchecked("kx_record_get_text")
get_int = _unchecked("kx_record_get_int")
get_real = _unchecked("kx_record_get_real")
set_int = _unchecked("kx_record_set_int")
set_real = _unchecked("kx_record_set_real")
set_text = _unchecked("kx_record_set_text")
get_cell = _unchecked("kx_row_get_value")
get_values = _unchecked("kx_record_get_values")
get_cells = _unchecked("kx_list_get_cells")
get_children = _unchecked("kx_record_get_children")
get_tree = _unchecked("kx_drawing_get_tree")

if lib.kx_abi_version() < ABI_VERSION:
    raise ImportError(f"the kestrix library {lib._name} has interface version {lib.kx_abi_version()}; this "
                      f"package needs {ABI_VERSION}")


def encode(text: str) -> bytes:
    """UTF-8 of a text handed to the library; the library refuses a NUL inside, so does this."""
    if not isinstance(text, str):
        raise TypeError(f"expected a str, got {type(text).__name__}")
    if "\0" in text:
        raise ValueError("a text with a NUL character cannot cross to the library")
    return text.encode("utf-8")


def decode(data: "bytes | None") -> str:
    return data.decode("utf-8") if data else ""
