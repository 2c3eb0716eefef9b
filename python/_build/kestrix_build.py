"""The package's own build backend (PEP 517, PEP 660).

The package is pure Python, so building a wheel is only zipping its files with the metadata
beside them. Doing that here, with the standard library alone, lets
``pip install --no-build-isolation ./python`` work offline on any Python 3.8+, whether or not
setuptools and wheel are installed for it.
"""

from __future__ import annotations

import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile
from typing import Dict, List, Optional, Tuple

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_PACKAGE = "kestrix"


def _project() -> Dict[str, object]:
    """The [project] table of pyproject.toml."""
    with open(os.path.join(_ROOT, "pyproject.toml"), "rb") as f:
        data = f.read()
    try:
        import tomllib  # Python 3.11+
    except ImportError:  # older Pythons: the few plain keys this file uses
        table: Dict[str, object] = {}
        section = ""
        for line in data.decode("utf-8").splitlines():
            line = line.strip()
            if line.startswith("["):
                section = line.strip("[]").strip()
            elif section == "project" and "=" in line:
                key, _, value = line.partition("=")
                value = value.strip()
                if value.startswith('"'):
                    table[key.strip()] = value.strip('"')
        return table
    return dict(tomllib.loads(data.decode("utf-8"))["project"])


def _version() -> str:
    """The package version, kept once in kestrix/_version.py."""
    with open(os.path.join(_ROOT, _PACKAGE, "_version.py"), encoding="utf-8") as f:
        match = re.search(r'^__version__ = "([^"]+)"', f.read(), re.M)
    if not match:
        raise RuntimeError("kestrix/_version.py holds no __version__")
    return match.group(1)


def _dist_info() -> str:
    return f"{_PACKAGE}-{_version()}.dist-info"


def _metadata() -> str:
    p = _project()
    lines = ["Metadata-Version: 2.1", f"Name: {p['name']}", f"Version: {_version()}"]
    if p.get("description"):
        lines.append(f"Summary: {p['description']}")
    if p.get("requires-python"):
        lines.append(f"Requires-Python: {p['requires-python']}")
    lic = p.get("license")
    if isinstance(lic, dict) and lic.get("text"):
        lines.append(f"License: {lic['text']}")
    for c in p.get("classifiers", []) or []:
        lines.append(f"Classifier: {c}")
    readme = os.path.join(_ROOT, "README.md")
    body = ""
    if os.path.exists(readme):
        lines.append("Description-Content-Type: text/markdown")
        with open(readme, encoding="utf-8") as f:
            body = "\n" + f.read()
    return "\n".join(lines) + "\n" + body


_WHEEL = "Wheel-Version: 1.0\nGenerator: kestrix_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"


def _package_files() -> List[Tuple[str, str]]:
    """(archive name, path) of every file the package installs."""
    out = []
    top = os.path.join(_ROOT, _PACKAGE)
    for folder, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in sorted(files):
            if name.endswith((".py", ".typed")):
                path = os.path.join(folder, name)
                out.append((os.path.relpath(path, _ROOT).replace(os.sep, "/"), path))
    return out


def _write_wheel(wheel_directory: str, entries: List[Tuple[str, bytes]]) -> str:
    name = f"{_PACKAGE}-{_version()}-py3-none-any.whl"
    info = _dist_info()
    entries = entries + [(f"{info}/METADATA", _metadata().encode("utf-8")),
                         (f"{info}/WHEEL", _WHEEL.encode("utf-8"))]
    record = []
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as z:
        for arcname, data in entries:
            z.writestr(arcname, data)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            record.append(f"{arcname},sha256={digest},{len(data)}")
        record.append(f"{info}/RECORD,,")
        z.writestr(f"{info}/RECORD", "\n".join(record) + "\n")
    return name


def get_requires_for_build_wheel(config_settings: Optional[dict] = None) -> List[str]:
    return []


def get_requires_for_build_sdist(config_settings: Optional[dict] = None) -> List[str]:
    return []


def get_requires_for_build_editable(config_settings: Optional[dict] = None) -> List[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: Optional[dict] = None) -> str:
    info = os.path.join(metadata_directory, _dist_info())
    os.makedirs(info, exist_ok=True)
    with open(os.path.join(info, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata())
    with open(os.path.join(info, "WHEEL"), "w", encoding="utf-8") as f:
        f.write(_WHEEL)
    return _dist_info()


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory: str, config_settings: Optional[dict] = None,
                metadata_directory: Optional[str] = None) -> str:
    entries = []
    for arcname, path in _package_files():
        with open(path, "rb") as f:
            entries.append((arcname, f.read()))
    return _write_wheel(wheel_directory, entries)


def build_editable(wheel_directory: str, config_settings: Optional[dict] = None,
                   metadata_directory: Optional[str] = None) -> str:
    # An editable install is a path file that puts this folder on sys.path.
    return _write_wheel(wheel_directory, [(f"_{_PACKAGE}_editable.pth", (_ROOT + "\n").encode("utf-8"))])


def build_sdist(sdist_directory: str, config_settings: Optional[dict] = None) -> str:
    base = f"{_PACKAGE}-{_version()}"
    name = f"{base}.tar.gz"
    files = ["pyproject.toml", "README.md", "_build/kestrix_build.py"] + [a for a, _ in _package_files()]
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as t:
        for rel in files:
            path = os.path.join(_ROOT, rel)
            if os.path.exists(path):
                t.add(path, arcname=f"{base}/{rel}")
        pkg_info = _metadata().encode("utf-8")
        ti = tarfile.TarInfo(f"{base}/PKG-INFO")
        ti.size = len(pkg_info)
        t.addfile(ti, io.BytesIO(pkg_info))
    return name
