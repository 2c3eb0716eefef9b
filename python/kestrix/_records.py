"""The records, over the C interface: a folio and its drawings, each drawing's title frame and
title stamp (items with their people) and its equipment and material lists (rows by column
name), the block description, selection lists and the host lock.

A record's fields are attributes in snake_case (``drawing.doc_title``), made at import from the
library's table of fields, so every field the library has is here and nothing is listed twice.
"""

from __future__ import annotations

import os
import re
import threading
from ctypes import POINTER, byref, c_char, c_char_p, c_double, c_int, c_size_t, c_void_p
from enum import IntEnum
from typing import (TYPE_CHECKING, Any, Callable, Dict, Iterator, List, Mapping, MutableMapping, NamedTuple, Optional,
                    Sequence, Tuple, Type, TypeVar, Union, cast, overload)

from . import _c
from ._errors import Error, last_error

_encode = _c.encode
_get_text, _set_text, _get_int, _set_int, _get_real, _set_real = (
    _c.get_text, _c.set_text, _c.get_int, _c.set_int, _c.get_real, _c.set_real)
_get_values, _get_cells, _get_children, _get_tree, _changes = (
    _c.get_values, _c.get_cells, _c.get_children, _c.get_tree, _c.changes)
_new = object.__new__
_Texts = POINTER(c_char)  # a buffer of NUL-terminated texts the library hands out
_Handles = POINTER(c_void_p)


_local = threading.local()


def _outs() -> Any:
    """This thread's out-parameters of the bulk calls (handles, texts, length) and references
    to them: made once, as making them costs more than most calls."""
    try:
        return _local.outs
    except AttributeError:
        handles, texts, length = _Handles(), _Texts(), c_size_t()
        _local.outs = (handles, texts, length, byref(handles), byref(texts), byref(length))
        return _local.outs


def _texts(call: Any, what: str, h: c_void_p) -> "Tuple[int, List[str]]":
    """The result of a bulk call and the texts it handed out, split at their NULs (the last,
    empty piece after the final NUL included)."""
    _, out, length, _, out_ref, length_ref = _outs()
    result = call(out_ref, length_ref, h)
    if result < 0:
        raise last_error(what)
    return result, out[:length.value].decode("utf-8").split("\0")


def _children(parent: "_Record", what: str) -> "Tuple[List[int], Tuple[int, List[str]]]":
    """The handles of every child in parent's array and their fields, child after child, in one
    call; the fields with the count of changes they were read at."""
    seen = _changes[0]
    out, texts, length, out_ref, texts_ref, length_ref = _outs()
    n = _get_children(out_ref, texts_ref, length_ref, parent._live())
    if n < 1:
        if n < 0:
            raise last_error(what)
        return [], (seen, [])
    return out[:n], (seen, texts[:length.value].decode("utf-8").split("\0"))


def _address(h: Any) -> Optional[int]:
    """The address a handle holds (a c_void_p, or an int lent in bulk), None for none."""
    return h if h.__class__ is int else getattr(h, "value", None)


def _ok(result: int, what: str) -> int:
    """result when the call succeeded (1 or more), else the exception for its cause."""
    if result < 1:
        raise last_error(what)
    return result


def _count(result: int, what: str) -> int:
    """result when the call succeeded (0 or more), else the exception for its cause."""
    if result < 0:
        raise last_error(what)
    return result


def _found(result: int, what: str) -> bool:
    """True for 1, False for 0 (none found), else the exception for the call's cause."""
    if result not in (0, 1):
        raise last_error(what)
    return result == 1


PathLike = Union[str, "os.PathLike[str]"]


def _path(path: PathLike) -> str:
    """A path as the text the library takes (a str or a path object)."""
    path = os.fspath(path)
    if not isinstance(path, str):
        raise TypeError("a path must be a str or a path object of one, not bytes")
    return path


def _optional(text: Optional[str]) -> Optional[bytes]:
    return None if text is None else _encode(text)


class FieldInfo(NamedTuple):
    """One field of a record, as the library's table of fields describes it."""

    name: str                 #: the library's name of the field ("docTitle")
    attribute: str            #: the Python attribute that holds it ("doc_title")
    key: str                  #: the stored attribute or property key ("dDocTitle"), "" when not stored
    kind: str                 #: "text", "integer", "real" or "code"
    label: str                #: a short English label
    codes: Tuple[str, ...]    #: for a code field, the texts of its codes 0, 1, ... as the file stores them


_KIND_NAMES = {_c.TEXT: "text", _c.INTEGER: "integer", _c.REAL: "real", _c.CODE: "code"}
_KINDS = {name: kind for kind, name in _KIND_NAMES.items()}


def snake_case(name: str) -> str:
    """The Python attribute name of a library field name: "docTitle" -> "doc_title"."""
    return re.sub(r"(?<=[a-z0-9])([A-Z])", r"_\1", name).lower()


_R = TypeVar("_R", bound="_Record")


