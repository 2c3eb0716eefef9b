"""Finding and loading the kestrix shared library."""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
from typing import List

# The library's file names on this system, the one with the ABI's number first.
if sys.platform == "win32":
    _NAMES = ["libkestrix.dll", "kestrix.dll"]
elif sys.platform == "darwin":
    _NAMES = ["libkestrix.0.dylib", "libkestrix.dylib"]
else:
    _NAMES = ["libkestrix.so.0", "libkestrix.so"]

_HERE = os.path.dirname(os.path.abspath(__file__))


def _installed_beside() -> List[str]:
    """Where the library is when CMake installed it together with this package."""
    places = [_HERE]
    try:
        from . import _location  # type: ignore[attr-defined]  # written by the CMake install, absent elsewhere
    except ImportError:
        pass
    else:
        places.insert(0, os.path.normpath(os.path.join(_HERE, _location.LIBRARY_DIR)))
    return [os.path.join(p, n) for p in places for n in _NAMES if os.path.isfile(os.path.join(p, n))]


def _from_environment() -> List[str]:
    """KESTRIX_LIBRARY: the library file, or the folder that holds it."""
    value = os.environ.get("KESTRIX_LIBRARY", "")
    if not value:
        return []
    if os.path.isdir(value):
        found = [os.path.join(value, n) for n in _NAMES if os.path.isfile(os.path.join(value, n))]
        if not found:
            raise OSError(f"KESTRIX_LIBRARY={value}: the folder holds none of {', '.join(_NAMES)}")
        return found
    if not os.path.isfile(value):
        raise OSError(f"KESTRIX_LIBRARY={value}: no such file or folder")
    return [value]


def load() -> ctypes.CDLL:
    """The library: beside the package when installed with it, else KESTRIX_LIBRARY (a file or
    a folder), else the system's search path. Raises OSError naming every place tried."""
    candidates = _installed_beside() or _from_environment()
    if not candidates:
        found = ctypes.util.find_library("kestrix")
        candidates = ([found] if found else []) + _NAMES
    errors = []
    for path in candidates:
        try:
            if sys.platform == "win32" and os.path.isabs(path):
                # Its sibling libraries (bcnuvo, pugixml) sit beside it.
                return ctypes.CDLL(path, winmode=0x00000100 | 0x00001000)
            return ctypes.CDLL(path)
        except OSError as e:
            errors.append(f"{path}: {e}")
    raise OSError("the kestrix library was not found (set KESTRIX_LIBRARY to the library or its folder); tried "
                  + "; ".join(errors))
