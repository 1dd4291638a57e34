#!/usr/bin/env python3
"""Renders the application icon's PNG sizes from its SVG sources.

Uses rsvg-convert when installed, else librsvg and cairo directly (both come with
any GTK desktop). The PNGs are committed; run this after changing an SVG:

    python3 resources/icons/render_icons.py
"""
import ctypes
import ctypes.util
import pathlib
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
SMALL = 24  # up to this size the simplified drawing reads better


def source_for(size):
    name = "veltraconduct-small.svg" if size <= SMALL else "veltraconduct.svg"
    return HERE / name


def render_with_tool(svg, png, size):
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", str(png), str(svg)],
                   check=True)


class _Rect(ctypes.Structure):
    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double),
                ("width", ctypes.c_double), ("height", ctypes.c_double)]


def _load(name, soname):
    path = ctypes.util.find_library(name) or soname
    return ctypes.CDLL(path)


def render_with_library(svg, png, size):
    rsvg = _load("rsvg-2", "librsvg-2.so.2")
    cairo = _load("cairo", "libcairo.so.2")
    gobject = _load("gobject-2.0", "libgobject-2.0.so.0")
    rsvg.rsvg_handle_new_from_file.restype = ctypes.c_void_p
    rsvg.rsvg_handle_new_from_file.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    rsvg.rsvg_handle_render_document.restype = ctypes.c_int
    rsvg.rsvg_handle_render_document.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                                                 ctypes.POINTER(_Rect), ctypes.c_void_p]
    cairo.cairo_image_surface_create.restype = ctypes.c_void_p
    cairo.cairo_image_surface_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int]
    cairo.cairo_create.restype = ctypes.c_void_p
    cairo.cairo_create.argtypes = [ctypes.c_void_p]
    cairo.cairo_destroy.argtypes = [ctypes.c_void_p]
    cairo.cairo_surface_write_to_png.restype = ctypes.c_int
    cairo.cairo_surface_write_to_png.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    cairo.cairo_surface_destroy.argtypes = [ctypes.c_void_p]
    gobject.g_object_unref.argtypes = [ctypes.c_void_p]

    handle = rsvg.rsvg_handle_new_from_file(str(svg).encode(), None)
    if not handle:
        raise RuntimeError(f"librsvg cannot read {svg}")
    surface = cairo.cairo_image_surface_create(0, size, size)  # CAIRO_FORMAT_ARGB32
    cr = cairo.cairo_create(surface)
    try:
        viewport = _Rect(0, 0, size, size)
        if not rsvg.rsvg_handle_render_document(handle, cr, ctypes.byref(viewport), None):
            raise RuntimeError(f"librsvg cannot render {svg}")
        if cairo.cairo_surface_write_to_png(surface, str(png).encode()) != 0:
            raise RuntimeError(f"cannot write {png}")
    finally:
        cairo.cairo_destroy(cr)
        cairo.cairo_surface_destroy(surface)
        gobject.g_object_unref(handle)


def main():
    render = render_with_tool if shutil.which("rsvg-convert") else render_with_library
    for size in SIZES:
        png = HERE / f"veltraconduct-{size}.png"
        render(source_for(size), png, size)
        print(png.relative_to(HERE.parent.parent), png.stat().st_size, "bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