class _Record:
    """A record of the library: a root (it owns its memory) or a child lent by its root."""

    # _values: the fields fetched with the record (the count of changes then, the texts of
    # its parent's children, where this record's begin), or None.
    __slots__ = ("_h", "_root", "_values", "__weakref__")
    # The record's handle (an int while lent in bulk and not yet used; None once this root was closed).
    _h: Union[c_void_p, int, None]
    _root: "_Record"  # the root that owns it (itself for a root)
    #: The record's fields, in the order its write stores them.
    fields: Tuple[FieldInfo, ...] = ()

    if TYPE_CHECKING:
        # The fields are made at import from the library's table, which a type checker cannot
        # see: it takes them as attributes of any type instead of flagging each one.
        def __getattr__(self, name: str) -> Any: ...

        def __setattr__(self, name: str, value: Any) -> None: ...

    def _live(self) -> c_void_p:
        h = self._h
        if h is None or self._root._h is None:
            raise Error(f"the {type(self._root).__name__} this {type(self).__name__} belongs to was closed")
        if type(h) is int:  # lent in bulk: wrapped only once a call needs it
            h = self._h = c_void_p(h)
        return h  # type: ignore[return-value]  # an int was wrapped above; cast() would cost a call

    def _child(self, cls: "Type[_R]", getter: Any, *args: Any) -> "_R":
        out = c_void_p()
        _ok(getter(byref(out), self._live(), *args), f"{cls.__name__} of a {type(self).__name__}")
        return cls._lent(out, self._root)

    @classmethod
    def _lent(cls: "Type[_R]", handle: c_void_p, root: "_Record") -> "_R":
        obj = cls.__new__(cls)
        obj._h = handle
        obj._root = root
        obj._values = None
        return obj

    def __eq__(self, other: object) -> bool:
        """The same record of the library (a closed one equals nothing)."""
        if type(other) is not type(self):
            return False
        mine = _address(self._h)
        return mine is not None and mine == _address(getattr(other, "_h", None))

    def __hash__(self) -> int:
        return hash((type(self), _address(self._h)))

    def __repr__(self) -> str:
        try:
            shown = ", ".join(f"{f.attribute}={getattr(self, f.attribute)!r}" for f in self.fields[:3])
        except Error as e:  # closed or stale: say so rather than fail
            shown = f"({e})"
        return f"<kestrix.{type(self).__name__} {shown}>"

    # The attribute of every field in table order, and (attribute, int or float) of the numbers.
    _attributes: Tuple[str, ...] = ()
    _numbers: Tuple[Tuple[str, Any], ...] = ()
    _width = 0

    def as_dict(self) -> Dict[str, Any]:
        """Every field by its attribute name, read in one call."""
        fetched = self._values
        if fetched is not None and fetched[0] == _changes[0] and self._root._h is not None and self._h is not None:
            # Fetched with its siblings, and nothing was changed since.
            at = fetched[2]
            values: Dict[str, Any] = dict(zip(self._attributes, fetched[1][at:at + self._width]))
        else:
            texts = _texts(_get_values, f"reading the fields of a {type(self).__name__}", self._live())[1]
            values = dict(zip(self._attributes, texts))
        for attribute, number in self._numbers:
            values[attribute] = number(values[attribute])
        return values


class _Root(_Record):
    """A record that owns its memory and its children's: close it, or let it go."""

    __slots__ = ()

    def _make(self, maker: Any) -> None:
        self._h = None
        self._root = self
        self._values = None
        h = c_void_p()
        _ok(maker(byref(h)), f"making a {type(self).__name__}")
        self._h = h

    def close(self) -> None:
        """Frees the record and everything lent from it; using them afterwards raises Error."""
        h, self._h = getattr(self, "_h", None), None
        if h is not None:
            _c.kx_record_free(h)

    def __enter__(self: "_R") -> "_R":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass




# ---- Fields, as descriptors made from the table ----

class _Field:

    def __init__(self, info: FieldInfo) -> None:
        self._name = info.name.encode("utf-8")
        self.info = info
        doc = f"{info.label} ({info.kind}"
        doc += f", stored as {info.key!r})" if info.key else ", kept in memory only)"
        if info.codes:
            doc += " codes: " + ", ".join(f"{i} {t!r}" for i, t in enumerate(info.codes))
        self.__doc__ = doc

    def _fail(self, obj: _Record, verb: str) -> Error:
        return last_error(f"{verb} {type(obj).__name__}.{self.info.attribute}")


class _TextField(_Field):

    def __get__(self, obj: Optional[_Record], owner: Optional[type] = None) -> Any:
        if obj is None:
            return self
        out = c_char_p()
        if _get_text(byref(out), None, obj._live(), self._name) != 1:
            raise self._fail(obj, "reading")
        v = out.value
        return v.decode("utf-8") if v else ""

    def __set__(self, obj: _Record, value: str) -> None:
        if _set_text(obj._live(), self._name, _encode(value)) != 1:
            raise self._fail(obj, "setting")


class _IntField(_Field):

    def __get__(self, obj: Optional[_Record], owner: Optional[type] = None) -> Any:
        if obj is None:
            return self
        out = c_int()
        if _get_int(byref(out), obj._live(), self._name) != 1:
            raise self._fail(obj, "reading")
        return out.value

    def __set__(self, obj: _Record, value: int) -> None:
        if not isinstance(value, int):
            raise TypeError(f"{type(obj).__name__}.{self.info.attribute} takes an int, not {type(value).__name__}")
        if not -2**31 <= value < 2**31:
            raise OverflowError(f"{type(obj).__name__}.{self.info.attribute}: {value} does not fit a 32-bit int")
        if _set_int(obj._live(), self._name, c_int(value)) != 1:
            raise self._fail(obj, "setting")


class _RealField(_Field):

    def __get__(self, obj: Optional[_Record], owner: Optional[type] = None) -> Any:
        if obj is None:
            return self
        out = c_double()
        if _get_real(byref(out), obj._live(), self._name) != 1:
            raise self._fail(obj, "reading")
        return out.value

    def __set__(self, obj: _Record, value: float) -> None:
        if not isinstance(value, (int, float)) or isinstance(value, bool):
            raise TypeError(f"{type(obj).__name__}.{self.info.attribute} takes a number, not {type(value).__name__}")
        if _set_real(obj._live(), self._name, c_double(value)) != 1:
            raise self._fail(obj, "setting")


_PYTHON_TYPES = {"text": str, "integer": int, "code": int, "real": float}
_DESCRIPTORS = {_c.TEXT: _TextField, _c.INTEGER: _IntField, _c.CODE: _IntField, _c.REAL: _RealField}


