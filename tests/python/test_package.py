"""The package as it is installed and found: the library beside it, through KESTRIX_LIBRARY,
an offline pip install, and the .NET binding's fields made from the same table."""

import os
import shutil
import subprocess
import sys

import pytest

import kestrix

SOURCE = os.environ.get("KESTRIX_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
PACKAGE = os.path.join(SOURCE, "python")
LIBRARY = kestrix._c.lib._name  # the library this test run uses


def loaded(env_library, python_path=PACKAGE):
    """The library file a fresh interpreter loads, or its error, with KESTRIX_LIBRARY=env_library."""
    env = dict(os.environ, PYTHONPATH=python_path)
    env.pop("KESTRIX_LIBRARY", None)
    if env_library is not None:
        env["KESTRIX_LIBRARY"] = env_library
    run = subprocess.run([sys.executable, "-c", "import kestrix; print(kestrix._c.lib._name)"], env=env,
                         capture_output=True, text=True)
    return run.stdout.strip() if run.returncode == 0 else "error: " + run.stderr.strip().splitlines()[-1]


def test_kestrix_library_names_the_file_or_its_folder(tmp_path):
    folder = os.path.dirname(LIBRARY)
    assert loaded(LIBRARY) == LIBRARY
    assert os.path.dirname(loaded(folder)) == folder
    empty = str(tmp_path)
    assert "KESTRIX_LIBRARY=" + empty in loaded(empty)
    assert "no such file or folder" in loaded(str(tmp_path / "gone.so"))


def test_the_library_installed_beside_the_package_comes_first(tmp_path):
    # The layout a CMake install makes: the package under lib/python3/site-packages, the
    # library in lib, and _location.py naming the way from one to the other.
    site = tmp_path / "lib" / "python3" / "site-packages"
    shutil.copytree(os.path.join(PACKAGE, "kestrix"), site / "kestrix")
    lib = tmp_path / "lib"
    for name in os.listdir(os.path.dirname(LIBRARY)):
        if name.startswith(("libkestrix.so", "libbcnuvo.so")):
            shutil.copy(os.path.join(os.path.dirname(LIBRARY), name), lib / name, follow_symlinks=True)
    (site / "kestrix" / "_location.py").write_text('LIBRARY_DIR = "../../.."\n')
    found = loaded(str(tmp_path / "elsewhere"), python_path=str(site))
    assert os.path.dirname(found) == str(lib)


def test_pip_installs_it_offline_without_a_build_backend_from_outside(tmp_path):
    if subprocess.run([sys.executable, "-m", "pip", "--version"], capture_output=True).returncode != 0:
        pytest.skip("this python has no pip")
    target = tmp_path / "site"
    # A copy, so that the build leaves nothing in the source tree.
    source = tmp_path / "src"
    shutil.copytree(PACKAGE, source, ignore=shutil.ignore_patterns("__pycache__"))
    run = subprocess.run([sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps",
                          "--target", str(target), str(source)], capture_output=True, text=True,
                         env=dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1"))
    assert run.returncode == 0, run.stdout + run.stderr
    assert (target / "kestrix" / "py.typed").exists()
    assert loaded(LIBRARY, python_path=str(target)) == LIBRARY


def test_the_dotnet_fields_are_those_of_the_library():
    sys.path.insert(0, os.path.join(SOURCE, "bindings", "dotnet"))
    try:
        import generate_fields
    finally:
        sys.path.pop(0)
    with open(os.path.join(SOURCE, "bindings", "dotnet", "Fields.g.cs"), encoding="utf-8") as f:
        committed = f.read()
    assert committed == generate_fields.generate(), \
        "bindings/dotnet/Fields.g.cs is behind the library's table: run bindings/dotnet/generate_fields.py"