def _table(record_type: int) -> List[FieldInfo]:
    """The fields of records of record_type, from the library."""
    out = []
    for i in range(_count(_c.kx_field_count(record_type), "the field listing")):
        p = _c.kx_field_at(record_type, i)
        if not p:
            break
        f = p.contents
        name = _c.decode(f.name)
        codes: Tuple[str, ...] = ()
        if f.kind == _c.CODE:
            codes = tuple(_c.decode(_c.kx_field_code_text(record_type, f.name, c)) for c in range(f.code_count))
        out.append(FieldInfo(name, snake_case(name), _c.decode(f.key), _KIND_NAMES.get(f.kind, "text"),
                             _c.decode(f.label), codes))
    return out


def _with_fields(record_type: int) -> Any:
    """Class decorator: the record's fields as attributes, from the library's table. An attribute
    that would hide a method gets a trailing underscore."""

    def attach(cls: Any) -> Any:
        infos = []
        for info in _table(record_type):
            attribute = info.attribute
            while hasattr(cls, attribute):
                attribute += "_"
            info = info._replace(attribute=attribute)
            setattr(cls, attribute, _DESCRIPTORS[_KINDS[info.kind]](info))
            # Annotated as well, for help() and typing.get_type_hints().
            cls.__annotations__ = {**getattr(cls, "__annotations__", {}), attribute: _PYTHON_TYPES[info.kind]}
            infos.append(info)
        cls.fields = tuple(infos)
        cls._attributes = tuple(f.attribute for f in infos)
        cls._width = len(infos)
        cls._numbers = tuple((f.attribute, float if f.kind == "real" else int) for f in infos if f.kind != "text")
        return cls

    return attach


# ---- Folio and drawings ----

@_with_fields(_c.PERSON)
class Person(_Record):
    """One person who signs a title stamp item (code, name, profession)."""

    __slots__ = ()


class People(Sequence[Person]):
    """The people of a title stamp item, in order."""

    __slots__ = ("_item",)

    def __init__(self, item: "StampItem") -> None:
        self._item = item

    def __len__(self) -> int:
        return _count(_c.kx_stamp_item_person_count(self._item._live()), "counting the people")

    @overload
    def __getitem__(self, index: int) -> Person: ...
    @overload
    def __getitem__(self, index: slice) -> List[Person]: ...

    def __getitem__(self, index: Union[int, slice]) -> Union[Person, List[Person]]:
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        return self._item._child(Person, _c.kx_stamp_item_get_person, _index(index, len(self)))

    def __iter__(self) -> Iterator[Person]:
        item = self._item
        try:  # inline rather than _fresh: a walk asks this of every stamp item
            seen, people = item._people
            if seen == _changes[0] and item._root._h is not None:
                return iter(people)
        except AttributeError:
            pass
        return _lend_all(Person, item, "reading the people")

    def add(self, **fields: str) -> Person:
        """Appends a person, its fields given by name (code=..., name=..., profession=...); the
        item's earlier Person objects are then stale."""
        out = c_void_p()
        _count(_c.kx_stamp_item_add_person(byref(out), self._item._live()), "adding a person")
        person = Person._lent(out, self._item._root)
        _assign(person, fields)
        return person

    def __delitem__(self, index: int) -> None:
        _ok(_c.kx_stamp_item_remove_person(self._item._live(), _index(index, len(self))), "removing a person")


@_with_fields(_c.STAMP_ITEM)
class StampItem(_Record):
    """One title stamp item: its name (item), value and, when is_person_info is non-zero, its
    author number and people."""

    __slots__ = ("_people",)  # the people fetched with the drawing's records, see _tree

    @property
    def people(self) -> People:
        """The item's people, in order (stored only when is_person_info is non-zero)."""
        people = _new(People)  # without __init__'s call: a walk asks for every item's
        people._item = self
        return people


class Stamp(_Record):
    """The title stamp of a drawing: its items in stamp order. Index it by position or by item
    name (``stamp["设计"]``, letter case aside)."""

    __slots__ = ("_items",)  # the items fetched with the drawing's records, see _tree

    def __len__(self) -> int:
        return _count(_c.kx_stamp_item_count(self._live()), "counting the stamp's items")

    def __iter__(self) -> Iterator[StampItem]:
        items = _fresh(self, "_items")
        if items is not None:
            return iter(items)
        return _lend_all(StampItem, self, "reading the stamp items")

    def __getitem__(self, key: Union[int, str]) -> StampItem:
        if isinstance(key, str):
            item = self.get(key)
            if item is None:
                raise KeyError(key)
            return item
        return self._child(StampItem, _c.kx_stamp_get_item, _index(key, len(self)))

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and self.get(name) is not None

    def get(self, name: str) -> Optional[StampItem]:
        """The first item named name (letter case aside), or None."""
        out = c_void_p()
        if not _found(_c.kx_stamp_find_item(byref(out), self._live(), _encode(name)), "finding a stamp item"):
            return None
        return StampItem._lent(out, self._root)

    def names(self) -> List[str]:
        """The items' names, in stamp order."""
        return [item.item for item in self]

    def add(self, name: str, value: str = "") -> StampItem:
        """Appends an item named name with value; earlier StampItem objects are then stale."""
        out = c_void_p()
        _count(_c.kx_stamp_add_item(byref(out), self._live(), _encode(name)), "adding a stamp item")
        item = StampItem._lent(out, self._root)
        if value:
            item.value = value
        return item

    def __delitem__(self, key: Union[int, str]) -> None:
        if isinstance(key, str):
            item = self.get(key)  # matched as the library matches names
            if item is None:
                raise KeyError(key)
            key = next(i for i, other in enumerate(self) if other == item)
        _ok(_c.kx_stamp_remove_item(self._live(), _index(key, len(self))), "removing a stamp item")

    @property
    def page_number(self) -> str:
        """The value of the first "页次" item (the drawing's page), "" when there is none."""
        out = c_char_p()
        _ok(_c.kx_stamp_get_page_number(byref(out), self._live()), "reading the page number")
        return _c.decode(out.value)

    def write(self) -> None:
        """Writes the stamp's items into the data file (only this drawing's stamp) and saves it."""
        _ok(_c.kx_stamp_write(self._live()), "writing the title stamp")

    def reload(self) -> None:
        """Reads the stamp's items from the data file again; earlier StampItem objects are then stale."""
        _ok(_c.kx_stamp_read(self._live()), "reading the title stamp")

    def __repr__(self) -> str:
        return f"<kestrix.Stamp {self.names()!r}>"


@_with_fields(_c.FRAME)
class Frame(_Record):
    """The title frame settings of a drawing. Code fields (language, zt_sel, style) are ints;
    Frame.fields gives their texts."""

    __slots__ = ()

    def write(self) -> None:
        """Writes the frame settings into the data file (only this drawing's) and saves it."""
        _ok(_c.kx_frame_write(self._live()), "writing the title frame")

    def reload(self) -> None:
        """Reads the frame settings from the data file again."""
        _ok(_c.kx_frame_read(self._live()), "reading the title frame")


@_with_fields(_c.ROW)
class Row(_Record, MutableMapping[str, str]):
    """One row of a list: its cells by column name (``row["名称"]``), and its identifiers
    item_guid and pbs_guid. Setting a column the list does not name yet adds the name to the
    list's columns; deleting a cell empties it (an empty cell is not stored)."""

    __slots__ = ("_list", "_cells")

    @classmethod
    def _of(cls, handle: c_void_p, table: "_List", cells: "Optional[Tuple[int, List[str]]]" = None) -> "Row":
        row = cls._lent(handle, table._root)
        row._list = table
        row._cells = cells
        return row

    def _fetched(self) -> Optional[List[str]]:
        """The cells the list's walk fetched with this row, while nothing was changed since."""
        cells = self._cells
        return cells[1] if cells is not None and cells[0] == _changes[0] else None

    def _column(self, name: str) -> int:
        i = _c.kx_list_column_index(self._list._live(), _encode(name))
        if i == _c.ERROR:
            raise last_error("finding a column")
        return int(i)

    def __getitem__(self, name: str) -> str:
        i = self._column(name)
        if i < 0:
            raise KeyError(name)
        h = self._live()
        fetched = self._fetched()
        if fetched is not None:
            return fetched[i] if i < len(fetched) else ""
        out = c_char_p()
        _ok(_c.kx_row_get_value(byref(out), h, i), "reading a cell")
        return _c.decode(out.value)

    def __setitem__(self, name: str, value: str) -> None:
        i = self._column(name)
        if i < 0:
            if not name:
                raise KeyError("a column needs a name")
            i = len(self._list.columns)
            self._list.columns.append(name)
        _ok(_c.kx_row_set_value(self._live(), i, _encode(value)), "setting a cell")

    def __delitem__(self, name: str) -> None:
        i = self._column(name)
        if i < 0:
            raise KeyError(name)
        _ok(_c.kx_row_set_value(self._live(), i, b""), "emptying a cell")

    def __iter__(self) -> Iterator[str]:
        seen = set()
        for name in self._list.columns:
            if name and name not in seen:
                seen.add(name)
                yield name

    def __len__(self) -> int:
        return len({n for n in self._list.columns if n})

    @property
    def cells(self) -> List[str]:
        """The row's cell values by position: cells[i] belongs to the list's columns[i]."""
        cells = self._cells
        if cells is not None and cells[0] == _changes[0] and self._root._h is not None:
            return list(cells[1])
        h = self._live()
        out = c_char_p()
        ref = byref(out)
        get = _c.get_cell
        values = []
        for i in range(_count(_c.kx_row_value_count(h), "counting cells")):
            if get(ref, h, c_int(i)) != 1:
                raise last_error("reading a cell")
            v = out.value
            values.append(v.decode("utf-8") if v else "")
        return values

    @cells.setter
    def cells(self, values: Sequence[str]) -> None:
        h = self._live()
        _ok(_c.kx_row_set_value_count(h, len(values)), "setting the cells")
        for i, v in enumerate(values):
            _ok(_c.kx_row_set_value(h, i, _encode(v)), "setting a cell")

    __eq__ = _Record.__eq__
    __hash__ = _Record.__hash__

    def __repr__(self) -> str:
        return f"<kestrix.Row {dict(self)!r}>"


class Columns(Sequence[str]):
    """A list's column names: columns[i] names cell i of every row."""

    __slots__ = ("_list",)

    def __init__(self, table: "_List") -> None:
        self._list = table

    def __len__(self) -> int:
        names = _fresh(self._list, "_columns")
        if names is not None:
            return len(names)
        return _count(_c.kx_list_column_count(self._list._live()), "counting columns")

    def __iter__(self) -> Iterator[str]:
        names = _fresh(self._list, "_columns")
        if names is not None:
            return iter(names)
        return (self[i] for i in range(len(self)))

    @overload
    def __getitem__(self, index: int) -> str: ...
    @overload
    def __getitem__(self, index: slice) -> List[str]: ...

    def __getitem__(self, index: Union[int, slice]) -> Union[str, List[str]]:
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        out = c_char_p()
        _ok(_c.kx_list_get_column_name(byref(out), self._list._live(), _index(index, len(self))), "reading a column name")
        return _c.decode(out.value)

    def __setitem__(self, index: int, name: str) -> None:
        _ok(_c.kx_list_set_column_name(self._list._live(), _index(index, len(self)), _encode(name)), "naming a column")

    def append(self, name: str) -> None:
        """Adds a column name after the last."""
        _ok(_c.kx_list_set_column_name(self._list._live(), len(self), _encode(name)), "adding a column")

    def set(self, names: Sequence[str]) -> None:
        """Makes the list's column names exactly names (the rows' cells stay where they are)."""
        h = self._list._live()
        _ok(_c.kx_list_set_column_count(h, len(names)), "setting the columns")
        for i, name in enumerate(names):
            _ok(_c.kx_list_set_column_name(h, i, _encode(name)), "naming a column")

    def __repr__(self) -> str:
        return f"<kestrix.Columns {list(self)!r}>"


class Rows(Sequence[Row]):
    """A list's rows, in order."""

    __slots__ = ("_list",)

    def __init__(self, table: "_List") -> None:
        self._list = table

    def __len__(self) -> int:
        return _count(_c.kx_list_row_count(self._list._live()), "counting rows")

    @overload
    def __getitem__(self, index: int) -> Row: ...
    @overload
    def __getitem__(self, index: slice) -> List[Row]: ...

    def __getitem__(self, index: Union[int, slice]) -> Union[Row, List[Row]]:
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        out = c_void_p()
        _ok(_c.kx_list_get_row(byref(out), self._list._live(), _index(index, len(self))), "reading a row")
        return Row._of(out, self._list)

    def __iter__(self) -> Iterator[Row]:
        table = self._list
        rows = _fresh(table, "_rows")
        if rows is not None:
            return iter(rows)
        return self._fetch(table)

    @staticmethod
    def _fetch(table: "_List") -> Iterator[Row]:
        # Every row's cells come along in one call; a row hands them out while nothing changed.
        seen = _changes[0]
        texts = _texts(_get_cells, "reading the cells", table._live())[1]
        handles, values = _children(table, "reading the rows")
        width = Row._width
        root = table._root
        new = Row.__new__
        at = 0
        for i, handle in enumerate(handles):
            count = int(texts[at])
            cells = texts[at + 1:at + 1 + count]
            at += 1 + count
            if root._h is None:
                table._live()  # raises: closed meanwhile
            row = new(Row)
            row._h = c_void_p(handle)
            row._root = root
            row._list = table
            row._cells = (seen, cells)
            row._values = (values[0], values[1], i * width)
            yield row

    def add(self, cells: Optional[Mapping[str, str]] = None, **more: str) -> Row:
        """Appends a row with these cells by column name (new names are added to the columns);
        earlier Row objects of the list are then stale."""
        out = c_void_p()
        _count(_c.kx_list_add_row(byref(out), self._list._live()), "adding a row")
        row = Row._of(out, self._list)
        for name, value in {**(cells or {}), **more}.items():
            row[name] = value
        return row

    def __delitem__(self, index: int) -> None:
        _ok(_c.kx_list_remove_row(self._list._live(), _index(index, len(self))), "removing a row")


class _List(_Record):
    # The column names and rows fetched with the drawing's records (see _tree).
    __slots__ = ("_columns", "_rows")

    @property
    def rows(self) -> Rows:
        """The list's rows; each is a mapping from column name to cell value."""
        rows = _new(Rows)  # without __init__'s call, as StampItem.people
        rows._list = self
        return rows

    @property
    def columns(self) -> Columns:
        """The list's column names."""
        columns = _new(Columns)
        columns._list = self
        return columns

    def write(self) -> None:
        """Writes the list into the data file (only this drawing's list) and saves it."""
        _ok(_c.kx_list_write(self._live()), f"writing the {type(self).__name__}")

    def reload(self) -> None:
        """Reads the list from the data file again; earlier Row objects are then stale."""
        _ok(_c.kx_list_read(self._live()), f"reading the {type(self).__name__}")


@_with_fields(_c.EQUIPMENT_LIST)
class EquipmentList(_List):
    """The equipment list of a drawing."""

    __slots__ = ()


@_with_fields(_c.MATERIAL_LIST)
class MaterialList(_List):
    """The material list of a drawing."""

    __slots__ = ()


@_with_fields(_c.DRAWING)
class Drawing(_Root):
    """One drawing of a folio, with its title frame, title stamp and lists. Drawing() makes a
    stand-alone one (for Folio.insert_drawing, or for reading and writing one drawing with
    init); a folio's drawings come from folio.drawings."""

    __slots__ = ("_tree",)  # its records fetched in one call, see _tree

    def __init__(self, **fields: Any) -> None:
        self._make(_c.kx_drawing_new)
        _assign(self, fields)

    def close(self) -> None:
        """Frees a stand-alone drawing; a folio's drawing is freed with its folio."""
        if self._root is self:
            super().close()

    def __del__(self) -> None:
        if getattr(self, "_root", None) is self:
            super().__del__()

    def init(self, path: PathLike, context: str = "") -> None:
        """Binds the drawing and its records to the data file at path, with its doc_title and
        file_guid as they are now (set them first). Touches no file."""
        _ok(_c.kx_drawing_init(self._live(), _encode(_path(path)), _encode(context)), "binding the drawing")

    @property
    def frame(self) -> Frame:
        """The drawing's title frame settings."""
        return _tree(self)[1]

    @property
    def stamp(self) -> Stamp:
        """The drawing's title stamp."""
        return _tree(self)[2]

    @property
    def equipment(self) -> EquipmentList:
        """The drawing's equipment list."""
        return _tree(self)[3]

    @property
    def materials(self) -> MaterialList:
        """The drawing's material list."""
        return _tree(self)[4]

    def write(self) -> None:
        """Writes this drawing (and, as with_title_block and skip_lists say, its title block and
        lists) into the data file and saves it."""
        _ok(_c.kx_drawing_write(self._live()), "writing the drawing")

    def reload(self) -> None:
        """Reads this drawing and its records again by its file_guid."""
        _ok(_c.kx_drawing_read(self._live()), "reading the drawing")


class Drawings(Sequence[Drawing]):
    """The drawings of a folio, in drawing order (the data-file entry is not among them)."""

    __slots__ = ("_folio",)

    def __init__(self, folio: "Folio") -> None:
        self._folio = folio

    def __len__(self) -> int:
        return _count(_c.kx_folio_drawing_count(self._folio._live()), "counting the drawings")

    @overload
    def __getitem__(self, index: int) -> Drawing: ...
    @overload
    def __getitem__(self, index: slice) -> List[Drawing]: ...

    def __getitem__(self, index: Union[int, slice]) -> Union[Drawing, List[Drawing]]:
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        return self._folio._child(Drawing, _c.kx_folio_get_drawing, _index(index, len(self)))

    def __iter__(self) -> Iterator[Drawing]:
        return _lend_all(Drawing, self._folio, "reading the drawings")

    def add(self, **fields: Any) -> Drawing:
        """Appends a drawing at its defaults, its fields given by attribute name, in memory only
        (the folio's write stores it); earlier Drawing objects of the folio are then stale."""
        out = c_void_p()
        _count(_c.kx_folio_add_drawing(byref(out), self._folio._live()), "adding a drawing")
        drawing = Drawing._lent(out, self._folio)
        _assign(drawing, fields)
        return drawing

    def __delitem__(self, index: int) -> None:
        """Removes a drawing in memory only (the folio's write then removes it from the file)."""
        _ok(_c.kx_folio_remove_drawing(self._folio._live(), _index(index, len(self))), "removing a drawing")


@_with_fields(_c.BLOCK_DESCRIPTION)
class BlockDescription(_Root):
    """The block-description table, in a small file of its own. BlockDescription(path) binds a
    new one to its file; BlockDescription.read(path) reads one."""

    __slots__ = ()

    def __init__(self, path: PathLike = "") -> None:
        self._make(_c.kx_block_description_new)
        if path:
            _ok(_c.kx_block_description_init(self._h, _encode(_path(path))), "binding the block description")

    @classmethod
    def read(cls, path: PathLike) -> "BlockDescription":
        """The block description in the file at path; raises Error when it cannot be read."""
        table = cls(path)
        table.reload()
        return table

    def reload(self) -> None:
        """Reads the file again."""
        _ok(_c.kx_block_description_read(self._live()), "reading the block description")

    def write(self) -> None:
        """Writes the block description into its file."""
        _ok(_c.kx_block_description_write(self._live()), "writing the block description")

    def close(self) -> None:
        """Frees it (the folio's own is freed with its folio)."""
        if self._root is self:
            super().close()

    def __del__(self) -> None:
        if getattr(self, "_root", None) is self:
            super().__del__()


@_with_fields(_c.FOLIO)
class Folio(_Root):
    """A folio: the drawing set with its properties and its drawings.

    ``Folio.read(path)`` reads one; ``Folio(path)`` makes an empty one bound to path, which
    ``write()`` stores (the only call that creates a data file). Close it (or use ``with``) to free
    it at once; its drawings and their parts belong to it.
    """

    __slots__ = ("_path",)

    def __init__(self, path: PathLike = "", context: str = "") -> None:
        self._make(_c.kx_folio_new)
        self._path = ""
        if path:
            self.init(path, context)

    @classmethod
    def read(cls, path: PathLike, context: str = "") -> "Folio":
        """The folio in the data file at path, with all its drawings; context is the column-name
        translation's. Raises an Error subclass for the cause when it cannot be read."""
        folio = cls(path, context)
        try:
            folio.reload()
        except BaseException:
            folio.close()
            raise
        return folio

    def init(self, path: PathLike, context: str = "") -> None:
        """Binds the folio and its drawings to the data file at path. Touches no file."""
        path = _path(path)
        _ok(_c.kx_folio_init(self._live(), _encode(path), _encode(context)), "binding the folio")
        self._path = path

    @property
    def path(self) -> str:
        """The data file's path."""
        return self._path

    def reload(self) -> None:
        """Reads the folio from its data file again; earlier Drawing objects are then stale."""
        _ok(_c.kx_folio_read(self._live()), f"reading the folio from {self._path}")

    def write(self) -> None:
        """Writes the folio and its drawings into the data file, saved once. Raises
        ChangedSinceReadError when another program changed the file since this folio's read."""
        _ok(_c.kx_folio_write(self._live()), f"writing the folio into {self._path}")

    def changed_since_read(self) -> bool:
        """True when another program changed the data file since this folio read it; raises
        Error when that cannot be told."""
        return _found(_c.kx_folio_changed_since_read(self._live()), "comparing with the data file")

    @property
    def drawings(self) -> Drawings:
        """The folio's drawings, in drawing order."""
        return Drawings(self)

    @property
    def data_file_entry(self) -> Drawing:
        """The entry that describes the data file itself (filled by every write)."""
        return self._child(Drawing, _c.kx_folio_get_data_file_entry)

    @property
    def block_description(self) -> BlockDescription:
        """The folio's block-description table (bound by init to the data file)."""
        return self._child(BlockDescription, _c.kx_folio_get_block_description)

    def find(self, number: str, page: Optional[str] = None) -> Optional[Drawing]:
        """The first drawing with this number and page; without page, number is a full file
        number ("ABC-2-2" is sheet 2 of ABC-2). None when there is none."""
        out = c_void_p()
        found = _found(_c.kx_folio_find_drawing(byref(out), self._live(), _encode(number), _optional(page)),
                       "finding a drawing")
        return Drawing._lent(out, self) if found else None

    #: insert_drawing's position for the front of the folio.
    AT_FRONT = _c.INSERT_AT_FRONT
    #: insert_drawing's position for the end of the folio.
    AT_END = _c.INSERT_AT_END

    def insert_drawing(self, position: int, drawing: Drawing) -> None:
        """Inserts a copy of drawing after the drawing at index position (Folio.AT_FRONT: before
        the first, Folio.AT_END or an index past the end: after the last), then writes the folio;
        earlier Drawing objects are then stale. Raises DuplicateGuidError for a GUID the folio
        holds, IncompleteRecordError for a drawing without GUID or title (nothing written)."""
        _ok(_c.kx_folio_insert_drawing(self._live(), position, drawing._live()), "inserting a drawing")

    def delete_drawing(self, number: str, page: Optional[str] = None) -> None:
        """Removes the first drawing with this number and page (as find matches them) and writes
        the folio; earlier Drawing objects are then stale."""
        _ok(_c.kx_folio_delete_drawing(self._live(), _encode(number), _optional(page)), "deleting a drawing")

    def drawing_paths(self) -> List[str]:
        """The drawings' local paths as the data file holds them."""
        return _strings(_c.kx_folio_drawing_paths, "listing the drawing paths", self._live())

    def file_numbers(self, electronic_file_name: str) -> List[str]:
        """The file numbers of the drawings stored with this electronic file name."""
        return _strings(_c.kx_folio_file_numbers, "listing file numbers", self._live(), _encode(electronic_file_name))

    def __repr__(self) -> str:
        return f"<kestrix.Folio {self.number!r} {self.name!r} at {self._path!r}>"


# ---- Selection files ----

class SelectionKind(IntEnum):
    """The seven kinds of selection file."""

    EQUIPMENT = 1
    PERSON = 2
    PROJECT = 3
    DOC_TYPE = 4
    PBS = 5
    SPECIALITY = 6
    DEPARTMENT = 7


@_with_fields(_c.EQUIPMENT_ITEM)
class EquipmentItem(_Record):
    """An equipment or material item of a selection file."""

    __slots__ = ()


@_with_fields(_c.PERSON_ITEM)
class PersonItem(_Record):
    """A person of a selection file."""

    __slots__ = ()


@_with_fields(_c.PROJECT_ITEM)
class ProjectItem(_Record):
    """A project code entry of a selection file."""

    __slots__ = ()


@_with_fields(_c.DOC_TYPE_ITEM)
class DocTypeItem(_Record):
    """A document type of a selection file."""

    __slots__ = ()


@_with_fields(_c.PBS_ITEM)
class PbsItem(_Record):
    """A PBS entry of a selection file."""

    __slots__ = ()


@_with_fields(_c.SPECIALITY_ITEM)
class SpecialityItem(_Record):
    """A speciality of a selection file."""

    __slots__ = ()


@_with_fields(_c.DEPARTMENT_ITEM)
class DepartmentItem(_Record):
    """A department of a selection file."""

    __slots__ = ()


_ITEMS: Dict[int, Type[_Record]] = {
    SelectionKind.EQUIPMENT: EquipmentItem, SelectionKind.PERSON: PersonItem, SelectionKind.PROJECT: ProjectItem,
    SelectionKind.DOC_TYPE: DocTypeItem, SelectionKind.PBS: PbsItem, SelectionKind.SPECIALITY: SpecialityItem,
    SelectionKind.DEPARTMENT: DepartmentItem,
}


class Selection(_Root):
    """The lists read from the host's selection files, one per kind."""

    __slots__ = ()

    def __init__(self) -> None:
        self._make(_c.kx_selection_new)

    def read(self, kind: SelectionKind, path: PathLike) -> int:
        """Reads the selection file at path into the list of kind: the list's length after the
        read; raises Error when the file could not be read (the list then stays as it was)."""
        path = _path(path)
        n = _c.kx_selection_read(self._live(), int(kind), _encode(path))
        if n == _c.ERROR or (n == 0 and _c.kx_last_error_cause() != 0):
            raise last_error(f"reading the selection file {path}")
        return int(n)

    def items(self, kind: SelectionKind) -> List[_Record]:
        """The items of the list of kind, in file order."""
        h = self._live()
        cls = _ITEMS[int(kind)]
        out = []
        for i in range(_count(_c.kx_selection_count(h, int(kind)), "counting selection items")):
            item = c_void_p()
            _ok(_c.kx_selection_get_item(byref(item), h, int(kind), i), "reading a selection item")
            out.append(cls._lent(item, self))
        return out


def read_selection(kind: SelectionKind, path: PathLike) -> List[_Record]:
    """The items of the selection file at path, of kind; raises Error when it cannot be read."""
    selection = Selection()
    selection.read(kind, path)
    return selection.items(kind)


# ---- The lock, the check, module-wide settings ----

class Lock:
    """The exclusive lock on a data file, held until close (or the end of ``with``): no other
    program or thread writes the file meanwhile, and this thread's calls on it use the lock.
    Raises LockedError when another kept the file locked for longer than the lock wait."""

    __slots__ = ("_h", "made_file")

    def __init__(self, path: PathLike) -> None:
        self._h: Optional[c_void_p] = None
        path = _path(path)
        h = c_void_p()
        result = _c.kx_lock_new(byref(h), _encode(path))
        if result != 1:
            error = last_error(f"locking {path}")
            _c.kx_lock_free(h)
            raise error
        self._h = h
        #: True when the lock made the file (it goes again when nothing was saved into it).
        self.made_file = _c.kx_lock_made_file(h) == 1

    def close(self) -> None:
        """Ends the lock."""
        h, self._h = self._h, None
        if h is not None:
            _c.kx_lock_free(h)

    def __enter__(self) -> "Lock":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()


def check(path: PathLike) -> None:
    """Raises the Error subclass for the cause when path is not a loadable data file (a
    NotWellFormedError with line and column, a NoSuchFileError, ...); returns None when it is."""
    if _c.kx_is_xml_file_valid(_encode(_path(path))) != 1:
        raise last_error(f"checking {path}")


def is_data_file(path: PathLike) -> bool:
    """True when path is a loadable data file; check(path) says why not."""
    return bool(_c.kx_is_xml_file_valid(_encode(_path(path))) == 1)


def version() -> str:
    """The loaded library's version, "major.minor.patch"."""
    return _c.decode(_c.kx_version())


def abi_version() -> int:
    """The loaded library's interface version."""
    return int(_c.kx_abi_version())


def set_lock_wait(milliseconds: int) -> int:
    """Sets how long this process's calls wait for a locked data file (0 tries once; 30000 at
    first) and returns the wait it replaces."""
    if milliseconds < 0:
        raise ValueError("the lock wait cannot be negative")
    return int(_c.kx_set_lock_wait(milliseconds))


_message_box: Any = None  # the installed callback, kept alive while installed


def set_message_box(handler: Optional[Callable[[str], None]]) -> None:
    """Installs handler(text) as the process's message box (the library shows the table export's
    row count and a failed node removal there); None restores the default, a line on standard
    error. An exception in the handler is printed and not passed on."""
    global _message_box
    if handler is None:
        _ok(_c.kx_set_message_box(_c.MESSAGE_BOX(0), None), "restoring the message box")
        _message_box = None
        return

    shown = handler

    def show(text: bytes, user: Any) -> None:
        try:
            shown(_c.decode(text))
        except BaseException:  # it must return to the library normally
            import traceback
            traceback.print_exc()

    callback = _c.MESSAGE_BOX(show)
    _ok(_c.kx_set_message_box(callback, None), "installing the message box")
    _message_box = callback


# ---- Helpers ----

def _index(index: int, length: int) -> int:
    """index as a position from 0, negative ones from the end; IndexError outside."""
    if not isinstance(index, int):
        raise TypeError(f"an index must be an int, not {type(index).__name__}")
    if index < 0:
        index += length
    if not 0 <= index < length:
        raise IndexError("index out of range")
    return index


def _lend_all(cls: Any, parent: _Record, what: str) -> Iterator[Any]:
    """Every child in parent's array, in order, as cls, lent in one call. The parent is looked
    at again for each: the caller's loop may have closed it meanwhile."""
    root = parent._root
    handles, (seen, texts) = _children(parent, what)
    width = cls._width
    new = cls.__new__
    for i, handle in enumerate(handles):
        if root._h is None:
            parent._live()  # raises: closed meanwhile
        child = new(cls)
        child._h = c_void_p(handle)
        child._root = root
        child._values = (seen, texts, i * width)
        yield child


def _fresh(record: _Record, slot: str) -> Any:
    """What record keeps in slot from its drawing's fetch (see _tree), while nothing was changed
    since; else None."""
    try:
        kept = getattr(record, slot)
    except AttributeError:
        return None
    if kept[0] != _changes[0]:
        return None
    if record._h is None or record._root._h is None:
        record._live()  # raises: closed
    return kept[1]


_Tree = Tuple[int, Frame, Stamp, EquipmentList, MaterialList]


def _tree(drawing: Drawing) -> _Tree:
    """The drawing's frame, stamp and lists with every record below them, their handles and
    fields fetched in one call; kept by a folio's drawing and handed out again while nothing was
    changed since (a stand-alone drawing keeps none: its records would keep it alive)."""
    try:
        kept = drawing._tree
        if kept[0] == _changes[0] and drawing._root._h is not None:
            return kept
    except AttributeError:
        pass
    seen = _changes[0]
    out, texts_out, length, out_ref, texts_ref, length_ref = _outs()
    n = _get_tree(out_ref, texts_ref, length_ref, drawing._live())
    if n < 0:
        raise last_error("reading the drawing's records")
    handles = out[:n]
    texts = texts_out[:length.value].decode("utf-8").split("\0")
    root = drawing._root
    # Made inline rather than through a helper: a walk makes some forty of them per drawing.
    new = object.__new__
    frame = new(Frame)
    frame._h, frame._root, frame._values = handles[0], root, (seen, texts, 0)
    stamp = new(Stamp)
    stamp._h, stamp._root, stamp._values = handles[1], root, None
    at, hi = Frame._width + 1, 2  # past the frame's fields and the count of items
    item_width, person_width, row_width = StampItem._width, Person._width, Row._width
    items = []
    for _ in range(int(texts[at - 1])):
        item = new(StampItem)
        item._h, item._root, item._values = handles[hi], root, (seen, texts, at)
        at += item_width + 1  # and past the count of people
        hi += 1
        people = []
        for _ in range(int(texts[at - 1])):
            person = new(Person)
            person._h, person._root, person._values = handles[hi], root, (seen, texts, at)
            people.append(person)
            at += person_width
            hi += 1
        item._people = (seen, people)
        items.append(item)
    stamp._items = (seen, items)
    lists = []
    for cls in (EquipmentList, MaterialList):
        table = new(cls)
        table._h, table._root, table._values = handles[hi], root, (seen, texts, at)
        at += cls._width
        hi += 1
        count = int(texts[at])
        table._columns = (seen, texts[at + 1:at + 1 + count])
        at += 2 + count  # and past the count of rows
        rows = []
        for _ in range(int(texts[at - 1])):
            row = new(Row)
            row._h, row._root, row._values, row._list = handles[hi], root, (seen, texts, at), table
            at += row_width
            hi += 1
            count = int(texts[at])
            row._cells = (seen, texts[at + 1:at + 1 + count])
            at += 1 + count
            rows.append(row)
        table._rows = (seen, rows)
        lists.append(table)
    tree = (seen, frame, stamp, cast(EquipmentList, lists[0]), cast(MaterialList, lists[1]))
    if root is not drawing:
        drawing._tree = tree
    return tree


def _assign(record: _Record, fields: Mapping[str, Any]) -> None:
    for name, value in fields.items():
        if not isinstance(getattr(type(record), name, None), _Field):
            raise AttributeError(f"{type(record).__name__} has no field {name!r}")
        setattr(record, name, value)


def _strings(call: Any, what: str, *args: Any) -> List[str]:
    out = c_void_p()
    n = call(byref(out), *args)
    if n < 0:
        raise last_error(what)
    try:
        return [_c.decode(_c.kx_strings_at(out, i)) for i in range(_c.kx_strings_count(out))]
    finally:
        _c.kx_strings_free(out)
